#pragma once

#include "sim/model/BreathControl.h"
#include "sim/model/FlowRegulator.h"
#include "sim/model/LungPlant.h"
#include "sim/model/PressureRegulator.h"
#include "sim/model/SupportRegulator.h"
#include "sim/model/VentModelTypes.h"

#include <cstdint>

namespace corvex::model {

// The regulators of ventilation: pressure ramp, expiration compensation, setpoint correction,
// pressure, flow and support regulators, and the overrides of breath control. Every 2 ms they
// turn breath control's targets and flags into the valve request.
class VentRegulators
{
public:
    static constexpr int32_t kCorrectionIdle = 2458;

    void reset(); // on entry into ventilation
    void disable();
    const ValveRequest& run(const SetpointRecord& rec, const PlantMeasurements& meas, const BreathOutputs& bc);

    const ValveRequest& request() const { return m_req; }
    int32_t correctionOutput() const { return m_corrOut; }

private:
    int32_t pressureRamp(const SetpointRecord& rec, const BreathOutputs& bc);
    int32_t expirationCompensation(const BreathOutputs& bc, int32_t sp, int32_t f);
    // The accumulated compensation's step from the watch's trough below the setpoint `sp`.
    int32_t compensationStep(int32_t sp) const;
    // `plateau`: an activation regulates a pressure breath's plateau (else the expiration's level).
    int32_t setpointCorrection(int32_t spc, int32_t pCtl, bool plateau);
    int32_t flowSetpoint(const SetpointRecord& rec, const BreathOutputs& bc);
    // The expiration's regulation starts from the level that held the last expiration, capped.
    static int32_t relearnStart(int32_t levelRelearn);
    // In every step of the expiration's regulation: whether the lung is below PEEP.
    void followLungBelowPeep(int32_t spc, const PlantMeasurements& meas, int32_t levelRelearn);
    // The support regulator's fed-back demand scale (Q15) in a pressure breath.
    static int32_t supportFeedback(int32_t sp, int32_t pCtl);

    ValveRequest m_req;

    // Pressure ramp.
    int32_t m_rampValue = 0;

    // Expiration compensation.
    LowPass m_fComp{tables::filter::P};
    uint8_t m_compWaiting = 0;
    uint8_t m_compStage = 0; // 0 idle, 1 wait to fall, 2 watching, 3 done
    int32_t m_compAccum = 0;
    int32_t m_compActive = 0;
    int32_t m_compMin = 0;
    uint16_t m_compSteps = 0;
    int32_t m_compSp = 0; // the setpoint in the watch's last step

    // Setpoint correction.
    LowPass m_fCorrSet{tables::filter::A};
    LowPass m_fCorrMeas{tables::filter::O};
    bool m_corrRunning = false;
    int32_t m_corrIntegrator = 0x13340000;
    int32_t m_corrPrevError = 0;
    uint16_t m_corrSteps = 0;
    int32_t m_corrOut = kCorrectionIdle;
    int32_t m_corrCache = 0;

    // Pressure regulator and its feed-forward levels.
    PressureRegulator m_pressure;
    SampleOnFall<int32_t> m_levelRegulate;
    int32_t m_levelBefore = 0; // the regulator's level before the last step
    SampleOnFall<int32_t> m_levelRelearn;
    bool m_falling = false; // the pressure falls at a breath's end towards a target held by regulation
    // A lung below PEEP: expected from the last expiration, held at the target, or neither.
    enum class BelowPeep : uint8_t { None, Expected, Held };
    BelowPeep m_belowPeep = BelowPeep::None;
    bool m_feeding = false; // the last step of the expiration's regulation fed a lung below PEEP

    // Flow regulator.
    FlowRegulator m_flow;
    bool m_delivering = false;
    int32_t m_flowRampState = 0;

    // Support regulator.
    SupportRegulator m_support{SupportRegulator::kVentilation};
    bool m_supportRunning = false;
    int32_t m_lastPCtl = 0; // the controller's pressure in the step before
};

} // namespace corvex::model
