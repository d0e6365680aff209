/*
 * Each call filters the valve's current read-back, clears the request's demand fields and steps
 * the sequence: one entry step with the valve off, a wait, 10 steps driven directly at 19200, then
 * Done; restart() rewinds only the state, not the flags.
 */
#include "sim/model/SelfTest.h"

#include "sim/model/FixedPoint.h"

namespace corvex::model {

namespace {
constexpr uint16_t kWaitSteps = 100;
constexpr uint16_t kDriveSteps = 10;
constexpr int32_t kReadbackHigh = 12799;
} // namespace

void SelfTest::reset()
{
    *this = SelfTest{};
}

void SelfTest::restart()
{
    m_state = Entry;
}

void SelfTest::run(uint16_t readback, ValveRequest& req)
{
    m_run = fx::satInc16(m_run);
    const int32_t filtered = m_fReadback.step(readback);
    req.factor = kFactorNoMix;
    req.demand = 0;
    req.directNoMix = 0;
    switch (m_state) {
    case Entry:
        m_state = Wait;
        m_counter = 1;
        req.on = 0;
        break;
    case Wait:
        // The counter starts at 1, so the drive begins on the 100th wait step.
        if (m_counter < kWaitSteps) {
            ++m_counter;
        } else {
            m_state = Drive;
            m_run = 0;
            m_counter = 0;
            req.on = 1;
            req.direct = 1;
            req.directMix = 19200;
            m_pressure = 0;
        }
        break;
    case Drive:
        if (m_counter < kDriveSteps) {
            // Any one filtered read-back above the limit during the 10 steps latches the flag.
            if (filtered > kReadbackHigh)
                m_pressure = 1;
            ++m_counter;
        } else {
            m_state = Done;
            m_result = 2;
            req.on = 0;
        }
        break;
    case Done:
        break;
    }
}

} // namespace corvex::model
