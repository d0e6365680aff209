#include "sim/model/VentModel.h"

#include "sim/model/FixedPoint.h"

#include <algorithm>
#include <iterator>

namespace corvex::model {

namespace {
// Base steps in a 200 us period; the slower groups' periods in 200 us periods.
constexpr uint16_t kWrap200us = 5;
constexpr uint16_t kWrap1ms = 5;
constexpr uint16_t kWrap2ms = 10;
constexpr uint16_t kWrap5ms = 25;
constexpr uint16_t kWrap10ms = 50;
constexpr uint16_t kWrap100ms = 500;

uint16_t advance(uint16_t c, uint16_t wrap)
{
    return c + 1 >= wrap ? 0 : static_cast<uint16_t>(c + 1);
}

// The breath detector has no enable in this system: only the threshold triggers could run, and
// only with a nonzero trigger level in the setpoint record.
constexpr uint8_t kDetectorEnabled = 0;

ValveRequest standbyRequest()
{
    ValveRequest r;
    r.on = 0;
    r.demand = 0;
    r.factor = kFactorNoMix;
    r.direct = 1;
    return r;
}
} // namespace

VentModel::VentModel()
{
    initialize();
}

void VentModel::initialize()
{
    m_outputs = VentModelOutputs{};
    m_c200us = m_c1ms = m_c2ms = m_c5ms = m_c10ms = m_c100ms = 0;
    m_conditioning.reset();
    m_recordDelayed = SetpointRecord{};
    m_ctlRecord = SetpointRecord{};
    m_requests = CommandRequests{};
    m_requestsHeld = CommandRequests{};
    m_deviceChart.reset();
    m_prevActivities = Activities{};
    m_deviceMode = 0;
    m_prevDeviceMode = 0xFF;
    m_selfTestDone = 0;
    m_supplyOk = 1;
    m_summaryOk = 1;
    m_startupFlagsOk = 1;
    m_plant.reset();
    m_breath.reset();
    m_regulators.reset();
    m_valve.reset();
    m_request = ValveRequest{};
    m_selfTest.reset();
    m_calibration.reset();
    m_functionCheck.reset();
    m_serviceTests.reset();
    m_prevEvent = 0;
    m_alarms.reset();
    m_trigger.reset();
    m_detector.reset();
    std::fill(std::begin(m_prevAlarmOk), std::end(m_prevAlarmOk), uint8_t(1));
    m_triggerFlag = 0;
    m_pressDelayed = 0;
    m_endTriggerFlag = 0;
    m_restartRequest = 0;
}

VentModelProbe VentModel::probe() const
{
    VentModelProbe p;
    p.deviceMode = m_deviceMode;
    p.valveOffset = m_valve.offset();
    p.valveCommand = m_valve.command();
    p.airwayPressure = m_plant.airwayPressure();
    p.lungPressure = m_plant.lungPressure();
    p.chamberPressure = m_plant.chamberPressure();
    p.lungFlow = m_plant.lungFlow();
    p.pTarget = m_breath.out().pTarget;
    p.volRatio = m_breath.volRatio();
    p.calibrationState = m_calibration.state();
    p.demand = m_request.demand;
    p.breathControlState = m_breath.controlState();
    return p;
}

AlarmInputs VentModel::alarmInputs() const
{
    const PlantMeasurements& meas = m_plant.measurements();
    const BreathOutputs& bc = m_breath.out();
    AlarmInputs a;
    a.ventilating = m_deviceMode == DeviceMode::Ventilating;
    a.mode = modelMode(m_ctlRecord.mode);
    a.insp = m_outputs.inspiration;
    a.pAwHalf = meas.pAwHalf;
    a.pChHalf = meas.pChHalf;
    a.qValveHalf = meas.qValveHalf;
    a.peep = m_ctlRecord.peep;
    a.pMax = m_ctlRecord.pMax;
    a.pTarget = bc.pTarget;
    a.vt = m_ctlRecord.vt;
    a.flowVt = m_ctlRecord.flowVt;
    a.apnoeaSeconds = static_cast<uint8_t>(uint16_t(m_ctlRecord.apnoeaTime) >> 8);
    a.holdFlag = bc.holdFlag;
    a.flowActive = bc.flowActive;
    a.checkDone = bc.checkDone;
    a.suspended = bc.suspended;
    a.lastVolume = m_breath.lastVolume();
    a.windowsClosed = m_breath.volumeWindowsClosed();
    a.plausibleCalibration = m_valve.plausibleCalibration();
    a.plausibleVentilation = m_valve.plausibleVentilation();
    a.selfTestAbort = m_selfTest.abortFlag();
    a.selfTestPressure = m_selfTest.pressureFlag();
    a.calTimeoutA = m_calibration.timeoutA();
    a.calTimeoutB = m_calibration.timeoutB();
    a.calRampFlag = m_calibration.rampFlag();
    return a;
}

void VentModel::runController()
{
    DeviceModeInputs in;
    in.selfTestDone = m_selfTestDone;
    in.calibrationDone = m_calibration.done();
    in.functionCheckDone = m_functionCheck.done();
    in.recalibrationDone = m_calibration.recalDone();
    in.supplyOk = m_supplyOk;
    in.timeSinceBreath = static_cast<uint32_t>(fx::msTo1024(m_breath.out().expSinceBreath)); // ticks as if ms
    m_deviceChart.run(m_requestsHeld, in);
    m_deviceMode = m_deviceChart.deviceMode();
    const Activities& act = m_deviceChart.activities();

    const PlantMeasurements& meas = m_plant.measurements();
    if (act.ventilation) {
        if (!m_prevActivities.ventilation) {
            m_breath.reset();
            m_regulators.reset();
            std::fill(std::begin(m_prevAlarmOk), std::end(m_prevAlarmOk), uint8_t(1));
        }
        // A recovered supply, airway-pressure or apnoea alarm restarts the adaptive pressure; the
        // airway-pressure alarm's recovery counts only while the delivered volume reaches vt. The
        // edge is that of the OK flag alone: taken on the flag and the volume together, every
        // breath whose volume crossed vt restarted the adaptation with volume-controlled breaths.
        const uint8_t okNow[3] = {m_alarms.supplyLowOk(), m_alarms.airwayLowOk(), m_alarms.apnoeaOk()};
        const bool counts[3] = {true, m_breath.volRatio() >= fx::kQ22One, true};
        m_restartRequest = 0;
        for (int i = 0; i < 3; ++i) {
            if (okNow[i] && !m_prevAlarmOk[i] && counts[i])
                m_restartRequest = 1;
            m_prevAlarmOk[i] = okNow[i];
        }
        int16_t offset = m_valve.offset();
        m_breath.run(m_ctlRecord, meas, offset, m_triggerFlag, m_endTriggerFlag, m_restartRequest);
        m_valve.setOffset(offset);
        m_request = m_regulators.run(m_ctlRecord, meas, m_breath.out());
        m_outputs.inspiration = m_breath.out().inspFlag;
    } else if (m_prevActivities.ventilation) {
        m_regulators.disable();
    }
    if (m_deviceMode == DeviceMode::Ventilating)
        m_breath.measureVolume(m_ctlRecord, meas, m_prevDeviceMode != DeviceMode::Ventilating, m_outputs.inspiration);

    if (act.functionCheck) {
        if (!m_prevActivities.functionCheck)
            m_functionCheck.restart();
        m_functionCheck.run(meas, m_request);
        m_outputs.inspiration = m_functionCheck.fill();
    } else if (m_prevActivities.functionCheck) {
        m_functionCheck.disable();
    }
}

void VentModel::runSequencers()
{
    const Activities& act = m_deviceChart.activities();
    const PlantMeasurements& meas = m_plant.measurements();
    int16_t offset = m_valve.offset();
    if (act.selfTest) {
        if (!m_prevActivities.selfTest)
            m_selfTest.restart();
        m_selfTest.run(m_valve.readback(), m_request);
    }
    if (act.calibration) {
        if (!m_prevActivities.calibration)
            m_calibration.restart();
        m_calibration.runCalibration(meas, offset, m_request);
    }
    if (act.recalibration) {
        if (!m_prevActivities.recalibration)
            m_calibration.restartRecal();
        m_calibration.runRecalibration(meas, offset, m_request);
    }
    if (act.standby)
        m_request = standbyRequest();
    // A test number is the low byte of a command event that arrives in service mode.
    const int32_t event = m_ctlRecord.commandEvent & 0xFF;
    const uint8_t testNumber = event != 0 && event != m_prevEvent ? static_cast<uint8_t>(event) : 0;
    m_prevEvent = event;
    if (act.service) {
        if (!m_prevActivities.service)
            m_serviceTests.restart();
        m_serviceTests.run(testNumber, static_cast<uint16_t>(m_ctlRecord.command2Level), meas, offset, m_request);
        m_request.factor = m_ctlRecord.mixFactor;
    } else if (m_prevActivities.service) {
        m_serviceTests.disable();
    }
    m_valve.setOffset(offset);
    m_valve.runCommand(m_request, m_deviceMode, m_summaryOk);
    m_valve.runPlausibility(m_deviceMode);
    m_prevActivities = act;
    m_prevDeviceMode = m_deviceMode;
}

void VentModel::run10ms()
{
    m_alarms.run10ms(alarmInputs());
    m_outputs.alarms = m_alarms.word();
    m_valve.run10ms(m_deviceMode, m_startupFlagsOk, m_request.factor);
    m_trigger.run(m_inputs.triggerEnabled, m_inputs.triggerPressed, m_inputs.mode, m_conditioning.inspirationTime(),
                  m_conditioning.expirationTime());
    m_conditioning.run(m_inputs, m_trigger.sequenceActive() ? int32_t(m_trigger.accessoryInspTime()) : -1);
    m_outputs.triggerStatus = m_trigger.status();
    m_ctlRecord = m_recordDelayed;
    m_requests = CommandRequests::decode(m_ctlRecord.commandEvent);
}

void VentModel::runBreathDetector()
{
    const PlantMeasurements& meas = m_plant.measurements();
    BreathDetector::Inputs d;
    d.triggerLevel = m_ctlRecord.triggerLevel;
    d.enabled = kDetectorEnabled;
    d.inspiration = m_outputs.inspiration;
    d.qMeas = meas.qMeas;
    d.qValveHalf = meas.qValveHalf;
    d.inspSensitivity = m_ctlRecord.inspSensitivity;
    d.expSensitivity = m_ctlRecord.expSensitivity;
    d.pressureRamp = m_ctlRecord.pressureRamp;
    d.subTicks = m_breath.out().subTicks;
    d.expSinceBreath = m_breath.out().expSinceBreath;
    d.pTarget = m_breath.out().pTarget;
    d.pCtl = meas.pCtl;
    m_detector.run(d);
}

void VentModel::delay10ms()
{
    m_recordDelayed = m_conditioning.record();
    m_requestsHeld = m_requests;
    m_selfTestDone = 1;
    // The accessory's press reaches breath control together with the record built in the same
    // period, which carries the accessory's inspiration time: that record takes two 10 ms
    // delays (built, then handed over), so the press takes two as well. With a single delay
    // the press came one period early and met the record without an inspiration time, which
    // starts a spontaneous breath instead of the mandatory one.
    m_triggerFlag = m_pressDelayed || m_detector.effort();
    m_pressDelayed = m_trigger.pressSignal();
    m_endTriggerFlag = m_detector.endOfInspiration();
    m_trigger.endOfStep();
}

void VentModel::delay100ms()
{
    m_alarms.holdDebounced();
    m_supplyOk = m_alarms.supplyOk();
    m_summaryOk = m_alarms.summaryOk();
}

// Steps 2 to 10 of the base step, in a step that starts a 200 us period: every other group's period
// is a whole number of those.
void VentModel::runGroups(bool g2ms, bool g5ms, bool g10ms, bool g100ms)
{
    // 2. Sampling for the controller and the pressure output.
    if (g2ms) {
        m_plant.sample(m_outputs.inspiration, m_ctlRecord.mode);
        m_outputs.pressure = static_cast<int16_t>(fx::asr(m_plant.airwayPressure(), 1));
    }

    // 3. Valve-current read-back.
    m_valve.runReadback(g2ms);

    // 4. The controller.
    if (g2ms)
        runController();

    // 5. Sequencers, valve drive and valve command.
    if (g2ms)
        runSequencers();

    // 6. Airway-pressure monitoring.
    if (g5ms)
        m_alarms.run5ms(alarmInputs());

    // 7.-9. Alarm word, setting conditioning, the controller's copy of the record, command
    // decoding, the 100 ms monitors and debouncers, the breath detector.
    if (g10ms)
        run10ms();
    if (g100ms)
        m_alarms.run100ms(alarmInputs());
    if (g10ms && m_deviceMode == DeviceMode::Ventilating)
        runBreathDetector();

    // 10. The record's pMax (1/512 hPa) is the plant's pressure limit while ventilating.
    if (g2ms)
        m_plant.setPressureLimit(m_deviceMode == DeviceMode::Ventilating ? m_ctlRecord.pMax / 2 : 0);
}

void VentModel::step(int16_t* pressure, uint8_t* inspiration, uint16_t* alarms, uint16_t* triggerStatus)
{
    const bool g200us = m_c200us == 0;
    const bool g2ms = g200us && m_c2ms == 0;
    const bool g10ms = g200us && m_c10ms == 0;
    const bool g100ms = g200us && m_c100ms == 0;

    // 1. Plant, first half.
    m_plant.stepFlows(m_inputs.patsimR);

    // 2.-10. The controller's rate groups.
    if (g200us)
        runGroups(g2ms, m_c5ms == 0, g10ms, g100ms);

    // 10. Plant, second half.
    m_plant.stepIntegrators(m_valve.command(), m_inputs.patsimC, g2ms);

    // 11. Unit delays.
    if (g10ms)
        delay10ms();
    if (g100ms)
        delay100ms();

    // 12. Rate counters and outputs (in line: this runs every base step). The slower counters
    // count 200 us periods.
    m_c200us = advance(m_c200us, kWrap200us);
    if (m_c200us == 0) {
        m_c1ms = advance(m_c1ms, kWrap1ms);
        m_c2ms = advance(m_c2ms, kWrap2ms);
        m_c5ms = advance(m_c5ms, kWrap5ms);
        m_c10ms = advance(m_c10ms, kWrap10ms);
        m_c100ms = advance(m_c100ms, kWrap100ms);
    }

    *pressure = m_outputs.pressure;
    *inspiration = m_outputs.inspiration;
    *alarms = m_outputs.alarms;
    *triggerStatus = m_outputs.triggerStatus;
}

} // namespace corvex::model
