#pragma once

#include "sim/model/Blocks.h"

#include <cstdint>

namespace corvex::model {

// Flow regulator with an adaptive gain: the demand is the filtered setpoint plus a proportional
// term, scaled by a gain that learns the valve's flow characteristic over each delivery.
class FlowRegulator
{
public:
    // Start of the adaptive gain state (Q30), 0: gain 1.0. From the upper limit 0x40000000 (gain
    // 5.0) the loop against the model's valve oscillates between full open and closed from the
    // first step, and the clamped error then averages out, so the gain never comes down.
    static constexpr int32_t kGainStart = 0;

    void reset();          // also forgets the learned start value
    // Gain state from the start value; a `decelerating` delivery starts from kGainStart, and one for
    // a `setting` (the flow the settings ask for) beyond twice or below half the one the start
    // value was learned for from kGainStart at most.
    void beginDelivery(bool decelerating = false, int32_t setting = 0);
    // `q` is the setpoint (limited to 15360 here), `qMeas` the controller's flow.
    int16_t step(int32_t q, int16_t qMeas);

    int32_t gainState() const { return m_state; }
    int32_t startValue() const { return m_startValue; }

private:
    LowPass m_fRise{tables::filter::B};
    LowPass m_fSet{tables::filter::B};
    LowPass m_fDemand{tables::filter::B}; // where the valve works, for the proportional term's weight
    int32_t m_state = kGainStart;
    int32_t m_startValue = kGainStart;
    int32_t m_startSetting = 0; // the setting the start value was learned for
    int32_t m_setting = 0;      // the setting of this delivery
    int32_t m_minState = kGainStart;
    uint16_t m_steps = 0;
    int32_t m_lastQ = -1;
    uint16_t m_unchanged = 0;
    int32_t m_lastMeasured = 0;
    bool m_measuredSeen = false;
    int16_t m_demand = 0;   // the demand of the step before
    bool m_learned = false; // the gain learned in this delivery
};

} // namespace corvex::model
