#pragma once

#include "core/io/ControllerProtocol.h"

#include <cstdint>

namespace corvex::model {

// Debounces one accessory input: a steady change is taken after the first period and `limit` more.
class InputDebouncer
{
public:
    explicit constexpr InputDebouncer(uint16_t limit) : m_limit(limit) {}
    void reset() { m_state = NotEntered; m_counter = 0; m_out = 0; }
    uint8_t step(uint8_t in);
    uint8_t out() const { return m_out; }

private:
    enum State : uint8_t { NotEntered, ChangingOn, ChangingOff, StableOn, StableOff };
    uint16_t m_limit;
    State m_state = NotEntered;
    uint16_t m_counter = 0;
    uint8_t m_out = 0;
};

// The hand-held trigger accessory: connection and button debouncing, the breath sequence it drives
// in the CPR mode, the hold indicator and the status word. Runs every 10 ms.
class TriggerAccessory
{
public:
    void reset();
    // `inspTime`, `expTime`: the conditioned breath timing (1/1024 s).
    void run(uint8_t enabled, uint8_t pressed, int32_t mode, uint16_t inspTime, uint16_t expTime);
    // End of the 10 ms step: the copy the press bit is compared with.
    void endOfStep() { m_toggleCopy = m_toggle; }

    uint16_t status() const { return m_status; }
    // A press was signalled in this period: raises the breath trigger (through the unit delay).
    uint8_t pressSignal() const { return m_toggle != m_toggleCopy; }
    uint8_t sequenceActive() const { return m_seqActive; }
    uint16_t accessoryInspTime() const { return m_accInspTime; }

private:
    enum Connection : uint8_t { NotEntered, Connected, Disconnected };
    enum Button : uint8_t { ButtonUnknown, Released, Pressed };
    struct Events {
        bool press = false;
        bool release = false;
        bool disconnect = false;
    };

    void startInspiration(uint16_t inspTime);
    Events accessoryChart(uint8_t connected, uint8_t button);
    bool breathSequence(int32_t mode, uint16_t inspTime, uint16_t expTime);
    void holdIndicator(const Events& ev, bool restartEvent);

    InputDebouncer m_connection{20};
    InputDebouncer m_button{15};

    uint8_t m_entered = 0;
    Connection m_connectedState = NotEntered;
    Button m_buttonState = ButtonUnknown;
    uint8_t m_pressedValid = 0;
    uint8_t m_connectedFlag = 0;

    uint8_t m_seqRunning = 0;
    uint8_t m_seqInspiration = 0;
    uint16_t m_seqTicks = 0;
    uint16_t m_accInspTime = 0;
    uint8_t m_seqActive = 0;
    uint16_t m_pressCount = 0;
    uint8_t m_toggle = 0;
    uint8_t m_toggleCopy = 0;

    uint8_t m_indArmed = 1;
    uint8_t m_held = 0;
    uint8_t m_holdFlag = 0;

    uint16_t m_status = 0;
};

} // namespace corvex::model
