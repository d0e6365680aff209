#pragma once

#include "sim/model/Blocks.h"
#include "sim/model/FlowRegulator.h"
#include "sim/model/LungPlant.h"
#include "sim/model/OffsetSearch.h"
#include "sim/model/VentModelTypes.h"

#include <cstdint>

namespace corvex::model {

// The controller's numbered service tests, run every 2 ms in service mode: direct valve drive,
// flow and pressure regulation to the argument, a pressure step, valve patterns and a flow
// regulation with an offset search.
class ServiceTests
{
public:
    void reset();   // initialize(): also forgets the learned flow gain
    void restart(); // service mode entered
    void disable(); // service mode left

    // `testNumber`: a newly arrived test number (0: none); `argument`: the record's command level.
    void run(uint8_t testNumber, uint16_t argument, const PlantMeasurements& meas, int16_t& valveOffset, ValveRequest& req);

    uint8_t activeTest() const { return m_test; }
    uint8_t resultCode() const { return m_code; } // test 6: 2 done, 3 over-pressure, 4 not reached
    uint8_t done() const { return m_done; }

private:
    void select(uint8_t n, uint16_t a, int16_t valveOffset);
    void directValve();
    void flowRegulation(const PlantMeasurements& meas);
    void pressureStep(const PlantMeasurements& meas, int16_t valveOffset);
    void pressureRegulation(const PlantMeasurements& meas);
    void valvePattern();
    void flowWithOffsetSearch(const PlantMeasurements& meas, int16_t& valveOffset);
    void idleRequest();

    bool m_first = true;
    uint8_t m_test = 0;      // 0 idle
    uint8_t m_waiting = 0;   // stopped by the 10000 argument, waiting for a test number
    uint16_t m_arg = 0;
    uint16_t m_lastArg = 0;
    int32_t m_scaled[2] = {0, 0};
    uint8_t m_done = 0;
    uint8_t m_code = 0;
    ValveRequest m_req;

    // Tests 5 and 7.
    enum RegState : uint8_t { RegWaitSensors, RegRunning, RegStopped, RegRestartPause };
    RegState m_regState = RegWaitSensors;
    uint16_t m_regCounter = 0;
    int32_t m_integrator = 0;

    // Test 6.
    enum StepState : uint8_t { StepNone, StepRamp, StepHold, StepMeasure, StepFinal, StepEnded };
    StepState m_stepState = StepNone;
    int32_t m_ramp = 0;
    uint16_t m_stepCounter = 0;
    uint16_t m_attempts = 0;
    LowPass m_fPressure{tables::filter::G};
    int32_t m_recorded = 0;

    // Test 9.
    uint16_t m_patternArg = 0xFFFF;

    // Test 10.
    FlowRegulator m_flow;
    LowPass m_fSetpoint{tables::filter::B};
    OffsetSearch m_search;
    uint8_t m_searching = 0;
};

} // namespace corvex::model
