/*
 * Debounces the trigger accessory's connection and button, follows their states, runs the CPR
 * breath sequence and the hold indicator, and packs the status word, once per call of run. run
 * feeds the debounced levels into the chart. Its press, release and disconnect events and its
 * latched pressed level then feed breathSequence and holdIndicator, in that order.
 * startInspiration queues a press, which run turns into one flip of m_toggle; pressSignal compares
 * that toggle with the copy that endOfStep keeps. reset rebuilds the whole object, so the
 * debouncer limits 20 and 15 and the armed indicator return too.
 */
#include "sim/model/TriggerAccessory.h"

#include "sim/model/ModelMode.h"

namespace corvex::model {

// The output changes only after the first differing sample and m_limit more. With limit 15, a
// press first seen at step k brings the counter to 15 at step k + 14 and raises the output at step
// k + 15. A differing sample during the count restarts it from 1 in the other direction and leaves
// the output as it was.
uint8_t InputDebouncer::step(uint8_t in)
{
    switch (m_state) {
    // The first call settles to off, whatever the input is.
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
            // At the limit the output is taken even if this step's input has already dropped; the
            // drop then starts a count back.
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
    // The press is queued here rather than toggled; run consumes one count per call.
    m_pressCount = static_cast<uint16_t>(m_pressCount + 1);
    // The value 1 counts the current period as the breath's first.
    m_seqTicks = 1;
    m_seqInspiration = 1;
    m_accInspTime = inspTime;
}

void TriggerAccessory::run(uint8_t enabled, uint8_t pressed, int32_t mode, uint16_t inspTime, uint16_t expTime)
{
    const uint8_t connected = m_connection.step(enabled);
    const uint8_t button = m_button.step(pressed);
    const Events events = accessoryChart(connected, button);
    const bool restartEvent = breathSequence(mode, inspTime, expTime);
    holdIndicator(events, restartEvent);

    // Press signalling: one counted press per period.
    if (m_pressCount != 0) {
        // Flipping the toggle keeps pressSignal true until endOfStep copies it.
        --m_pressCount;
        m_toggle ^= 1;
    }

    namespace Status = XE::TriggerStatus;
    m_status = static_cast<uint16_t>((m_holdFlag ? Status::Held : 0) | (m_connectedFlag ? Status::Connected : 0)
                                     | (pressSignal() ? Status::Press : 0) | (m_pressedValid ? Status::Pressed : 0));
}

TriggerAccessory::Events TriggerAccessory::accessoryChart(uint8_t connected, uint8_t button)
{
    Events ev;
    // The first call only initializes and reports no event.
    if (!m_entered) {
        m_entered = 1;
        m_connectedState = Disconnected;
        m_seqRunning = 0;
        m_accInspTime = 0;
        m_indArmed = 1;
        m_held = 0;
    } else if (m_connectedState == Connected) {
        // A disconnect outranks any button change in the same step and forgets the button state.
        if (!connected) {
            m_buttonState = ButtonUnknown;
            m_pressedValid = 0;
            m_connectedFlag = 0;
            m_connectedState = Disconnected;
            ev.disconnect = true;
        } else if (m_buttonState == Released && button) {
            m_buttonState = Pressed;
            m_pressedValid = 1;
            ev.press = true;
        } else if (m_buttonState == Pressed && !button) {
            m_buttonState = Released;
            m_pressedValid = 0;
            ev.release = true;
        }
    } else if (connected) {
        // On connection the button's level is adopted without a press event, so a button held
        // while connecting sets m_pressedValid but reports no ev.press.
        m_connectedState = Connected;
        m_connectedFlag = 1;
        m_buttonState = button ? Pressed : Released;
        m_pressedValid = button;
    }
    return ev;
}

// Breath sequence of the CPR mode: one accessory breath per press, at most one per breath period.
// True when a held press starts the next breath at once.
bool TriggerAccessory::breathSequence(int32_t mode, uint16_t inspTime, uint16_t expTime)
{
    // The breath period in 10 ms periods: half of it in 1/1024 s, divided by 5.12 (times 25 / 128).
    const uint32_t period = (((uint32_t(inspTime) + expTime) >> 1) * 25) >> 7;
    // For the period above, inspTime 1024 and expTime 2048 give ((3072 >> 1) * 25) >> 7 = 300
    // periods of 10 ms, which is 3 s. The sequence keeps running only in the CPR mode with the
    // accessory connected.
    const bool keepRunning = isCpr(modelMode(mode)) && m_connectedFlag;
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
        // During an inspiration nothing else is checked until a whole period has passed since it
        // started, which limits presses to one breath per period; a lost connection or a mode
        // change is noticed only then.
        if (m_seqTicks < period) {
            ++m_seqTicks;
        } else if (!keepRunning) {
            m_seqRunning = 0;
            m_seqActive = 0;
            m_accInspTime = 0;
        } else if (m_pressedValid) {
            startInspiration(inspTime);
            return true;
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
    return false;
}

void TriggerAccessory::holdIndicator(const Events& ev, bool restartEvent)
{
    const bool seqIdle = !m_seqRunning;
    // While armed, the indicator follows presses until the sequence reaches its waiting phase,
    // which clears and disarms it. It re-arms once the sequence is idle or in inspiration again.
    if (m_indArmed) {
        if (m_seqRunning && !m_seqInspiration) {
            m_held = 0;
            m_holdFlag = 0;
            m_indArmed = 0;
        } else if (!m_held && (ev.press || (seqIdle && m_pressedValid))) {
            m_held = 1;
            m_holdFlag = 1;
        } else if (m_held && (ev.release || restartEvent || ev.disconnect)) {
            m_held = 0;
            m_holdFlag = 0;
        }
    } else if (seqIdle || m_seqInspiration) {
        m_indArmed = 1;
    }
}

} // namespace corvex::model
