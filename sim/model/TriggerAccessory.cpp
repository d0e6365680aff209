#include "sim/model/TriggerAccessory.h"

#include "sim/model/ModelMode.h"

namespace corvex::model {

uint8_t InputDebouncer::step(uint8_t in)
{
    switch (m_state) {
    case NotEntered:
        m_state = StableOff;
        m_out = 0;
        break;
    case StableOff:
        if (in) {
            m_state = ChangingOn;
            m_counter = 1;
        }
        break;
    case StableOn:
        if (!in) {
            m_state = ChangingOff;
            m_counter = 1;
        }
        break;
    case ChangingOn:
        if (m_counter < m_limit) {
            if (in) {
                ++m_counter;
            } else {
                m_state = ChangingOff;
                m_counter = 1;
            }
        } else {
            m_out = 1;
            if (in) {
                m_state = StableOn;
            } else {
                m_state = ChangingOff;
                m_counter = 1;
            }
        }
        break;
    case ChangingOff:
        if (m_counter < m_limit) {
            if (!in) {
                ++m_counter;
            } else {
                m_state = ChangingOn;
                m_counter = 1;
            }
        } else {
            m_out = 0;
            if (!in) {
                m_state = StableOff;
            } else {
                m_state = ChangingOn;
                m_counter = 1;
            }
        }
        break;
    }
    return m_out;
}

void TriggerAccessory::reset()
{
    *this = TriggerAccessory{};
}

void TriggerAccessory::startInspiration(uint16_t inspTime)
{
    m_pressCount = static_cast<uint16_t>(m_pressCount + 1);
    m_seqTicks = 1;
    m_seqInspiration = 1;
    m_accInspTime = inspTime;
}

void TriggerAccessory::run(uint8_t enabled, uint8_t pressed, int32_t mode, uint16_t inspTime, uint16_t expTime)
{
    const uint8_t connected = m_connection.step(enabled);
    const uint8_t button = m_button.step(pressed);

    // Accessory chart.
    bool pressEvent = false;
    bool releaseEvent = false;
    bool disconnectEvent = false;
    if (!m_entered) {
        m_entered = 1;
        m_connectedState = 2;
        m_seqRunning = 0;
        m_accInspTime = 0;
        m_indArmed = 1;
        m_held = 0;
    } else if (m_connectedState == 1) {
        if (!connected) {
            m_buttonState = 0;
            m_pressedValid = 0;
            m_connectedFlag = 0;
            m_connectedState = 2;
            disconnectEvent = true;
        } else if (m_buttonState == 1 && button) {
            m_buttonState = 2;
            m_pressedValid = 1;
            pressEvent = true;
        } else if (m_buttonState == 2 && !button) {
            m_buttonState = 1;
            m_pressedValid = 0;
            releaseEvent = true;
        }
    } else if (connected) {
        m_connectedState = 1;
        m_connectedFlag = 1;
        m_buttonState = button ? 2 : 1;
        m_pressedValid = button;
    }

    // Breath sequence of the CPR mode: one accessory breath per press, at most one per breath period.
    const uint32_t period = (((uint32_t(inspTime) + expTime) >> 1) * 25) >> 7;
    const bool keepRunning = isCpr(modelMode(mode)) && m_connectedFlag;
    bool restartEvent = false;
    if (!m_seqRunning) {
        if (keepRunning) {
            m_seqRunning = 1;
            m_seqActive = 1;
            if (m_pressedValid) {
                startInspiration(inspTime);
            } else {
                m_seqInspiration = 0;
                m_accInspTime = 0;
            }
        }
    } else if (m_seqInspiration) {
        if (m_seqTicks < period) {
            ++m_seqTicks;
        } else if (!keepRunning) {
            m_seqRunning = 0;
            m_seqActive = 0;
            m_accInspTime = 0;
        } else if (m_pressedValid) {
            startInspiration(inspTime);
            restartEvent = true;
        } else {
            m_seqInspiration = 0;
            m_accInspTime = 0;
        }
    } else if (m_pressedValid) {
        startInspiration(inspTime);
    } else if (!keepRunning) {
        m_seqRunning = 0;
        m_seqActive = 0;
    }

    // Hold indicator.
    const bool seqIdle = !m_seqRunning;
    if (m_indArmed) {
        if (m_seqRunning && !m_seqInspiration) {
            m_held = 0;
            m_holdFlag = 0;
            m_indArmed = 0;
        } else if (!m_held && (pressEvent || (seqIdle && m_pressedValid))) {
            m_held = 1;
            m_holdFlag = 1;
        } else if (m_held && (releaseEvent || restartEvent || disconnectEvent)) {
            m_held = 0;
            m_holdFlag = 0;
        }
    } else if (seqIdle || m_seqInspiration) {
        m_indArmed = 1;
    }

    // Press signalling: one counted press per period.
    if (m_pressCount != 0) {
        --m_pressCount;
        m_toggle ^= 1;
    }

    m_status = static_cast<uint16_t>((m_holdFlag ? 0x01 : 0) | (m_connectedFlag ? 0x02 : 0) | (pressSignal() ? 0x04 : 0)
                                     | (m_pressedValid ? 0x08 : 0));
}

} // namespace corvex::model
