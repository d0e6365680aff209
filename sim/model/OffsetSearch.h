#pragma once

#include "sim/model/LungPlant.h"

#include <cstdint>

namespace corvex::model {

// Finds the valve offset by ramping the valve command until the flow or the chamber pressure
// rises, repeated until two results agree (the re-calibration and the service flow test).
class OffsetSearch
{
public:
    static constexpr int32_t kRampStep = 11; // command units per 2 ms
    static constexpr int32_t kAgreement = 11; // offsets closer than this agree

    void start(const PlantMeasurements& meas);
    // One 2 ms step; updates the offset after each ramp. Returns true once two results agreed.
    bool step(const PlantMeasurements& meas, int16_t& valveOffset);
    // Direct valve command: the ramp while ramping, else 0.
    int16_t command() const { return m_state == Ramp ? static_cast<int16_t>(m_ramp) : 0; }
    bool finished() const { return m_state == Done; }

private:
    enum State : uint8_t { Ramp, Wait, Done };
    void baseline(const PlantMeasurements& meas);

    State m_state = Done;
    int32_t m_ramp = 0;
    uint16_t m_counter = 0;
    uint16_t m_attempts = 0;
    int16_t m_baseFlow = 0;
    int16_t m_basePressure = 0;
};

} // namespace corvex::model
