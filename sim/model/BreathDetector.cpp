/*
 * Sets the effort and end-of-inspiration flags from flow each step. `thresholds` runs a
 * fixed-point test on filtered measured flow, and `detect` runs a floating-point filter chain on
 * valve flow. `run` clears both flags and stops when `triggerLevel` is 0. Otherwise `thresholds`
 * runs first, and when `enabled` is set, the result of `detect` overwrites its flags.
 */
#include "sim/model/BreathDetector.h"

#include "sim/model/FixedPoint.h"

#include <algorithm>

namespace corvex::model {

void BreathDetector::reset()
{
    *this = BreathDetector{};
}

float BreathDetector::lowPass(float n, float y, float x)
{
    // Weights the old value by n-1 with n held at least 1, so n=2, y=4, x=0 gives 2; results
    // within ±0.001 snap to 0.
    n = std::max(n, 1.0f);
    const float r = ((n - 1.0f) * y + x) / n;
    return (r > -0.001f && r < 0.001f) ? 0.0f : r;
}

float BreathDetector::deadBand(float a, float w)
{
    return (a > w || a < -w) ? a : 0.0f;
}

int BreathDetector::crossing(float a, float b, float c, float d)
{
    // a and c are this step's signal and reference, b and d last step's: 2 means the signal fell
    // through the reference, 1 that it rose; a tie on both sides gives 2.
    if (b >= d && a <= c)
        return 2;
    if (b <= d && a >= c)
        return 1;
    return 0;
}

uint8_t BreathDetector::qIndex(int16_t s)
{
    // s=5 picks entry 4; s at or above 15 picks entry 14.
    const int index = s < 2 ? 0 : std::min(s - 1, 14);
    return tables::kDetectQIndex[std::size_t(index)];
}

uint8_t BreathDetector::vIndex(int16_t x)
{
    int k = 0;
    // Rounds (x-5)/5 upward on a remainder above 2: x=18 gives 3 and returns 4; x up to 5 returns
    // 1.
    if (x >= 50)
        k = 9;
    else if (x > 5)
        k = (x - 5) / 5 + ((x - 5) % 5 > 2 ? 1 : 0);
    return static_cast<uint8_t>(k + 1);
}

void BreathDetector::detect(int16_t phase, float flow, uint8_t armed, uint8_t qIdx, uint8_t vIdx)
{
    // Clears the result and counters on a phase change so no flag carries into the next phase.
    if (phase != m_lastPhase) {
        m_result = None;
        m_inspCount = 0;
        m_expCount = 0;
        m_peakFlow = 0;
    }
    if (phase == 1)
        m_inspCount = fx::satInc16(m_inspCount);
    else if (phase == 0)
        m_expCount = fx::satInc16(m_expCount);

    m_slowAvg = lowPass(700, m_slowAvg, flow);
    m_fast = lowPass(2, m_fast, flow);
    // Difference of the fast flow against last step's raw flow, scaled by 30, smoothed and zeroed
    // within ±15.
    m_deriv = deadBand(lowPass(5, m_derivPrev, (m_fast - m_rawPrev) * 30.0f), 15.0f);

    if (phase == 1) {
        m_mid = std::clamp(lowPass(m_inspCount >= 30 ? 120.0f : 10.0f, m_mid, m_fast), 2.0f, 200.0f);
        m_base = std::clamp(lowPass(1500, m_base, m_fast), 2.0f, 100.0f);
        if (m_inspCount > 66 && m_peakFlow < m_fast - m_base) {
            m_peakFlow = flow;
            m_peakBase = m_base;
        }
    } else {
        const bool settled = m_expCount > 65;
        m_mid = std::clamp(lowPass(settled ? 70.0f : 55.0f, m_mid, m_fast), 2.0f, 200.0f);
        m_base = std::clamp(lowPass(settled ? 1500.0f : 40.0f, m_base, m_fast), 2.0f, 100.0f);
    }

    const float q1 = tables::kDetectQ1[qIdx];
    const float q2 = tables::kDetectQ2[qIdx];
    const float thr = q1 + m_slowAvg * 0.11f - 1.11f;
    const int c = crossing(m_deriv * 1.5f + m_fast, m_derivPrev * 1.5f + m_rawPrev, q2 + m_mid, m_midPrev + q2);

    // Effort needs over 66 expiration steps and fast flow above 2. Either the flow reaches the
    // threshold over the mid line, or it crosses upward after 155 steps.
    if (phase == 0 && m_expCount > 66 && m_fast > 2.0f) {
        const bool above = m_fast >= thr + m_mid;
        if ((c == 1 && m_expCount > 155) || above) {
            m_result = Effort;
            if (above)
                m_reason = 4;
            else if (c == 1 && m_expCount >= 156)
                m_reason = 1;
        }
    }
    if (phase == 1 && m_inspCount > tables::kDetectV2[vIdx] && !armed) {
        // Ends inspiration when flow above base falls below a table percentage of the peak's rise,
        // or drops a table margin below base.
        const bool fallen = (m_peakFlow - m_peakBase) * float(tables::kDetectV1[vIdx]) / 100.0f > m_fast - m_base;
        const bool belowBase = m_fast <= m_base - float(tables::kDetectV3[vIdx]);
        if (fallen || belowBase) {
            m_result = EndOfInspiration;
            m_reason = belowBase ? 44 : 11;
        }
    }

    m_rawPrev = flow;
    m_derivPrev = m_deriv;
    m_midPrev = m_mid;
    m_lastPhase = phase;
}

void BreathDetector::thresholds(const Inputs& in)
{
    const int32_t f = m_fFlow.step(in.qMeas);
    if (in.inspiration) {
        if (!m_prevInsp)
            m_peak = 0;
        const int32_t x = in.expSensitivity;
        // k is about 0.1·x of the peak in Q15: x=10 gives 3276/32768.
        const int32_t k = fx::u16((int64_t(x) * 41943) >> 7);
        m_peak = std::max(f, m_peak);
        const int32_t w = std::max(50, std::min(300, 300 - 4 * x));
        m_end = f < ((int64_t(k) * m_peak) >> 15) && w < in.subTicks;
        m_effort = 0;
    } else {
        const int32_t s = fx::clamp(in.inspSensitivity, 1, 160);
        const bool flowRise = 32 * s < f;
        const bool pressureFall = ((s * 52429) >> 12) + 90 < fx::asr32(int32_t(in.pTarget) - 2 * int32_t(in.pCtl), 1);
        // Effort only after 10·s+150 steps since the last breath.
        m_effort = (flowRise || pressureFall) && 10 * s + 150 < in.expSinceBreath;
        m_end = 0;
    }
    m_prevInsp = in.inspiration;
}

void BreathDetector::run(const Inputs& in)
{
    if (in.triggerLevel == 0) {
        m_effort = 0;
        m_end = 0;
        return;
    }
    thresholds(in);
    if (!in.enabled)
        return;
    float flow = float(in.qValveHalf) / 128.0f;
    if (in.inspiration)
        flow = std::max(flow, float(4 * int32_t(in.qMeas)) / 128.0f);
    // While the pressure ramp is at least twice the step count, end of inspiration is not
    // detected.
    const uint8_t armed = int32_t(in.pressureRamp) >= 2 * int32_t(in.subTicks);
    detect(in.inspiration ? 1 : 0, flow, armed, qIndex(in.inspSensitivity), vIndex(in.expSensitivity));
    m_effort = m_result == Effort;
    m_end = m_result == EndOfInspiration;
}

} // namespace corvex::model
