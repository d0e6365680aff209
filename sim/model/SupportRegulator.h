#pragma once

#include "sim/model/Blocks.h"

#include <cstdint>

namespace corvex::model {

// Fast pressure regulator (pressure support, and the fill of the function check): proportional,
// derivative and a filtered feedback of its own previous demand.
class SupportRegulator
{
public:
    void reset();
    // `setpoint` and `measured` in 1/128 hPa; `feedbackScale` (Q15) scales the previous demand.
    int16_t step(int32_t setpoint, int32_t measured, int32_t feedbackScale = 32768);
    int16_t demand() const { return m_demand; }

private:
    LowPass m_fSet{tables::filter::O};
    LowPass m_fMeas{tables::filter::N};
    LowPass m_fErr{tables::filter::A};
    LowPass m_fDemand{tables::filter::P};
    int16_t m_demand = 0;
};

} // namespace corvex::model
