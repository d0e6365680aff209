#pragma once

#include "sim/model/VentModelTypes.h"

#include <cstdint>

namespace corvex::model {

// Request flags decoded from one command event; each lasts one 10 ms period.
struct CommandRequests {
    uint8_t functionCheck = 0;     // XE::StartFunctionCheck
    uint8_t stopFunctionCheck = 0; // XE::StopFunctionCheck
    uint8_t service = 0;           // XE::ServiceIdle
    uint8_t reservedMode = 0;      // XE::EnterReservedMode
    uint8_t idle = 0;              // XE::Idle
    uint8_t ventilate = 0;         // XE::StartVentilation
    uint8_t standby = 0;           // XE::EnterStandby

    static CommandRequests decode(int32_t commandEvent);
};

// Which controller activity runs.
struct Activities {
    uint8_t selfTest = 0;
    uint8_t calibration = 0;
    uint8_t standby = 0;
    uint8_t recalibration = 0;
    uint8_t service = 0;
    uint8_t functionCheck = 0;
    uint8_t ventilation = 0;
};

// Inputs of one evaluation besides the requests.
struct DeviceModeInputs {
    uint8_t selfTestDone = 0;
    uint8_t calibrationDone = 0;
    uint8_t functionCheckDone = 0;
    uint8_t recalibrationDone = 0;
    uint8_t supplyOk = 1;
    uint32_t timeSinceBreath = 0; // 1/1024 s of 2 ms ticks, see run()
};

// The controller's device-mode chart and its request chart, evaluated once per 2 ms tick.
class DeviceModeChart
{
public:
    // What the request chart remembers until the controller is ready for it.
    enum class Request : uint8_t { FunctionCheck = 1, None, Ventilation };

    void reset();
    void run(const CommandRequests& req, const DeviceModeInputs& in);

    uint8_t deviceMode() const { return m_code; }
    const Activities& activities() const { return m_act; }
    Request request() const { return m_request; }

private:
    enum class Top : uint8_t { NotEntered, StandbyGroup, FunctionCheck, ReservedMode, Service, Ventilation };
    enum class StandbyState : uint8_t { SelfTest = 1, Calibration, Ready };
    enum class VentState : uint8_t { Ventilating = 1, SupplyLost, Restart, Resume };
    // The one activity a state runs; null for the pauses of the ventilation group.
    using Activity = uint8_t Activities::*;

    // The only writers of the state, the device-mode code and the activity flags.
    void enter(Top top, uint8_t code, Activity activity);
    void enter(StandbyState state, uint8_t code, Activity activity);
    void enter(VentState state, uint8_t code, Activity activity);

    void restart();
    void enterReservedMode();
    void enterService();
    void enterFunctionCheck();
    void enterReady();
    void enterVentilating();
    void enterSupplyLost(Activity activity);

    void runStandby(const CommandRequests& req, const DeviceModeInputs& in);
    void runStandbyState(const DeviceModeInputs& in);
    void runFunctionCheck(const CommandRequests& req, const DeviceModeInputs& in);
    void runReservedMode(const CommandRequests& req);
    void runService(const CommandRequests& req);
    void runVentilation(const CommandRequests& req, const DeviceModeInputs& in);
    void runVentilationState(const DeviceModeInputs& in);
    void runRequestChart(const CommandRequests& req, const DeviceModeInputs& in);

    bool m_armed = false;
    Top m_top = Top::NotEntered;
    StandbyState m_standby = StandbyState::SelfTest;
    VentState m_vent = VentState::Ventilating;
    Request m_request = Request::None;
    uint8_t m_code = DeviceMode::SelfTest;
    Activities m_act;
    uint32_t m_lossCounter = 0;
};

} // namespace corvex::model
