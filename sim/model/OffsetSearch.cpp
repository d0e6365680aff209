/*
 * Finds the valve offset by ramping the valve command until the chamber's flow or pressure rises
 * above a baseline, then waiting and ramping again from just below the result. start must run
 * first; step is called once per sample and reports true once two successive results agree.
 */
#include "sim/model/OffsetSearch.h"

#include "sim/model/FixedPoint.h"
#include "sim/model/ValveDrive.h"

#include <algorithm>
#include <cstdlib>

namespace corvex::model {

namespace {
constexpr int32_t kRampStart = 1600;
constexpr int32_t kRampEnd = 11200;
constexpr int32_t kCommandBase = ValveDrive::kOffsetCommandBase;
constexpr uint16_t kWaitSteps = 50;
constexpr int32_t kFlowRise = 128;     // in 4 x qMeas
constexpr int32_t kPressureRise = 154; // 1.2 hPa in 1/128 hPa
} // namespace

void OffsetSearch::baseline(const PlantMeasurements& meas)
{
    m_baseFlow = meas.qMeas;
    m_basePressure = meas.pChHalf;
}

void OffsetSearch::start(const PlantMeasurements& meas)
{
    baseline(meas);
    m_ramp = kRampStart;
    m_attempts = 1;
    m_state = Ramp;
}

bool OffsetSearch::step(const PlantMeasurements& meas, int16_t& valveOffset)
{
    switch (m_state) {
    case Ramp:
        // The ramp stops at the first flow rise of 32 qMeas units, a chamber rise of 1.2 hPa, or
        // kRampEnd.
        if (int32_t(meas.qMeas) * 4 <= 4 * int32_t(m_baseFlow) + kFlowRise && meas.pChHalf <= m_basePressure + kPressureRise
            && m_ramp < kRampEnd) {
            m_ramp += kRampStep;
            break;
        }
        {
            // The ramp's command above the base, in 1/32; a ramp still below the base gives 0.
            const int32_t next = fx::asr32(std::max(m_ramp, kCommandBase) - kCommandBase, 5);
            if (m_attempts > 1 && std::abs(valveOffset - next) < kAgreement) {
                // The mean of the two agreeing results.
                valveOffset = static_cast<int16_t>(fx::asr32(fx::asr32(m_ramp + 32 * valveOffset - kCommandBase, 1), 5));
                m_attempts = 0;
                m_state = Done;
            } else {
                valveOffset = static_cast<int16_t>(next);
                m_state = Wait;
                m_counter = 1;
            }
        }
        break;
    case Wait:
        // counter starts at 1, so the wait lasts 50 steps.
        if (++m_counter > kWaitSteps) {
            // The next ramp starts 110 offset units below this result, clamped to the base.
            m_ramp = fx::clamp((int32_t(valveOffset) + 110) * 32, kCommandBase, kRampEnd);
            baseline(meas);
            ++m_attempts;
            m_state = Ramp;
        }
        break;
    case Done:
        break;
    }
    return m_state == Done;
}

} // namespace corvex::model
