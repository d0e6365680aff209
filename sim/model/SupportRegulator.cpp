#include "sim/model/SupportRegulator.h"

#include "sim/model/FixedPoint.h"

#include <algorithm>

namespace corvex::model {

namespace {
// Taken over at the pressure limit, a rise of more than 1 hPa per step is carried on over the
// limit's look-ahead; a slower one runs no more than 2 hPa past the limit before the valve answers.
constexpr int32_t kFastRise = 128; // 1/128 hPa per 2 ms step
// The exhalation valve's pilot follows the chamber within about 26 ms: 13 steps of 2 ms.
constexpr uint16_t kShutSteps = 13;
// Taken over at the limit, an airway still rising more than 1 hPa past the setpoint takes the
// fed-back demand back, whole 2 hPa further on (1/128 hPa).
constexpr int32_t kOverrunBand = 128;
constexpr int32_t kOverrunSpan = 256;
// The valve fully open: the top of its demand table.
constexpr int32_t kValveOpenDemand = tables::kValveNoMix.x[tables::kValveNoMix.lastIndex];
} // namespace

void SupportRegulator::reset(int16_t demand, bool takeOver, int32_t lastMeasured)
{
    *this = SupportRegulator{m_tuning};
    m_demand = static_cast<int16_t>(fx::clamp(demand, -3277, takeOver ? kValveOpenDemand : m_tuning.demandMax));
    m_takeOver = takeOver;
    m_rising = takeOver;
    if (takeOver) {
        m_lastMeasured = lastMeasured;
        m_measuredSeen = true;
    }
    // Taking over at the pressure limit, the regulator asks for no more than the flow delivery did:
    // the limit takes over a few hPa short of pMax, where the error would open the valve further
    // just as the airway climbs into the limit. Past the onset the lung fills and takes less flow
    // at pMax, so the cap leaves the plateau's regulation alone. Originally up to its tuning's
    // demandMax, as at every other start. No test row fails without it alone.
    // The delivery's demand is taken over as it stood, up to the valve fully open, and the cap then
    // falls with the demand down to the tuning's demandMax, so that a delivery at the valve's full
    // flow does not drop to about 85 % of it within a step. Falling only, the demand on the steep
    // part cannot swing back up, which is what the tuning's ceiling keeps a pressure breath from.
    // Originally the take-over clamped both to demandMax. Guarded by tst_ventmodel
    // "fullFlowHeldAtTheLimit:IPPV C 10, R 20, pMax 56".
    m_demandCap = takeOver ? std::max<int32_t>(m_demand, 0) : m_tuning.demandMax;
}

int16_t SupportRegulator::step(int32_t setpoint, int32_t measured, int32_t feedbackScale)
{
    const int32_t last = m_measuredSeen ? m_lastMeasured : measured;
    m_lastMeasured = measured;
    m_measuredSeen = true;
    int32_t m = m_tuning.meanOfTwo ? fx::asr32(measured + last, 1) : measured;
    // Taken over at the pressure limit, the regulator acts on the pressure the limit foresaw (the
    // fastest rise since the hand-over carried on over the limit's look-ahead) while the airway
    // rises fast: the limit hands over a few hPa short of pMax, and behind a high resistance the
    // airway climbs with a closing exhalation valve, showing what the flow drives only once the
    // valve has shut, by then past pMax. The foresight holds while the airway stays short of the
    // limit within the time the exhalation valve's pilot takes to follow the chamber, as the climb
    // pauses for a step when the regulator first takes its demand back. A slow rise is regulated as
    // measured: near the valve's full flow less demand lets the airway sag. Originally on the
    // pressure as measured; the foresight first took the last step's fast rise alone. No test row
    // fails without the foresight alone, nor without its fastest rise held alone.
    if (m_rising && measured - last > kFastRise)
        m_fastestRise = std::max(m_fastestRise, measured - last);
    m_steps = fx::satInc16(m_steps);
    m_rising = m_rising && (measured - last > kFastRise || (m_steps <= kShutSteps && measured < setpoint));
    if (m_rising)
        m = measured + tables::kLimitLookAhead * m_fastestRise;
    const int32_t e = m_fSet.step(setpoint) - m_fMeas.step(m);
    const int32_t eA = m_fErr.step(e);
    const int32_t d = fx::asr32(fx::asr32((e - eA) * 1280, 11) * m_tuning.derivative, 11);
    const int32_t prev = feedbackScale == 32768 ? m_demand : fx::asr32(int32_t(m_demand) * feedbackScale, 15);
    // Taking over from the flow delivery at the pressure limit, a falling demand is fed back as it
    // stands, not through its filter, which lags it by about three steps while a small lung behind
    // a low resistance fills within 25 ms. A rising demand still passes the filter, and so does
    // every demand of a pressure breath: a faster fed-back demand at their onset rings. Originally
    // always the filtered demand. No test row fails without it alone.
    int32_t fb = m_fDemand.step(prev);
    if (m_takeOver)
        fb = std::min(fb, prev);
    // While the airway, taken over at the limit, still rises more than 1 hPa past the setpoint, the
    // fed-back demand shrinks with the overrun, to nothing 2 hPa further on: a stiff lung behind a
    // low resistance follows the flow by 1 to 2 hPa a step, faster than the error alone takes the
    // valve back. Behind a higher resistance the airway stops rising as the flow falls, and the
    // feedback stays whole. Originally fed back whole. No test row fails without it alone.
    const int32_t overrun = measured - setpoint - kOverrunBand;
    if (m_takeOver && measured > last && overrun > 0 && fb > 0)
        fb = fb * std::max(kOverrunSpan - overrun, 0) / kOverrunSpan;
    const int32_t demand = fx::asr32(e * 6291, 12) + fx::asr32(fb * m_tuning.feedbackWeight, 12) + d;
    m_demand = static_cast<int16_t>(fx::clamp(demand, -3277, m_demandCap));
    if (m_demandCap > m_tuning.demandMax)
        m_demandCap = std::max<int32_t>(m_demand, m_tuning.demandMax);
    return m_demand;
}

} // namespace corvex::model
