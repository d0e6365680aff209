#include "sim/model/SupportRegulator.h"

#include "sim/model/FixedPoint.h"

#include <algorithm>

namespace corvex::model {

void SupportRegulator::reset(int16_t demand, bool takeOver)
{
    *this = SupportRegulator{m_tuning};
    m_demand = static_cast<int16_t>(fx::clamp(demand, -3277, m_tuning.demandMax));
    m_takeOver = takeOver;
    // Taking over at the pressure limit, the regulator asks for no more than the flow delivery
    // did. Originally up to its tuning's demandMax, as at every other start: the limit takes over
    // where the airway will be at pMax once the valve answers, while it is still a few hPa short,
    // and the error then opened the valve further just as the airway climbed into the limit (C 50,
    // R 50, pMax 57, a lung still full from the last breath: 62.7 hPa, now 61.2). Past the onset
    // the lung fills and takes less flow at pMax, so the cap leaves the plateau's regulation alone.
    m_demandCap = takeOver ? std::max<int32_t>(m_demand, 0) : m_tuning.demandMax;
}

int16_t SupportRegulator::step(int32_t setpoint, int32_t measured, int32_t feedbackScale)
{
    int32_t m = measured;
    if (m_tuning.meanOfTwo) {
        const int32_t last = m_measuredSeen ? m_lastMeasured : measured;
        m_lastMeasured = measured;
        m_measuredSeen = true;
        m = fx::asr32(measured + last, 1);
    }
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
    const int32_t demand = fx::asr32(e * 6291, 12) + fx::asr32(fb * m_tuning.feedbackWeight, 12) + d;
    m_demand = static_cast<int16_t>(fx::clamp(demand, -3277, m_demandCap));
    return m_demand;
}

} // namespace corvex::model
