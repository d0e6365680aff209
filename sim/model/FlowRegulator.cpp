#include "sim/model/FlowRegulator.h"

#include "sim/model/FixedPoint.h"

#include <algorithm>

namespace corvex::model {

namespace {
constexpr int32_t kStateLimit = 0x40000000;
constexpr uint16_t kSteadySteps = 31;
constexpr uint16_t kLearnSteps = 90;
constexpr int32_t kStartMargin = 20132659;

// Relative error of w against 2q in Q13 (8192 is a ratio of 2).
int32_t relativeError(int32_t twoQ, int32_t w)
{
    const int32_t wm = std::max(w, 64);
    const int32_t h = std::min(wm, twoQ);
    if (h < 64)
        return 0;
    if (wm < twoQ)
        return int32_t(std::min<uint32_t>(fx::fracDiv(fx::u32(fx::shl32(twoQ, 16)), fx::u32(wm), 7), 1u << 24) >> 10) - 8192;
    return 8192 - int32_t(std::min<uint32_t>(fx::fracDiv(fx::u32(fx::shl32(wm, 16)), fx::u32(twoQ), 7), 1u << 24) >> 10);
}
} // namespace

void FlowRegulator::reset()
{
    *this = FlowRegulator{};
}

void FlowRegulator::beginDelivery()
{
    m_state = m_startValue;
    m_minState = m_state;
    m_steps = 0;
    m_unchanged = 0;
    m_lastQ = -1;
    // The filtered setpoint rises from the flow that ran before the delivery, which is none.
    // Originally the filter started from its first input, the full setpoint, and the proportional
    // term added 0.8 of it against the still closed valve: the first 2 ms ran the valve to full
    // demand, and the chamber and the airway pressure jumped by up to 70 hPa above pMax at R 50
    // before the pressure limit could act.
    m_fSet.restartAt(0);
    m_fDemand.restartAt(0);
    m_measuredSeen = false;
}

int16_t FlowRegulator::step(int32_t q, int16_t qMeas)
{
    q = std::min(q, 15360);
    const int32_t s = m_fSet.step(2 * q);
    // The measured flow is the mean of its last two samples. Originally the sample: the valve's
    // flow follows the demand within one 2 ms period, so once the adaptive gain had grown against
    // a setpoint the valve could barely give, one step's correction came back larger in the next,
    // and the demand flipped between 13000 and full in alternate steps (vt 888 in 0.7 s at C 10,
    // R 20: the airway pressure between 40 and 52 hPa, pMax 46). The mean does not see a swing of
    // two steps and lags the flow by only 1 ms.
    const int32_t sample = fx::clamp(qMeas, -320, 7680) * 4;
    const int32_t last = m_measuredSeen ? m_lastMeasured : sample;
    m_lastMeasured = sample;
    m_measuredSeen = true;
    const int32_t w = fx::asr32(sample + last, 1);

    if (q == m_lastQ) {
        m_unchanged = fx::satInc16(m_unchanged);
    } else {
        m_unchanged = 0;
        m_lastQ = q;
    }
    if (m_unchanged >= kSteadySteps) {
        const int32_t err = relativeError(2 * q, w);
        m_state = fx::clamp(int64_t(m_state) + fx::mulShr(fx::kScale2ms, 20480 * err, 31), -kStateLimit, kStateLimit);
    }
    m_minState = std::min(m_minState, m_state);
    m_steps = fx::satInc16(m_steps);
    if (m_steps >= kLearnSteps)
        m_startValue = m_minState + kStartMargin;

    const int32_t hi = fx::asr32(m_state, 16);
    const int32_t gain = m_state > 0 ? hi + 4096 : fx::clamp(0x800000 / (2048 - fx::asr32(hi, 1)), 0, 0xFFFF);
    const int32_t used = (gain * 41943) >> 20;
    // The proportional term weighs less where the valve turns steep. The loop's gain is the
    // term's 0.8 times how much faster the valve's flow grows than the demand, relative to both
    // (the adaptive gain matches the demand to the flow as a whole, not to its slope); beyond 2 a
    // step's correction comes back larger two steps later, through the mean of the measured flow.
    // Originally 0.8 throughout: with a setpoint just below the valve's full flow the demand sat
    // on the table's steep top, and valve and airway swung every 6 ms (open fully, then back to
    // 85 %: the airway pressure between 34 and 45 hPa at C 20, R 20 with pMax 47). The weight is
    // taken at the demand given over the last 20 ms or so, which follows where the valve works,
    // not the swing.
    const int32_t weight = lookupSigned(tables::kFlowProportionalWeight, static_cast<int16_t>(m_fDemand.out()));
    const int32_t drive = fx::sat16(s + fx::asr32(fx::asr32((s - w) * 3277, 12) * weight, 12));
    const int16_t demand = fx::sat16((used * drive) / 128);
    m_fDemand.step(demand);
    return demand;
}

} // namespace corvex::model
