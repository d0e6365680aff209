/*
 * Runs the valve calibration chart and the re-calibration around OffsetSearch; each call writes a
 * direct valve request and, once found, the learned valve offset. runCalibration flushes with the
 * valve fully open until flow appears, then waits for the flow to settle. It then ramps the direct
 * command until flow is measured and turns the command at that point into an offset. Two
 * successive ramps must agree before a confirm period ends in Done. restart makes the next call
 * start again from the flush.
 */
#include "sim/model/ValveCalibration.h"

#include "sim/model/FixedPoint.h"
#include "sim/model/OffsetSearch.h"
#include "sim/model/ValveDrive.h"

#include <algorithm>
#include <cstdlib>

namespace corvex::model {

namespace {
constexpr int16_t kFullOpen = 19200;
constexpr int32_t kRampStart = 1600;
constexpr int32_t kRampStep = OffsetSearch::kRampStep;
constexpr int32_t kRampEnd = 11199;
constexpr int32_t kCommandBase = ValveDrive::kOffsetCommandBase;
constexpr int32_t kAgreement = OffsetSearch::kAgreement;
constexpr uint16_t kFlushSteps = 15;
constexpr uint16_t kWaitSteps = 101;
constexpr uint16_t kMaxAttempts = 11;
constexpr uint16_t kSettleSteps = 50;
constexpr uint16_t kSettleTimeout = 500;
constexpr uint16_t kConfirmSteps = 50;
constexpr int16_t kFlushOffset = 50;

// States of the calibration chart.
enum : uint8_t { Done = 1, FailedSettle = 2, FailedRamp = 3, FailedFlush = 4, Wait = 5, Ramp = 7, Flush = 8, Confirm = 10, Settle = 11 };
} // namespace

void ValveCalibration::reset()
{
    *this = ValveCalibration{};
}

void ValveCalibration::restart()
{
    m_first = true;
}

void ValveCalibration::restartRecal()
{
    m_recalState = RecalEntry;
}

// Clearing the counter makes every dwell and timeout count from the entry into a state; the
// counter is incremented before the switch, so the first step in a state counts as 1.
void ValveCalibration::transition(uint8_t state)
{
    m_state = state;
    m_counter = 0;
}

void ValveCalibration::runCalibration(const PlantMeasurements& meas, int16_t& valveOffset, ValveRequest& req)
{
    // A flow-blind valve reads zero flow, which takes the chart through ten flushes to
    // FailedFlush.
    const int32_t qQuarter = m_blind ? 0 : fx::asr32(meas.qValveHalf, 2);
    const int32_t qMeas = m_blind ? 0 : meas.qMeas;
    if (m_first) {
        m_first = false;
        m_attempts = 1;
        m_done = 0;
        m_direct = 1;
        m_on = 1;
        m_directMix = kFullOpen;
        transition(Flush);
    } else {
        ++m_counter;
        switch (m_state) {
        case Flush:
            // Valve flow during the fully open flush ends it; 50 is a provisional offset that the
            // first ramp overwrites.
            if (qQuarter > 25) {
                valveOffset = kFlushOffset;
                m_attempts = 0;
                m_directMix = 0;
                transition(Settle);
            } else if (m_counter >= kFlushSteps) {
                // This counts the flushes: m_attempts starts at 1 and Wait fails at 11, so ten
                // flushes of 15 steps without flow end in FailedFlush.
                ++m_attempts;
                m_on = 0;
                m_directMix = 0;
                transition(Wait);
            }
            break;
        case Wait:
            if (qQuarter > 25) {
                valveOffset = kFlushOffset;
                m_attempts = 0;
                m_on = 1;
                transition(Settle);
            } else if (m_attempts >= kMaxAttempts) {
                m_timeoutA = 1;
                transition(FailedFlush);
            } else if (m_counter >= kWaitSteps) {
                m_on = 1;
                m_directMix = kFullOpen;
                transition(Flush);
            }
            break;
        case Settle:
            m_directMix = 0;
            // After 50 steps the measured flow must have fallen to 25 or less before a ramp
            // starts; the chart keeps waiting for that until step 500.
            if (m_counter >= kSettleSteps && !(qMeas > 25)) {
                ++m_attempts;
                // m_attempts was cleared when flow appeared, so the first ramp runs with 1 and its
                // result is only stored; each later ramp is compared with the offset stored before
                // it.
                m_ramp = kRampStart;
                transition(Ramp);
            } else if (m_counter >= kSettleTimeout) {
                m_timeoutB = 1;
                transition(FailedSettle);
            }
            break;
        case Ramp:
            if (qMeas >= 33) {
                // This gives the ramp command in units of 32 above kCommandBase (4160). A ramp at
                // 4800 gives (4800 - 4160) >> 5 = 20, the offset at which mapDemand turns a table
                // value of 0 into that same command.
                const int32_t next = fx::asr32(m_ramp - kCommandBase, 5);
                if (m_attempts > 1 && std::abs(valveOffset - next) < kAgreement) {
                    // When the ramps agree, the mean of both is stored in offset units: a stored
                    // 20 and a ramp at 4864 (22) give ((4864 + 640 - 4160) >> 1) >> 5 = 21.
                    valveOffset = static_cast<int16_t>(fx::asr32(fx::asr32(m_ramp + 32 * valveOffset - kCommandBase, 1), 5));
                    m_attempts = 0;
                    transition(Confirm);
                } else {
                    // When they disagree, the newer offset is kept and the chart settles again for
                    // another ramp.
                    valveOffset = static_cast<int16_t>(next);
                    transition(Settle);
                }
                m_directMix = 0;
            } else if (m_ramp > kRampEnd) {
                m_rampFlag = 1;
                transition(FailedRamp);
            } else {
                m_ramp += kRampStep;
                m_directMix = static_cast<int16_t>(m_ramp);
            }
            break;
        case Confirm:
            m_directMix = 0;
            if (m_counter >= kConfirmSteps) {
                m_done = 1;
                // Setting direct to 0 hands the valve from the direct commands to the demand
                // mapping.
                m_direct = 0;
                transition(Done);
            }
            break;
        case Done:
        case FailedSettle:
        case FailedRamp:
        case FailedFlush:
            break;
        default:
            // A state outside the chart restarts with a fully open flush.
            transition(Flush);
            m_on = 1;
            m_directMix = kFullOpen;
            break;
        }
    }
    // Calibration drives only the direct mix command; the demand and the no-mix direct part stay
    // 0.
    req.on = m_on;
    req.demand = 0;
    req.factor = kFactorNoMix;
    req.direct = m_direct;
    req.directNoMix = 0;
    req.directMix = m_directMix;
}

void ValveCalibration::runRecalibration(const PlantMeasurements& meas, int16_t& valveOffset, ValveRequest& req)
{
    uint8_t direct = 1;
    switch (m_recalState) {
    case RecalEntry:
        // The search starts from this step's measurements. Because the state is read after the
        // switch, this step already outputs the search's command.
        m_search.start(meas);
        m_recalState = RecalSearching;
        m_recalDone = 0;
        break;
    case RecalSearching:
        // step writes the offset it finds into valveOffset.
        if (m_search.step(meas, valveOffset))
            m_recalState = RecalFinish;
        break;
    case RecalFinish:
        // The finishing step reports done and drops the direct command; the idle state keeps it
        // dropped while the valve stays on.
        m_recalDone = 1;
        m_recalState = RecalIdle;
        direct = 0;
        break;
    default:
        direct = 0;
        break;
    }
    req.on = 1;
    req.demand = 0;
    req.factor = kFactorNoMix;
    req.direct = direct;
    req.directNoMix = 0;
    req.directMix = m_recalState == RecalSearching ? m_search.command() : 0;
}

} // namespace corvex::model
