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
    void reset();
    void run(const CommandRequests& req, const DeviceModeInputs& in);

    uint8_t deviceMode() const { return m_code; }
    const Activities& activities() const { return m_act; }

private:
    enum Top : uint8_t { NotEntered, StandbyGroup, FunctionCheck, Reserved, Service, Ventilation };
    enum Standby : uint8_t { SelfTest = 1, Calibration, Ready };
    enum Vent : uint8_t { Ventilating = 1, SupplyLost, Restart, Resume };
    enum Request : uint8_t { ReqFunctionCheck = 1, ReqNone, ReqVentilation };

    void enter(Top top, uint8_t code, uint8_t Activities::*activity);
    void restart();
    void enterReservedMode();
    void enterService();
    void enterFunctionCheck();
    void enterReady();
    void enterVentilating();
    void runRequestChart(const CommandRequests& req, const DeviceModeInputs& in);

    bool m_armed = false;
    Top m_top = NotEntered;
    Standby m_standby = SelfTest;
    Vent m_vent = Ventilating;
    Request m_request = ReqNone;
    uint8_t m_code = DeviceMode::SelfTest;
    Activities m_act;
    uint32_t m_lossCounter = 0;
};

} // namespace corvex::model
