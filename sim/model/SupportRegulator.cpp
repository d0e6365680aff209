#include "sim/model/SupportRegulator.h"

#include "sim/model/FixedPoint.h"

namespace corvex::model {

void SupportRegulator::reset(int16_t demand)
{
    *this = SupportRegulator{m_tuning};
    m_demand = static_cast<int16_t>(fx::clamp(demand, -3277, m_tuning.demandMax));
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
    const int32_t fb = m_fDemand.step(prev);
    const int32_t demand = fx::asr32(e * 6291, 12) + fx::asr32(fb * m_tuning.feedbackWeight, 12) + d;
    m_demand = static_cast<int16_t>(fx::clamp(demand, -3277, m_tuning.demandMax));
    return m_demand;
}

} // namespace corvex::model
