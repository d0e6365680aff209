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
    // on a constant flow. It learns none of its own (its setpoint never holds still), and the
    // learnt gain drove the flow past the falling setpoint, lagging it through the setpoint's
    // filters, by a third at its tail. Originally every delivery started from the learnt value:
    // PRVC's volume-controlled breaths, entered from IPPV, gave 500 ml of 400 at 39 hPa (C 30,
    // R 15), where a fresh start gives 370 ml at 28 hPa; their plateau, which the adaptive pressure
    // starts from, was as high.
    // Nor does a delivery for a flow setting more than twice or less than half the one the start
    // value was learnt for start from it where it lies above a fresh gain: the valve's flow grows
    // with the demand by a slope that varies along its table, so a gain learnt on a small flow
    // drives a large one far past its setpoint. A lower one it keeps, as the gentler start (the
    // gain grows within the delivery); a nearby setting works at a nearby slope and keeps it too
    // (a gentler start there delayed the limit's take-over from a lung above a just-lowered pMax,
    // whose onset it tells by the chamber's fast fill). Originally any constant delivery
    // started from it: after breaths of 6 l/min (vt 513 in 5 s), those of 58 l/min (in 0.53 s)
    // overshot into the pressure limit (S-IPPV C 80, R 28, pMax 60), whose regulation then held
    // the airway at pMax for the rest of the inspiration and gave the lung 641 ml, breath after
    // breath: cut at the limit, the delivery never ran long enough to learn a gain of its own.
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
    // The filtered setpoint rises from the flow that ran before the delivery, which is none.
    // Originally the filter started from its first input, the full setpoint, and the proportional
    // term added 0.8 of it against the still closed valve: the first 2 ms ran the valve to full
    // demand, and the chamber and the airway pressure jumped by up to 70 hPa above pMax at R 50
    // before the pressure limit could act.
    // It rises through two stages of filter B. With the one stage alone the flow rose fastest in the
    // very first steps, by a tenth of the setpoint every 2 ms: when the setpoint was more than the
    // pressure limit allowed, the airway pressure behind a high resistance climbed 4 to 9 hPa per
    // step right where it met pMax, and the limit, seen a step late, let it 4 to 9 hPa past (IPPV
    // C 64, R 46, pMax 43: 47.8 hPa; C 52, R 31, pMax 47: 55.7 hPa). Through two stages the rise
    // starts gently and is steepest about 20 ms in, at little more than a third of that slope.
    m_fSet.restartAt(0);
    m_fRise.restartAt(0);
    m_fDemand.restartAt(0);
    m_measuredSeen = false;
}

int16_t FlowRegulator::step(int32_t q, int16_t qMeas)
{
    q = std::min(q, 15360);
    const int32_t s = m_fSet.step(m_fRise.step(2 * q));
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
    // The gain learns once the led setpoint has come within a sixteenth of the setpoint, which the
    // one stage of filter B alone reached by the 31st step. Through the two stages it is a fifth
    // short there still: learned from then on against the full setpoint, the gain leapt up just as
    // the flow neared what pMax allows (the first breath at C 100, R 50, pMax 60: 66 hPa).
    const bool settled = 16 * std::abs(2 * q - s) <= 2 * q;
    if (m_unchanged >= kSteadySteps && settled) {
        const int32_t err = relativeError(2 * q, w);
        // The gain grows only while the demand lies below the steep top of the valve table, where
        // the valve opens in proportion to it; above, one unit opens it ten to thirty times as far
        // and, fully open, no gain brings more flow. Originally it grew there too: whenever the
        // flow stayed below a setpoint the valve could not give, and the start value with it by
        // the margin every breath: after 27 breaths at full flow (C 94, R 11) the gain started at
        // 3, and the first breath on the next lung opened the valve three times as fast (S-IPPV
        // C 67, R 30, pMax 36: 40.9 hPa within 10 ms). It still shrinks there: a fully open valve
        // that gives more than the setpoint is taken back by nothing else, the proportional term
        // weighing little up there (611 ml in 0.5 s at C 53, R 5 gave 740 ml, breath after breath).
        if (m_demand < tables::kValveSteepDemand || err < 0) {
            m_state = fx::clamp(int64_t(m_state) + fx::mulShr(fx::kScale2ms, 20480 * err, 31), -kStateLimit, kStateLimit);
            m_learned = true;
        }
    }
    m_minState = std::min(m_minState, m_state);
    m_steps = fx::satInc16(m_steps);
    // The start value is taken only from a delivery whose gain was adapted. Originally from every
    // delivery of 90 steps: one whose setpoint changed on every step (a decelerating flow) or
    // stayed beyond the valve raised it by the margin each time without bound.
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
    // Originally 0.8 throughout: with a setpoint just below the valve's full flow the demand sat
    // on the table's steep top, and valve and airway swung every 6 ms (open fully, then back to
    // 85 %: the airway pressure between 34 and 45 hPa at C 20, R 20 with pMax 47). The weight is
    // taken at the demand given over the last 20 ms or so, which follows where the valve works,
    // not the swing.
    const int32_t weight = lookupSigned(tables::kFlowProportionalWeight, static_cast<int16_t>(m_fDemand.out()));
    const int32_t drive = fx::sat16(s + fx::asr32(fx::asr32((s - w) * 3277, 12) * weight, 12));
    m_demand = fx::sat16((used * drive) / 128);
    m_fDemand.step(m_demand);
    return m_demand;
}

} // namespace corvex::model
