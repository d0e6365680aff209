#include "sim/model/FlowRegulator.h"

#include "sim/model/FixedPoint.h"

#include <algorithm>
#include <cstdlib>

namespace corvex::model {

namespace {
constexpr int32_t kStateLimit = 0x40000000;
constexpr uint16_t kSteadySteps = 31;
constexpr uint16_t kLearnSteps = 90;
constexpr int32_t kStartMargin = 20132659;
constexpr int64_t kNearbySetting = 2; // a flow setting within this factor keeps the learnt start value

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

void FlowRegulator::beginDelivery(bool decelerating, int32_t setting)
{
    // A decelerating delivery starts from the gain of a fresh regulator, never from the one learnt
    // on a constant flow: it learns none of its own (its setpoint never holds still), and the learnt
    // gain drove the flow past the falling setpoint by a third at its tail. Originally every
    // delivery started from the learnt value. Guarded by tst_flowregulator
    // deceleratingDeliveryStartsFresh.
    // Nor does a delivery for a flow setting more than twice or less than half the one the start
    // value was learnt for start from it where it lies above a fresh gain: the valve's flow grows
    // with the demand by a slope that varies along its table, so a gain learnt on a small flow
    // drives a large one far past its setpoint. A lower one it keeps, as the gentler start (the
    // gain grows within the delivery); a nearby setting works at a nearby slope and keeps it too (a
    // gentler start there delayed the limit's take-over from a lung above a just-lowered pMax).
    // Originally any constant delivery started from it. Guarded by tst_ventmodel
    // "volumeAfterPressureModes:slow IPPV, then S-IPPV at tenfold the flow, C 80, R 28, pMax 60".
    m_setting = setting;
    const bool nearby = kNearbySetting * setting >= m_startSetting && setting <= kNearbySetting * m_startSetting;
    const int32_t learnt = nearby ? m_startValue : std::min(m_startValue, kGainStart);
    m_state = decelerating ? kGainStart : learnt;
    m_minState = m_state;
    m_steps = 0;
    m_unchanged = 0;
    m_lastQ = -1;
    m_learned = false;
    m_demand = 0;
    // The filtered setpoint rises from the flow that ran before the delivery, which is none, as the
    // proportional term weighs it against the still closed valve. Originally the filter started
    // from its first input, the full setpoint, and the first 2 ms ran the valve to full demand.
    // Guarded by tst_flowregulator setpointRisesGently.
    // It rises through two stages of filter B, gently at first and steepest about 20 ms in, at a
    // little more than a third of one stage's first slope: a flow rising fastest in its very first
    // steps drives the airway behind a high resistance into pMax by more than the limit, seen a step
    // late, can catch. Originally one stage. Guarded by tst_flowregulator setpointRisesGently.
    m_fSet.restartAt(0);
    m_fRise.restartAt(0);
    m_fDemand.restartAt(0);
    m_measuredSeen = false;
}

int16_t FlowRegulator::step(int32_t q, int16_t qMeas)
{
    q = std::min(q, 15360);
    const int32_t s = m_fSet.step(m_fRise.step(2 * q));
    // The measured flow is the mean of its last two samples: the valve's flow follows the demand
    // within one 2 ms period, so once the adaptive gain had grown against a setpoint the valve could
    // barely give, one step's correction came back larger in the next; the mean does not see a
    // swing of two steps and lags the flow by only 1 ms. Originally the sample. Guarded by
    // tst_ventmodel "adaptivePressureHoldsSteady:C 79, R 13, f 42, inverse".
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
    // The gain learns once the led setpoint has come within a sixteenth of the setpoint, as it
    // learns against the full setpoint: through the two stages the led setpoint is still a fifth
    // short at the 31st step, and learning from there leapt the gain up just as the flow neared
    // what pMax allows. Originally from the 31st step on, when one stage had come within it.
    const bool settled = 16 * std::abs(2 * q - s) <= 2 * q;
    if (m_unchanged >= kSteadySteps && settled) {
        const int32_t err = relativeError(2 * q, w);
        // The gain grows only while the demand lies below the steep top of the valve table, where
        // the valve opens in proportion to it; above, one unit opens it ten to thirty times as far
        // and, fully open, no gain brings more flow, so the gain (and the start value with it) grew
        // with every breath at a flow the valve could not give. Originally it grew there too.
        // Guarded by tst_flowregulator "startValue:valve fully open, short of the setpoint".
        // It still shrinks there, as it always did: a fully open valve that gives more than the
        // setpoint is taken back by nothing else, the proportional term weighing little up there
        // (tst_ventmodel "volumeAfterPressureModes:BiLevel, then IPPV near the valve's full flow").
        if (m_demand < tables::kValveSteepDemand || err < 0) {
            m_state = fx::clamp(int64_t(m_state) + fx::mulShr(fx::kScale2ms, 20480 * err, 31), -kStateLimit, kStateLimit);
            m_learned = true;
        }
    }
    m_minState = std::min(m_minState, m_state);
    m_steps = fx::satInc16(m_steps);
    // The start value is taken only from a delivery whose gain was adapted: one whose setpoint
    // changed on every step (a decelerating flow) or stayed beyond the valve raised it by the margin
    // each time without bound. Originally from every delivery of 90 steps. Guarded by
    // tst_flowregulator "startValue:decelerating setpoint" and
    // "startValue:valve fully open, short of the setpoint".
    if (m_steps >= kLearnSteps && m_learned) {
        m_startValue = m_minState + kStartMargin;
        m_startSetting = m_setting;
    }

    const int32_t hi = fx::asr32(m_state, 16);
    const int32_t gain = m_state > 0 ? hi + 4096 : fx::clamp(0x800000 / (2048 - fx::asr32(hi, 1)), 0, 0xFFFF);
    const int32_t used = (gain * 41943) >> 20;
    // The proportional term weighs less where the valve turns steep. The loop's gain is the
    // term's 0.8 times how much faster the valve's flow grows than the demand, relative to both
    // (the adaptive gain matches the demand to the flow as a whole, not to its slope); beyond 2 a
    // step's correction comes back larger two steps later, through the mean of the measured flow.
    // The weight is taken at the demand given over the last 20 ms or so, which follows where the
    // valve works, not the swing. Originally 0.8 throughout. Guarded by tst_ventmodel
    // "pressureBreathsDoNotRing:IPPV 750 ml in 0.6 s, C 100, R 20".
    const int32_t weight = lookupSigned(tables::kFlowProportionalWeight, static_cast<int16_t>(m_fDemand.out()));
    const int32_t drive = fx::sat16(s + fx::asr32(fx::asr32((s - w) * 3277, 12) * weight, 12));
    m_demand = fx::sat16((used * drive) / 128);
    m_fDemand.step(m_demand);
    return m_demand;
}

} // namespace corvex::model
