/*
 * Runs one numbered service test per 2 ms call: run() decides from a newly arrived test number
 * whether to select and initialize a test, stop to idle or keep the running one, then dispatches
 * to that test's handler and copies out the request it built. The handlers share the argument, the
 * done and result flags and one ValveRequest that persists between calls, so a handler that
 * returns early leaves the last request in force.
 */
#include "sim/model/ServiceTests.h"

#include "sim/model/FixedPoint.h"

#include <algorithm>
#include <cstdlib>

namespace corvex::model {

namespace {
constexpr int16_t kFullOpen = 19200;
// The regulators' integrator restarts from here and is kept between 0 and kIntegratorMax; their
// output takes it shifted down by 16.
constexpr int32_t kIntegratorStart = 0x16660000;
constexpr int32_t kIntegratorMax = 0x40000000;
constexpr uint16_t kSensorWait = 50;
constexpr uint16_t kRestartPause = 500;
constexpr int32_t kStepOverPressure = 12800;
constexpr int32_t kStepMinimum = 1920;

// The regulator and test commands; any other test number stops the running test.
bool known(uint8_t n) { return n == XE::SetValveCurrent || (n >= XE::SetDiffPressure && n <= XE::SetFlow); }

// Regulator output to direct valve command.
int16_t driveCommand(int32_t u) { return static_cast<int16_t>(((2 * u) * 75) >> 6); }
} // namespace

void ServiceTests::reset()
{
    *this = ServiceTests{};
}

void ServiceTests::restart()
{
    m_first = true;
}

void ServiceTests::disable()
{
    m_test = 0;
    m_waiting = 0;
}

void ServiceTests::idleRequest()
{
    m_req = ValveRequest{};
    m_req.on = 1;
    m_req.demand = 0;
    m_req.factor = kFactorNoMix;
    m_req.direct = 1;
}

void ServiceTests::select(uint8_t n, uint16_t a, int16_t valveOffset)
{
    m_test = n;
    m_done = 0;
    m_code = 0;
    m_waiting = 0;
    switch (n) {
    // Test 1 builds its request only here, and run() has no handler for it, so that request
    // repeats until the number arrives again.
    case XE::SetValveCurrent:
        directValve();
        break;
    case XE::SetDiffPressure:
    case XE::SetMixingChamberPressure:
        m_regState = RegWaitSensors;
        m_regCounter = 0;
        m_integrator = kIntegratorStart;
        break;
    case XE::TestLeakTightness:
        m_stepState = StepRamp;
        // The ramp starts from the learned valve offset times 32, not from zero.
        m_ramp = int32_t(valveOffset) * 32;
        m_attempts = 0;
        m_stepCounter = 0;
        m_fPressure.reset();
        break;
    case XE::SetValveEnable:
        // With 0xFFFF stored, any other first argument counts as new, so the first pattern is
        // applied.
        m_patternArg = 0xFFFF;
        break;
    case XE::SetFlow:
        m_searching = 0;
        m_fSetpoint.reset();
        break;
    default:
        break;
    }
    m_lastArg = a;
}

void ServiceTests::directValve()
{
    // The argument is capped at 6000, which gives 6000 x 52429 >> 14 = 19200, the full-open
    // command.
    const int32_t c = (int32_t(std::min<uint16_t>(m_arg, 6000)) * 52429) >> 14;
    m_req = ValveRequest{};
    m_req.on = 1;
    m_req.direct = 1;
    m_req.directNoMix = static_cast<int16_t>(c);
    m_req.factor = kFactorNoMix;
}

void ServiceTests::flowRegulation(const PlantMeasurements& meas)
{
    m_req.on = 1;
    m_req.direct = 1;
    m_req.directMix = 0;
    if (m_arg == 0) {
        m_regState = RegStopped; // valve off
        m_req.on = 0;
        m_req.directNoMix = 0;
        m_done = 1;
        return;
    }
    // A changed argument sends a running regulation through the 500-step pause and a fresh
    // integrator; a stop at argument 0 does the same on the next non-zero argument.
    if (m_arg != m_lastArg && m_regState == RegRunning) {
        m_regState = RegRestartPause;
        m_regCounter = 0;
    }
    m_lastArg = m_arg;
    if (m_regState == RegStopped) {
        m_regState = RegRestartPause;
        m_regCounter = 0;
    }
    if (m_regState == RegRestartPause) {
        if (++m_regCounter < kRestartPause)
            return;
        m_regState = RegWaitSensors;
        m_regCounter = 0;
        m_integrator = kIntegratorStart;
    }
    if (m_regState == RegWaitSensors) {
        if (!meas.sensorsValid && ++m_regCounter < kSensorWait)
            return;
        m_regState = RegRunning;
    }
    const int32_t s = (int32_t(m_arg) * 41943) >> 12;
    const int32_t feedback = 0; // the test's own flow sensor reads 0 in this model
    const int32_t e = fx::clamp(s - feedback, -20480, 21504);
    const int32_t p = (e * 15729) >> 14;
    const int32_t unlimited = (fx::asr32(p, 3) + fx::asr32(m_integrator, 16)) >> 1;
    const int32_t u = fx::clamp(unlimited, 0, 8192);
    // The second term is zero unless the output was clamped, and then pulls the integrator back
    // toward the limit it passed.
    const int32_t inc = fx::shl32(((e * 17695) >> 14) + 16 * fx::asr32((u - unlimited) * 9, 3), 12);
    m_integrator = fx::clamp(int64_t(m_integrator) + fx::mulShr(fx::kScale2ms, inc, 30), 0, kIntegratorMax);
    // The top output 8192 becomes (2 x 8192 x 75) >> 6 = 19200, fully open.
    m_req.directNoMix = driveCommand(u);
}

void ServiceTests::pressureStep(const PlantMeasurements& meas, int16_t valveOffset)
{
    // An argument capped at 10000 gives a target of 12799, just under the over-pressure limit of
    // 12800.
    const int32_t t = (int32_t(std::min<uint16_t>(m_arg, 10000)) * 41943) >> 15;
    const int32_t p = meas.pChHalf;
    const int32_t filtered = m_fPressure.step(p);
    m_req.on = 1;
    m_req.direct = 1;
    m_req.directMix = 0;
    if (m_stepState == StepEnded) {
        m_req.directNoMix = 0;
        return;
    }
    auto end = [&](uint8_t code) {
        m_code = code;
        m_done = 1;
        m_stepState = StepEnded;
        m_ramp = 0;
    };
    // Over-pressure ends the test with code 3 in any phase, before that phase's own step.
    if (p > kStepOverPressure) {
        end(3);
    } else if (m_stepState == StepRamp) {
        if (p < t) {
            // The ramp rises by 11 per step; reaching full open short of the target ends with code
            // 4.
            if (m_ramp >= kFullOpen) {
                end(4);
            } else {
                m_ramp = std::min<int32_t>(m_ramp + 11, kFullOpen);
            }
        } else {
            // Target reached: the valve shuts and the pressure settles for 100 steps.
            m_ramp = 0;
            m_stepState = StepHold;
            m_stepCounter = 0;
        }
    } else if (m_stepState == StepHold) {
        if (++m_stepCounter >= 100) {
            // A sag of more than 64 below the target ramps again from the offset, at most 10
            // times; after that the measurement starts anyway.
            if (p < t - 64 && m_attempts < 10) {
                ++m_attempts;
                m_ramp = int32_t(valveOffset) * 32;
                m_stepState = StepRamp;
            } else {
                m_stepState = StepMeasure;
                m_stepCounter = 0;
            }
        }
    } else if (m_stepState == StepMeasure) {
        ++m_stepCounter;
        // With the valve shut, step 500 records the filtered pressure and ends with code 4 below
        // 1920; the phase runs on to step 2500, and 500 steps later the final recording ends with
        // code 2.
        if (m_stepCounter == 500) {
            m_recorded = filtered;
            if (filtered < kStepMinimum)
                end(4);
        } else if (m_stepCounter >= 2500) {
            m_stepState = StepFinal;
            m_stepCounter = 0;
        }
    } else if (m_stepState == StepFinal) {
        if (++m_stepCounter >= 500) {
            m_recorded = filtered;
            end(2);
        }
    }
    m_req.directNoMix = static_cast<int16_t>(m_ramp);
}

void ServiceTests::pressureRegulation(const PlantMeasurements& meas)
{
    m_req.on = 1;
    m_req.direct = 1;
    m_req.directMix = 0;
    if (m_arg == 0) {
        m_req.on = 0;
        m_req.directNoMix = 0;
        m_done = 1;
        return;
    }
    const int32_t sp = (int32_t(std::min<uint16_t>(m_arg, 10000)) * 41943) >> 15;
    int32_t e = fx::clamp(fx::asr32((sp - meas.pChHalf) * 8, 2), -25600, 26880);
    e = std::min(e, 26879);
    const int32_t p = (e * 30199) >> 15;
    const int32_t unlimited = (fx::asr32(p, 4) + fx::asr32(m_integrator, 16)) >> 1;
    const int32_t u = fx::clamp(unlimited, 0, 8192);
    const int32_t inc = fx::shl32(((e * 18875) >> 14) + 32 * fx::asr32((u - unlimited) * 5, 2), 11);
    m_integrator = fx::clamp(int64_t(m_integrator) + fx::mulShr(fx::kScale2ms, inc, 33), 0, kIntegratorMax);
    m_req.directNoMix = driveCommand(u);
}

void ServiceTests::valvePattern()
{
    // The request is rebuilt only on a change of argument and otherwise stays as it was.
    if (m_arg == m_patternArg)
        return; // the same argument again changes nothing
    m_patternArg = m_arg;
    m_req = ValveRequest{};
    m_req.demand = 0;
    m_req.factor = kFactorNoMix;
    m_req.direct = 1;
    const uint16_t a = m_arg;
    // Even arguments from 2 to 8 open the valve fully and odd ones from 1 to 7 shut it; 3, 4, 7
    // and 8 also switch it on, so 4 is on and open and 5 off and shut. Any other argument ends the
    // test with the valve off.
    if (a >= 1 && a <= 8) {
        m_req.directNoMix = (a % 2 == 0) ? kFullOpen : 0;
        m_req.on = (a == 3 || a == 4 || a == 7 || a == 8) ? 1 : 0;
    } else {
        m_req.on = 0;
        m_req.directNoMix = 0;
        m_done = 1;
    }
}

void ServiceTests::flowWithOffsetSearch(const PlantMeasurements& meas, int16_t& valveOffset)
{
    // First the offset search, then the adaptive flow regulation to the argument.
    if (!m_searching) {
        m_searching = 1;
        m_search.start(meas);
    }
    m_req = ValveRequest{};
    m_req.on = 1;
    if (!m_search.finished()) {
        m_req.direct = 1;
        m_req.directMix = m_search.command();
        m_req.factor = kFactorNoMix;
        // Once two search results agree, the flow regulator starts its delivery and the setpoint
        // filter restarts.
        if (m_search.step(meas, valveOffset)) {
            m_flow.beginDelivery();
            m_fSetpoint.reset();
        }
        return;
    }
    // The argument times 64, capped at 15360, which argument 240 already reaches.
    const int32_t q = std::min<int32_t>(std::min<uint16_t>(m_arg, 255) * 64, 15360);
    m_req.factor = 0;
    m_req.direct = 0;
    m_req.demand = m_flow.step(q, meas.qMeas);
}

void ServiceTests::run(uint8_t testNumber, uint16_t argument, const PlantMeasurements& meas, int16_t& valveOffset,
                       ValveRequest& req)
{
    if (m_first) {
        m_first = false;
        m_test = 0;
        m_waiting = 0;
        idleRequest();
    }
    m_arg = argument;

    // Selector.
    m_scaled[1] = m_scaled[0];
    // Argument 10000 scales to 32000; keeping two steps lets the check below see it held.
    m_scaled[0] = (int32_t(argument) * 52429) >> 14;
    if (testNumber != 0) {
        // A known number other than the running test selects it; test 1 is reselected on each
        // arrival so that its drive takes the new argument; an unknown number stops to idle.
        if (known(testNumber) && (testNumber != m_test || testNumber == XE::SetValveCurrent))
            select(testNumber, argument, valveOffset);
        else if (!known(testNumber)) {
            m_test = 0;
            idleRequest();
        }
    } else if (m_test == XE::SetValveCurrent && m_scaled[0] == 32000 && m_scaled[1] == 32000 && argument != 0) {
        // With test 1 running and no new number, argument 10000 on two successive steps stops it
        // and marks the wait for a test number.
        m_test = 0;
        m_waiting = 1;
    }

    switch (m_test) {
    case XE::SetDiffPressure:
        flowRegulation(meas);
        break;
    case XE::TestLeakTightness:
        pressureStep(meas, valveOffset);
        break;
    case XE::SetMixingChamberPressure:
        pressureRegulation(meas);
        break;
    case XE::SetValveEnable:
        valvePattern();
        break;
    case XE::SetFlow:
        flowWithOffsetSearch(meas, valveOffset);
        break;
    default:
        break;
    }
    req = m_req;
}

} // namespace corvex::model
