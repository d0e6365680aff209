/*
 * Runs a timed pneumatic check once per 2 ms tick. It settles for 1 s, then fills to pressure,
 * holds and releases four times, then does one long fill and hold, then gives two direct valve
 * pulses, first with the no-mix factor and then with the mix factor. run advances m_counter, lets
 * runSequence switch the state and the sub-state, and lets runRegulators turn the m_fill/m_hold
 * flags into a demand. restart makes the next run start over from a fresh object, and disable
 * stops both regulators without touching the sequence.
 */
#include "sim/model/FunctionCheck.h"

#include "sim/model/FixedPoint.h"

namespace corvex::model {

namespace {
constexpr int32_t kFillSetpoint = 5120;  // 40 hPa in 1/128 hPa
constexpr int32_t kHoldSetpoint = 3840;  // 30 hPa
// Applied in run to the regulated demand before it goes out, for example 16384 * 27853 >> 15 =
// 13926.
constexpr int32_t kDemandScale = 27853;  // 0.85 in Q15
constexpr int16_t kFillFlow = 28;
constexpr int16_t kFillPressure = 4993;
// Durations in 2 ms ticks.
constexpr uint16_t kReleaseTicks = 500;   // 1 s
constexpr uint16_t kCycleTicks = 1000;    // 2 s
constexpr uint16_t kLongFillTicks = 3510; // 7 s
constexpr uint16_t kLongHoldTicks = 2500; // 5 s
constexpr uint16_t kPulseTicks = 250;     // 0.5 s
constexpr uint16_t kFillCycles = 4;
constexpr int16_t kPulseCommand = 10240;
// The phase reported to the device software.
constexpr uint8_t kPhaseCycles = 2;
constexpr uint8_t kPhaseLongFill = 3;
constexpr uint8_t kPhasePulses = 4;
enum Sub : uint8_t {
    SubFill = 1,
    SubHold,
    SubRelease,
    SubWaitNoMix,
    SubPulseNoMix,
    SubReleaseNoMix,
    SubWaitMix,
    SubPulseMix,
    SubReleaseMix,
};
} // namespace

void FunctionCheck::reset()
{
    *this = FunctionCheck{};
}

void FunctionCheck::restart()
{
    // Only marks the check; the fields are reset by the next run, not here.
    m_first = true;
}

void FunctionCheck::disable()
{
    m_fillRunning = false;
    m_holdReg.stop();
}

// Ticks as if milliseconds, in 1/1024 s.
uint16_t FunctionCheck::fillTime() const { return fx::u16(fx::msTo1024(m_fillTime)); }
uint16_t FunctionCheck::openTime() const { return fx::u16(fx::msTo1024(m_openTime)); }

// Counter 0 here, so a fill cycle's 1000-tick deadline counts from the start of the fill and
// includes the hold.
void FunctionCheck::startFill(uint8_t phase)
{
    m_sub = SubFill;
    m_phase = phase;
    m_direct = 0;
    m_fill = 1;
    m_hold = 0;
    m_fillTime = 0;
    m_counter = 0;
}

void FunctionCheck::startRelease()
{
    m_sub = SubRelease;
    // Starts at 1, so leaving at a count above 500 gives exactly 500 ticks of release.
    m_counter = 1;
    m_fill = 0;
    m_hold = 0;
    m_direct = 1;
    m_directMix = 0;
    m_openTime = 0;
}

void FunctionCheck::run(const PlantMeasurements& meas, ValveRequest& req)
{
    // The first tick after restart replaces every field with its default, then counts that tick as
    // 1 without running the sequence.
    if (m_first) {
        *this = FunctionCheck{};
        m_first = false;
        m_counter = 1;
    } else {
        ++m_counter;
        runSequence(meas);
    }
    // Runs after the sequence, so flags set in this tick already drive this tick's demand.
    runRegulators(meas);

    req.on = 1;
    req.demand = static_cast<int16_t>(fx::asr32(int32_t(m_demand) * kDemandScale, 15));
    req.factor = m_factor;
    req.direct = m_direct;
    req.directNoMix = 0;
    req.directMix = m_directMix;
}

void FunctionCheck::runSequence(const PlantMeasurements& meas)
{
    switch (m_state) {
    case Settle:
        if (m_counter > kReleaseTicks) {
            m_cycles = 0;
            m_state = FillCycles;
            startFill(kPhaseCycles);
        }
        break;
    case FillCycles:
        fillCycle(meas);
        break;
    case ReleaseAfterCycles:
        m_openTime = fx::satInc16(m_openTime);
        if (m_counter > kReleaseTicks) {
            m_state = LongFill;
            startFill(kPhaseLongFill);
        }
        break;
    case LongFill:
        longFill(meas);
        break;
    case ReleaseAfterLongFill:
        m_openTime = fx::satInc16(m_openTime);
        if (m_counter > kReleaseTicks) {
            m_state = ValvePulses;
            m_sub = SubWaitNoMix;
            m_counter = 0;
            m_factor = kFactorNoMix;
        }
        break;
    case ValvePulses:
        valvePulse();
        break;
    default:
        break;
    }
}

// Fill to the hold pressure, hold, release; four times.
void FunctionCheck::fillCycle(const PlantMeasurements& meas)
{
    if (m_sub == SubFill) {
        // Still filling while the flow is above 28 or the pressure is below 4993; holding starts
        // only when both conditions are met.
        if (meas.qMeas > kFillFlow || meas.pCtl < kFillPressure) {
            m_fillTime = fx::satInc16(m_fillTime);
            if (m_counter >= kCycleTicks)
                startRelease();
        } else {
            m_sub = SubHold;
            m_fill = 0;
            m_hold = 1;
        }
    } else if (m_sub == SubHold) {
        m_fillTime = fx::satInc16(m_fillTime);
        if (m_counter >= kCycleTicks)
            startRelease();
    } else {
        m_openTime = fx::satInc16(m_openTime);
        if (m_counter > kReleaseTicks) {
            ++m_cycles;
            // m_cycles counts finished releases, so fills 0 to 3 run and the fourth release leads
            // on.
            if (m_cycles < kFillCycles) {
                startFill(kPhaseCycles);
            } else {
                m_state = ReleaseAfterCycles;
                m_counter = 1;
                m_direct = 1;
            }
        }
    }
}

// One long fill, then the pressure held for a while.
void FunctionCheck::longFill(const PlantMeasurements& meas)
{
    if (m_sub == SubFill) {
        if (m_counter >= kLongFillTicks) {
            m_state = ReleaseAfterLongFill;
            startRelease();
        } else if (meas.qMeas <= kFillFlow && meas.pCtl > kFillPressure - 1) {
            m_sub = SubHold;
            // Unlike the cycles, the counter restarts here, so the hold lasts 2501 ticks from
            // reaching pressure, however long the fill took.
            m_counter = 0;
            m_fill = 0;
            m_hold = 1;
        } else {
            m_fillTime = fx::satInc16(m_fillTime);
        }
    } else {
        m_fillTime = fx::satInc16(m_fillTime);
        if (m_counter > kLongHoldTicks) {
            m_state = ReleaseAfterLongFill;
            startRelease();
        }
    }
}

// A direct valve pulse with each mix factor: wait, open, release.
void FunctionCheck::valvePulse()
{
    switch (m_sub) {
    case SubWaitNoMix:
    case SubWaitMix:
        // Each wait and each pulse leaves at a count of 251.
        if (m_counter > kPulseTicks) {
            m_sub = m_sub == SubWaitNoMix ? SubPulseNoMix : SubPulseMix;
            m_phase = kPhasePulses;
            m_directMix = kPulseCommand;
            m_fillTime = 0;
            m_counter = 0;
        }
        break;
    case SubPulseNoMix:
    case SubPulseMix:
        m_fillTime = fx::satInc16(m_fillTime);
        if (m_counter > kPulseTicks) {
            m_sub = m_sub == SubPulseNoMix ? SubReleaseNoMix : SubReleaseMix;
            m_directMix = 0;
            m_openTime = 0;
            m_counter = 0;
        }
        break;
    case SubReleaseNoMix:
        m_openTime = fx::satInc16(m_openTime);
        if (m_counter > kReleaseTicks) {
            m_sub = SubWaitMix;
            m_factor = kFactorMix;
            m_counter = 0;
        }
        break;
    // Only SubReleaseMix reaches here, and it ends the check with m_done set.
    default:
        m_openTime = fx::satInc16(m_openTime);
        if (m_counter > kReleaseTicks) {
            m_state = Finished;
            m_direct = 1;
            m_fill = 0;
            m_hold = 0;
            m_done = 1;
        }
        break;
    }
}

void FunctionCheck::runRegulators(const PlantMeasurements& meas)
{
    // The fill regulator is reset once on each rising edge of m_fill. While neither flag is set,
    // m_demand keeps its last value.
    if (m_fill) {
        if (!m_fillRunning) {
            m_fillRunning = true;
            m_fillReg.reset();
        }
        m_demand = m_fillReg.step(kFillSetpoint, meas.pCtl, kDemandScale);
    } else {
        m_fillRunning = false;
    }
    if (m_hold) {
        if (!m_holdReg.active())
            m_holdReg.start(0);
        // Evaluated after the fill, so if both flags were set the hold regulator's demand would be
        // the one used.
        m_demand = m_holdReg.step(kHoldSetpoint, meas.pChHalf);
    } else {
        m_holdReg.stop();
    }
}

} // namespace corvex::model
