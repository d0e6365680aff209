#pragma once

#include "sim/model/LungPlant.h"
#include "sim/model/PressureRegulator.h"
#include "sim/model/SupportRegulator.h"
#include "sim/model/VentModelTypes.h"

#include <cstdint>

namespace corvex::model {

// The controller's function check: fill and hold cycles against the test lung, then valve openings
// with both mix factors. Its fill flag is the model's inspiration output while it runs.
class FunctionCheck
{
public:
    void reset();
    void restart(); // the activity starts
    void disable();
    void run(const PlantMeasurements& meas, ValveRequest& req);

    uint8_t fill() const { return m_fill; }
    uint8_t done() const { return m_done; }
    uint8_t phase() const { return m_phase; }
    uint16_t fillTime() const;
    uint16_t openTime() const;

private:
    // The sequence's states; the numbers are the controller's.
    enum State : uint8_t {
        ValvePulses = 1,
        Finished = 2,
        LongFill = 3,
        Settle = 4,
        FillCycles = 5,
        ReleaseAfterCycles = 6,
        ReleaseAfterLongFill = 7,
    };

    void startFill(uint8_t phase);
    void startRelease();
    void runSequence(const PlantMeasurements& meas);
    void fillCycle(const PlantMeasurements& meas);
    void longFill(const PlantMeasurements& meas);
    void valvePulse();
    void runRegulators(const PlantMeasurements& meas);

    bool m_first = true;
    State m_state = Settle;
    uint8_t m_sub = 0;
    uint8_t m_phase = 1;
    uint16_t m_counter = 0;
    uint16_t m_cycles = 0;
    uint8_t m_fill = 0;
    uint8_t m_hold = 0;
    uint8_t m_direct = 1;
    int16_t m_directMix = 0;
    uint8_t m_done = 0;
    int32_t m_factor = kFactorMix;
    uint16_t m_fillTime = 0;
    uint16_t m_openTime = 0;

    SupportRegulator m_fillReg;
    PressureRegulator m_holdReg;
    bool m_fillRunning = false;
    int16_t m_demand = 0;
};

} // namespace corvex::model
