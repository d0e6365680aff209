#pragma once

#include "sim/model/VentModelTypes.h"

#include <cstdint>

namespace corvex::model {

// Every 10 ms: limits and scales the setting inputs, derives the breath timing and the volume flow,
// turns the command input into a one-shot event and builds the setpoint record.
class SettingConditioning
{
public:
    void reset();

    // `accessoryInspTime` >= 0 selects the trigger accessory's variant record (inspiration time in
    // 1/1024 s); -1 builds the plain record.
    const SetpointRecord& run(const VentModelInputs& in, int32_t accessoryInspTime = -1);

    const SetpointRecord& record() const { return m_record; }
    // The unvarying breath timing of the last period (used by the trigger accessory).
    uint16_t inspirationTime() const { return m_tInsp; }
    uint16_t expirationTime() const { return m_tExp; }

private:
    int32_t commandEvent(int32_t command, int32_t level);

    SetpointRecord m_record;
    uint16_t m_tInsp = 0;
    uint16_t m_tExp = 61440;
    uint16_t m_tFlow = 0;
    uint16_t m_tPause = 0;

    enum CommandState : uint8_t { CmdNotEntered, CmdEventSent, CmdIdle, CmdEventConsumed };
    CommandState m_cmdState = CmdNotEntered;
    int32_t m_lastCommand = 0;
    int32_t m_lastLevel = 0;
};

} // namespace corvex::model
