#pragma once

#include "sim/model/Blocks.h"

#include <cstdint>

namespace corvex::model {

// Fast pressure regulator (pressure support, and the fill of the function check): proportional,
// derivative and a filtered feedback of its own previous demand.
class SupportRegulator
{
public:
    // The filter of the fed-back demand, the feedback's weight (of 4096) and the gain of the error's
    // derivative (of 2048); whether the measured pressure is the mean of its last two samples.
    struct Tuning {
        tables::FilterGain feedbackFilter;
        int32_t feedbackWeight;
        int32_t derivative;
        int32_t demandMax;
        bool meanOfTwo;
    };
    static constexpr Tuning kFill{tables::filter::P, 3891, 4915, 16384, false};
    // In the pressure breaths of ventilation the fed-back demand weighs 0.99 and its filter is four
    // times as fast as filter P: with 0.95 through P the regulator was proportional and built its
    // demand up over about 600 ms, reaching pInsp late and stopping short of it; a weight of 1.0
    // integrates outright but sets high pressures behind R 20 swinging. Originally 0.95 through P,
    // as kFill keeps. Guarded by tst_simventilation "pressurePlateau:PCV".
    // The error's derivative weighs a quarter (1229), as its gain grows with the lung's resistance
    // (the airway answers a change of flow with R times it). Originally 4915, as kFill keeps.
    // Guarded by tst_simventilation "pressurePlateau:PCV".
    // Its demand stops at 15974, where the valve table turns steep: above it one unit of demand
    // opens the valve ten to thirty times as far as below, and the regulator, tuned for the rest of
    // the table, drove the valve between fully open and 90 % in alternate steps; the flow given up
    // is less than a tenth of the valve's. Originally 16384. Guarded by tst_ventmodel
    // "fullFlowHeldAtTheLimit:IPPV C 10, R 20, pMax 56", where the limit's cap falls to it.
    // The measured pressure is the mean of its last two samples: the valve's flow follows the
    // demand within one 2 ms period and the airway the flow by R times it, so behind a high
    // resistance one step's correction came back larger in the next; the mean does not see a swing
    // of two steps and lags the pressure by only 1 ms. Originally the sample (filter N passing it
    // unchanged). Guarded by tst_ventmodel "adaptivePressureHoldsSteady:C 79, R 13, f 42, inverse".
    static constexpr Tuning kVentilation{tables::FilterGain{4 * tables::filter::P.k, 0, false}, 4055, 1229, tables::kValveSteepDemand, true};

    explicit SupportRegulator(const Tuning& tuning = kFill)
        : m_tuning(tuning), m_fDemand(tuning.feedbackFilter), m_demandCap(tuning.demandMax) {}

    // Starts afresh; `demand` is the valve demand of the step before, which the fed-back demand
    // starts from; `takeOver`: the regulator takes over from the flow delivery at the pressure
    // limit (a falling demand is then fed back unfiltered; the demand, taken up to the valve fully
    // open, never rises above `demand`, or 0, nor, on the valve table's steep part, above what it
    // asked for before; and while the airway still rises fast, or within the exhalation valve
    // pilot's time stays short of the limit, the regulator acts on the pressure foreseen from the
    // fastest rise since, judged from `lastMeasured`, the pressure measured in the step before, on).
    void reset(int16_t demand = 0, bool takeOver = false, int32_t lastMeasured = 0);
    // `setpoint` and `measured` in 1/128 hPa; `feedbackScale` (Q15) scales the previous demand.
    int16_t step(int32_t setpoint, int32_t measured, int32_t feedbackScale = 32768);
    int16_t demand() const { return m_demand; }

private:
    Tuning m_tuning;
    LowPass m_fSet{tables::filter::O};
    LowPass m_fMeas{tables::filter::N};
    LowPass m_fErr{tables::filter::A};
    LowPass m_fDemand;
    int16_t m_demand = 0;
    int32_t m_lastMeasured = 0;
    bool m_measuredSeen = false;
    bool m_takeOver = false;
    // Taken over at the limit, and since then the airway has risen fast in every step, or stayed
    // short of the limit within the exhalation valve pilot's time.
    bool m_rising = false;
    int32_t m_fastestRise = 0; // the fastest rise per step since the hand-over (1/128 hPa)
    uint16_t m_steps = 0;      // steps since the start
    int32_t m_demandCap = 0; // the most it asks for
};

} // namespace corvex::model
