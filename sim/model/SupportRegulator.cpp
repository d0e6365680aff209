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
    // Taking over at the pressure limit, the regulator asks for no more than the flow delivery
    // did. Originally up to its tuning's demandMax, as at every other start: the limit takes over
    // where the airway will be at pMax once the valve answers, while it is still a few hPa short,
    // and the error then opened the valve further just as the airway climbed into the limit (C 50,
    // R 50, pMax 57, a lung still full from the last breath: 62.7 hPa, now 61.2). Past the onset
    // the lung fills and takes less flow at pMax, so the cap leaves the plateau's regulation alone.
    // The delivery's demand is taken over as it stood, up to the valve fully open, and the cap
    // then falls with the demand down to the tuning's demandMax. Originally the take-over clamped
    // both to demandMax, where the valve table turns steep: a delivery at the valve's full flow
    // fell to about 85 % of it within a step, and behind a medium resistance the airway, at pMax
    // by R times that flow, dropped by 4 to 5 hPa and climbed back as the lung filled (IPPV C 10,
    // R 20, pMax 56: 55.6 to 51.7 hPa). Falling only, the demand on the steep part cannot swing
    // back up, which is what the tuning's ceiling keeps a pressure breath from.
    m_demandCap = takeOver ? std::max<int32_t>(m_demand, 0) : m_tuning.demandMax;
}

int16_t SupportRegulator::step(int32_t setpoint, int32_t measured, int32_t feedbackScale)
{
    const int32_t last = m_measuredSeen ? m_lastMeasured : measured;
    m_lastMeasured = measured;
    m_measuredSeen = true;
    int32_t m = m_tuning.meanOfTwo ? fx::asr32(measured + last, 1) : measured;
    // Taken over at the pressure limit, the regulator acts on the pressure the limit foresaw (the
    // last step's rise carried on over the limit's look-ahead) until the airway stops rising fast.
    // Originally on the pressure as measured: the limit hands over where the airway will reach pMax
    // once the valve answers, a few hPa short of it, so the positive error held the valve at the
    // delivery's demand for two more steps. Behind a high resistance a lung still full from the
    // last breath keeps the closing exhalation valve letting part of that flow out at the onset:
    // the airway climbs with the valve's closing pressure by 4 to 5 hPa per step and shows what
    // the flow drives only once the valve has shut, by then past pMax (IPPV C 36, R 42, pMax 55:
    // 59.0 hPa, now 55.8; S-IPPV C 86, R 36, pMax 35: 39.7, now 36.9). A slow rise is regulated as
    // measured: near the valve's full flow the hand-over already takes the demand down to the
    // regulator's ceiling, and a few hundred units less there let the airway sag by 4 hPa.
    // The foresight takes the fastest rise since the hand-over, and holds while the airway stays
    // short of the limit within the time the exhalation valve's pilot takes to follow the chamber.
    // Originally the last step's rise, and only while that was fast: the airway climbing with the
    // closing pressure of a shutting exhalation valve paused or dipped for a step as the regulator
    // first took its demand back, the foresight ended, the error opened the valve to the
    // delivery's demand again, and the airway ran on past the limit once the valve had shut
    // (S-IPPV then PRVC, C 49, R 44, pMax 29: 33.7 hPa, now 29.3; SIMV C 50, R 50, pMax 44: 49.5,
    // now 43.8).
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
    // stands, not through its filter. Originally always the filtered demand: the filter lags a
    // falling demand by about three steps, so the regulator took the valve back about four times
    // more slowly than its error asked, while a small lung behind a low resistance fills within
    // 25 ms (C 5, R 5): the airway ran on 4 to 6 hPa above pMax for 50 to 100 ms after the
    // hand-over (C 5, R 5, pMax 50: 55.7 hPa; now 52.1). A rising demand still passes the filter,
    // and so does every demand of a pressure breath: a faster fed-back demand at their onset rings.
    int32_t fb = m_fDemand.step(prev);
    if (m_takeOver)
        fb = std::min(fb, prev);
    // While the airway, taken over at the limit, still rises more than 1 hPa past the setpoint, the
    // fed-back demand shrinks with the overrun, to nothing 2 hPa further on. Originally it was fed
    // back whole: a stiff lung behind a low resistance follows the flow by 1 to 2 hPa a step, and
    // the valve, taken back by the error alone, stayed open for another 20 ms while the airway ran
    // 4 to 7 hPa past pMax (IPPV C 1, R 1, pMax 65: 71.2 hPa, now 67.4; C 2, R 1, pMax 45: 51.2,
    // now 47.1). Behind a higher resistance the airway stops rising as the flow falls, and the
    // feedback stays whole.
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
