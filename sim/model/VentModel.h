#pragma once

// Fixed-point model of the ventilation controller and a patient's lung.
//
// Client contract:
//   VentModel model;
//   model.initialize();                       // once, and again to restart; inputs are kept
//   model.inputs().mode = ...;                // write inputs at any time (settings take effect at
//                                             // the next 10 ms boundary, patsimR/patsimC at once)
//   model.step(&pressure, &insp, &alarms, &trig);  // one 40 us base step; 25 per millisecond
//
// Outputs (copied through the pointers after every step, updated at their own rates):
//   pressure       int16   airway pressure in 1/128 hPa, every 2 ms
//   inspiration    uint8   1 during inspiration, every 2 ms
//   alarms         uint16  controller alarm word, every 10 ms
//   triggerStatus  uint16  trigger accessory status word, every 10 ms
//
// After initialize() the controller runs its self-test and valve calibration by itself and reaches
// standby (device mode 5) in about 2.5 s; command 51 then starts ventilation, 55 sends it back
// through the calibration, 53 runs the function check, 52 the service tests.
//
// Rate groups: 200 us, 1 ms (counted only), 2 ms, 5 ms, 10 ms and 100 ms; every group runs in the
// first step after initialize(). All state is held in the object: instances are independent, none
// allocates, and none may be stepped from two threads at once.

#include "sim/model/BreathControl.h"
#include "sim/model/BreathDetector.h"
#include "sim/model/ControllerAlarms.h"
#include "sim/model/DeviceModeChart.h"
#include "sim/model/FunctionCheck.h"
#include "sim/model/LungPlant.h"
#include "sim/model/SelfTest.h"
#include "sim/model/ServiceTests.h"
#include "sim/model/SettingConditioning.h"
#include "sim/model/TriggerAccessory.h"
#include "sim/model/ValveCalibration.h"
#include "sim/model/ValveDrive.h"
#include "sim/model/VentModelTypes.h"
#include "sim/model/VentRegulators.h"

#include <cstdint>

namespace corvex::model {

// Read-only view of internal signals for tests and diagnostics.
struct VentModelProbe {
    uint8_t deviceMode = 0;
    int16_t valveOffset = 0;
    uint16_t valveCommand = 0;
    int16_t airwayPressure = 0;  // 1/256 hPa
    int16_t lungPressure = 0;    // 1/256 hPa
    int16_t chamberPressure = 0; // 1/256 hPa
    int16_t lungFlow = 0;        // 1/1024 l/s
    int16_t pTarget = 0;
    int32_t volRatio = 0;        // Q22, 0x400000: vt delivered
    uint8_t calibrationState = 0;
    int16_t demand = 0;          // valve demand of the running activity, Q14
    uint8_t breathControlState = 0; // 10 x control state + its sub-state
};

class VentModel
{
public:
    VentModel();

    void initialize();
    void step(int16_t* pressure, uint8_t* inspiration, uint16_t* alarms, uint16_t* triggerStatus);

    VentModelInputs& inputs() { return m_inputs; }
    const VentModelInputs& inputs() const { return m_inputs; }
    const VentModelOutputs& outputs() const { return m_outputs; }
    VentModelProbe probe() const;

    // Test hooks: a valve that never shows flow to the calibration; a fixed net lung flow.
    void setCalibrationFlowBlind(bool blind) { m_calibration.setFlowBlind(blind); }
    void setLungFlowOverride(bool on, int16_t qLung) { m_plant.setLungFlowOverride(on, qLung); }

private:
    void runGroups(bool g2ms, bool g5ms, bool g10ms, bool g100ms);
    void runController();
    void runSequencers();
    void run10ms();
    void runBreathDetector();
    void delay10ms();
    void delay100ms();
    AlarmInputs alarmInputs() const;

    VentModelInputs m_inputs;
    VentModelOutputs m_outputs;

    // Rate counters: base steps in the 200 us period, the others 200 us periods.
    uint16_t m_c200us = 0;
    uint16_t m_c1ms = 0;
    uint16_t m_c2ms = 0;
    uint16_t m_c5ms = 0;
    uint16_t m_c10ms = 0;
    uint16_t m_c100ms = 0;

    SettingConditioning m_conditioning;
    SetpointRecord m_recordDelayed; // built last period, unpacked by the controller this period
    SetpointRecord m_ctlRecord;     // the controller's copy
    CommandRequests m_requests;     // decoded this period
    CommandRequests m_requestsHeld; // seen by the device-mode chart

    DeviceModeChart m_deviceChart;
    Activities m_prevActivities;
    uint8_t m_deviceMode = 0;
    uint8_t m_prevDeviceMode = 0xFF;
    uint8_t m_selfTestDone = 0;
    uint8_t m_supplyOk = 1;
    uint8_t m_summaryOk = 1;
    uint8_t m_startupFlagsOk = 1;

    LungPlant m_plant;
    BreathControl m_breath;
    VentRegulators m_regulators;
    ValveDrive m_valve;
    ValveRequest m_request;
    SelfTest m_selfTest;
    ValveCalibration m_calibration;
    FunctionCheck m_functionCheck;
    ServiceTests m_serviceTests;
    int32_t m_prevEvent = 0;

    ControllerAlarms m_alarms;
    TriggerAccessory m_trigger;
    BreathDetector m_detector;
    uint8_t m_prevAlarmOk[3] = {1, 1, 1};

    uint8_t m_triggerFlag = 0;
    uint8_t m_pressDelayed = 0; // the accessory's press signal of the previous 10 ms period
    uint8_t m_endTriggerFlag = 0;
    uint8_t m_restartRequest = 0;
};

} // namespace corvex::model
