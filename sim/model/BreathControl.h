#pragma once

#include "sim/model/LungPlant.h"
#include "sim/model/VentModelTypes.h"
#include "sim/model/VolumeMeasure.h"

#include <cstdint>

namespace corvex::model {

// Phase flags and targets handed to the regulators every 2 ms.
struct BreathOutputs {
    int16_t pTarget = 0; // 1/256 hPa
    int16_t qTarget = 0; // flow setpoint
    uint8_t inspFlag = 0;
    uint8_t checkDone = 0;
    uint8_t flowPause = 0;
    uint8_t mandatoryInsp = 0;
    uint8_t holdFlag = 0;
    uint8_t relearnPending = 0;
    uint8_t learnActive = 0;
    int16_t learnRamp = 0;
    uint8_t startActive = 0;
    uint8_t checkWatch = 0;
    uint8_t holdOff = 0;
    uint8_t pressureActive = 0;  // PRESSURE settling
    uint8_t pressureHold = 0;    // PRESSURE watching
    uint8_t pressureRegulate = 0;
    uint8_t flowActive = 0;
    uint8_t spontaneous = 0;     // a supported spontaneous breath runs
    uint16_t subTicks = 0;
    uint16_t expSinceBreath = 0;
    uint8_t suspended = 0;       // valve control suspended (START, CHECK watch or hold-off)
};

// The ventilation chart: breath timing, breath control (START, FLOW, PRESSURE, CHECK), the flow
// setpoint, the pressure-regulated volume control and the volume measure. Runs every 2 ms while
// the ventilation activity is on; frozen otherwise.
class BreathControl
{
public:
    void reset();

    // One 2 ms step while ventilating. `trigger` and `endTrigger` are the (delayed) trigger flags;
    // only their rising edges act. `restartRequest` restarts the adaptive pressure.
    void run(const SetpointRecord& rec, const PlantMeasurements& meas, int16_t& valveOffset,
             uint8_t trigger, uint8_t endTrigger, uint8_t restartRequest);

    // Volume measure; `firstStepInMode` is 1 in the first 2 ms step of device mode 2.
    void measureVolume(const SetpointRecord& rec, const PlantMeasurements& meas, uint8_t firstStepInMode,
                       uint8_t inspiration);

    const BreathOutputs& out() const { return m_out; }
    int32_t volRatio() const { return m_volumeMeasure.volRatio(); }
    uint8_t inExpiration() const { return m_phase == Expiration; }
    // Delivered volume of the last measured breath (integrator >> 14, 1/16 ml) for the alarm logic.
    int32_t lastVolume() const { return m_volumeMeasure.lastWindowVolume(); }
    uint16_t volumeWindowsClosed() const { return m_volumeMeasure.windowsClosed(); }
    bool adaptiveRegulated() const { return m_prvcRegulated; }
    // 10 x breath-control state (1 CHECK, 2 FLOW, 3 PRESSURE, 5 START) + its sub-state.
    uint8_t controlState() const;

private:
    enum Phase : uint8_t { PhaseNone, Expiration, Inspiration };
    enum ExpState : uint8_t { ExpNone, ExpWait, ExpSpont };
    enum InspState : uint8_t { InspNone, InspHold, InspBreath };
    enum Ctl : uint8_t { CtlNone = 0, Check = 1, Flow = 2, Pressure = 3, Start = 5 };
    enum CheckState : uint8_t { CheckNone, CheckWatch, CheckWait, CheckHoldOff, CheckLearn };
    enum PressState : uint8_t { PressNone, PressWatch, PressSettle, PressRegulate };
    enum BreathKind : uint8_t { NoBreath, Scheduled, Triggered };
    enum FlowState : uint8_t { FlowNone, FlowDelivery, FlowPause };

    void event(int ev);
    void breathControl(int ev);
    void startControl(int ev);
    void flowControl();
    void pressureControl(int ev);
    void checkControl();
    void checkWatch();
    bool breathEnded() const;
    void breathTiming(int ev);
    void expirationTiming(int ev);
    void inspirationTiming(int ev);
    void relearnLockout(int ev);
    void adaptivePressure(int ev);

    void enter();
    void startInspiration(bool raiseEvent1);
    void endInspiration();
    void startBreathNow();

    void enterFlow();
    void enterPressure();
    void enterCheck();
    // PRESSURE regulating from its start: the limit holds a lung already above it.
    void enterPressureRegulation();
    void toPressureRegulate(); // PRESSURE's regulating sub-state
    // In the flow delivery, whether the chamber's fill shows a lung above the pressure limit.
    bool lungAboveLimit() const;
    // In the limit's settling, whether the lung stands above the limit with the valve's flow stopped.
    bool lungHoldsLimit(int16_t pCtl) const;
    void leaveCtl();
    void toFlowPause();
    void learnStep(int16_t& valveOffset);

    void flowSetpointInit();
    void flowSetpointUpdate();
    void flowAdapt();
    void targetRule();
    void prvcInspirationStart();
    // The adaptive pressure's step (1/256 hPa, within 3 hPa) from the last breath's volume ratio;
    // remembers that breath for the next step.
    int32_t adaptStep();
    // Keeps an adaptive pressure between PEEP and pInsp, each less its margin.
    int32_t limitAdaptivePressure(int32_t p);
    void forgetAdaptHistory();

    bool mandatoryMode() const;
    bool inhalation() const;

    // Inputs of the current step.
    const SetpointRecord* m_rec = nullptr;
    PlantMeasurements m_meas;
    int16_t* m_offset = nullptr;
    uint16_t m_tInspNoTrig = 0;
    uint16_t m_tExpTrig = 0;
    uint16_t m_tFlowMin = 0;
    uint16_t m_vt150 = 0;

    BreathOutputs m_out;
    uint8_t m_entered = 0;
    uint8_t m_prevTrigger = 0;
    uint8_t m_prevEndTrigger = 0;

    // Breath timing.
    Phase m_phase = PhaseNone;
    ExpState m_expState = ExpNone;
    InspState m_inspState = InspNone;
    BreathKind m_breathKind = NoBreath;
    uint16_t m_expTicks = 0;
    uint16_t m_inspTicks = 0;
    uint16_t m_carry = 0;

    // Breath control.
    Ctl m_ctl = CtlNone;
    CheckState m_check = CheckNone;
    FlowState m_flowState = FlowNone;
    PressState m_press = PressNone;
    uint32_t m_ticks = 0;
    uint16_t m_ticks16 = 0;
    uint8_t m_inspStartTicks = 0; // ticks since a triggered inspiration began, held at 15
    int16_t m_flowPrevPCtl = 0;   // pCtl of the flow delivery's last step
    int16_t m_flowPrevPCh = 0;    // pChHalf of the flow delivery's last step
    int16_t m_reference = 0;
    int16_t m_threshold = 0;
    uint16_t m_second = 0;
    uint16_t m_holdOffLeft = 0;
    int16_t m_learnFlow = 0;
    int16_t m_learnPressure = 0;
    int32_t m_learnRamp = 0;

    // Relearn lockout.
    uint8_t m_lockoutArmed = 1;
    uint16_t m_lockoutCount = 0;

    // Flow setpoint.
    int32_t m_flowAcc = 0;
    int16_t m_flowBase = 0;
    int16_t m_flowBasePrev = 0;
    int16_t m_lastFlowVt = 0;
    int32_t m_lastMix = 0;
    int16_t m_seenFlowVt = 0;
    uint8_t m_sameBreaths = 0;

    // Pressure-regulated volume control (mode 9).
    bool m_prvcRegulated = false;
    uint8_t m_prvcReset = 0;
    uint8_t m_prvcBreaths = 0;
    uint8_t m_prevMandatory = 0;
    int16_t m_inspPressure = 0;    // pCtl of the running mandatory inspiration
    int16_t m_inspEndPressure = 0; // pCtl at the end of the last completed mandatory inspiration
    int32_t m_pAdapt = 0;
    int16_t m_prevAdaptP = 0;
    uint16_t m_prvcVt = 0;
    uint8_t m_prvcPeepHigh = 0;
    int16_t m_adaptLastP = 0;      // pressure and volume ratio of the breath the last step judged
    int32_t m_adaptLastRatio = 0;
    uint8_t m_adaptSlopeValid = 0;
    int32_t m_adaptSlopeRatio = 0; // the change of the volume ratio a step was last seen to bring
    int16_t m_adaptSlopeP = 0;     // and that step (0: none seen)
    uint8_t m_prvcCut = 0;         // the last pressure breath was cut at 150 % of vt
    uint8_t m_adaptLastCut = 0;    // the breath the last step judged was cut
    int16_t m_adaptPeak = 0;       // highest pCtl of the running pressure breath
    uint8_t m_pressureBreathBefore = 0; // a PRVC pressure breath ran since the flow last adapted

    VolumeMeasure m_volumeMeasure;
};

} // namespace corvex::model
