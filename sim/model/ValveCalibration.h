#pragma once

#include "sim/model/LungPlant.h"
#include "sim/model/OffsetSearch.h"
#include "sim/model/VentModelTypes.h"

#include <cstdint>

namespace corvex::model {

// Learns the valve offset: the command at which the valve starts to deliver flow. The calibration
// runs after the self-test (flush, settle, two agreeing ramps); the re-calibration after a long
// supply loss.
class ValveCalibration
{
public:
    void reset();
    void restart();      // the calibration activity starts
    void restartRecal(); // the re-calibration activity starts

    void runCalibration(const PlantMeasurements& meas, int16_t& valveOffset, ValveRequest& req);
    void runRecalibration(const PlantMeasurements& meas, int16_t& valveOffset, ValveRequest& req);

    uint8_t done() const { return m_done; }
    uint8_t recalDone() const { return m_recalDone; }
    uint8_t state() const { return m_state; }
    uint8_t timeoutA() const { return m_timeoutA; }
    uint8_t timeoutB() const { return m_timeoutB; }
    uint8_t rampFlag() const { return m_rampFlag; }

    // For tests: a valve that never delivers flow.
    void setFlowBlind(bool blind) { m_blind = blind; }

private:
    void transition(uint8_t state);

    bool m_first = true;
    uint8_t m_state = 0;
    uint16_t m_counter = 0;
    uint16_t m_attempts = 0;
    int32_t m_ramp = 0;
    uint8_t m_on = 0;
    int16_t m_directMix = 0;
    uint8_t m_direct = 1;
    uint8_t m_done = 0;
    uint8_t m_timeoutA = 0;
    uint8_t m_timeoutB = 0;
    uint8_t m_rampFlag = 0;

    // Re-calibration.
    OffsetSearch m_search;
    enum RecalState : uint8_t { RecalEntry, RecalSearching, RecalFinish, RecalIdle };
    RecalState m_recalState = RecalEntry;
    uint8_t m_recalDone = 0;

    bool m_blind = false;
};

} // namespace corvex::model
