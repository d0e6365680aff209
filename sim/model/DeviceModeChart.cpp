#include "sim/model/DeviceModeChart.h"

namespace corvex::model {

namespace {
// The model has no supply-pressure sensor; the chart compares this constant.
constexpr int32_t kSupplyValue = 12000;
constexpr int32_t kSupplyReadyLevel = 10300; // the supply a start or a resume needs
constexpr uint32_t kLossLimit = 90000; // 2 ms ticks, 180 s
// A breath pause longer than this restarts ventilation. The counter is in 2 ms ticks scaled by
// 1.024, so the limit of 61440 is reached after 120 s, not after one minute.
constexpr uint32_t kNoBreathLimit = 61440;
} // namespace

CommandRequests CommandRequests::decode(int32_t commandEvent)
{
    const int32_t c = commandEvent & 0xFF;
    CommandRequests r;
    r.functionCheck = c == XE::StartFunctionCheck;
    r.stopFunctionCheck = c == XE::StopFunctionCheck;
    r.service = c == XE::ServiceIdle;
    r.reservedMode = c == XE::EnterReservedMode;
    r.idle = c == XE::Idle;
    r.ventilate = c == XE::StartVentilation;
    r.standby = c == XE::EnterStandby;
    return r;
}

void DeviceModeChart::reset()
{
    *this = DeviceModeChart{};
}

void DeviceModeChart::enter(Top top, uint8_t code, uint8_t Activities::*activity)
{
    m_act = Activities{};
    m_top = top;
    m_code = code;
    m_act.*activity = 1;
}

void DeviceModeChart::restart()
{
    enter(StandbyGroup, DeviceMode::SelfTest, &Activities::selfTest);
    m_standby = SelfTest;
}

void DeviceModeChart::enterReservedMode() { enter(Reserved, DeviceMode::ReservedMode, &Activities::standby); }
void DeviceModeChart::enterService() { enter(Service, DeviceMode::ServiceAndTest, &Activities::service); }
void DeviceModeChart::enterFunctionCheck() { enter(FunctionCheck, DeviceMode::FunctionCheck, &Activities::functionCheck); }

void DeviceModeChart::enterReady()
{
    enter(StandbyGroup, DeviceMode::Standby, &Activities::standby);
    m_standby = Ready;
}

void DeviceModeChart::enterVentilating()
{
    enter(Ventilation, DeviceMode::Ventilating, &Activities::ventilation);
    m_vent = Ventilating;
}

void DeviceModeChart::run(const CommandRequests& req, const DeviceModeInputs& in)
{
    if (!m_armed) {
        m_armed = true; // the first tick only arms the chart's clock
        return;
    }
    const bool supplyOk = in.supplyOk != 0;
    switch (m_top) {
    case NotEntered:
        restart();
        m_request = ReqNone;
        break;
    case StandbyGroup:
        if (!req.idle && req.reservedMode) {
            enterReservedMode();
        } else if (!req.idle && req.service) {
            enterService();
        } else if (m_standby == SelfTest) {
            if (in.selfTestDone && kSupplyValue >= kSupplyReadyLevel && supplyOk) {
                m_standby = Calibration;
                m_code = DeviceMode::Calibration;
                m_act.selfTest = 0;
                m_act.calibration = 1;
            }
        } else if (m_standby == Calibration) {
            if (!supplyOk)
                restart();
            else if (in.calibrationDone)
                enterReady();
        } else {
            if (!supplyOk)
                restart();
            else if (m_request == ReqFunctionCheck)
                enterFunctionCheck();
            else if (m_request == ReqVentilation)
                enterVentilating();
        }
        break;
    case FunctionCheck:
        if (req.reservedMode)
            enterReservedMode();
        else if (req.service)
            enterService();
        else if (req.idle || !supplyOk)
            restart();
        else if (req.stopFunctionCheck || in.functionCheckDone)
            enterReady();
        else if (req.ventilate)
            enterVentilating();
        break;
    case Reserved:
        if (!req.reservedMode) {
            if (req.service)
                enterService();
            else if (req.idle)
                restart();
        }
        break;
    case Service:
        if (!req.service) {
            if (req.reservedMode)
                enterReservedMode();
            else if (req.idle)
                restart();
        }
        break;
    case Ventilation:
        if (req.reservedMode) {
            enterReservedMode();
        } else if (req.service) {
            enterService();
        } else if (req.idle) {
            restart();
        } else if (req.functionCheck) {
            enterFunctionCheck();
        } else if (req.standby) {
            enterReady();
        } else {
            switch (m_vent) {
            case Ventilating:
                if (!supplyOk) {
                    m_vent = SupplyLost;
                    m_act.ventilation = 0;
                    m_code = DeviceMode::Standby;
                    m_lossCounter = 0;
                } else if (in.timeSinceBreath > kNoBreathLimit) {
                    m_vent = Restart;
                    m_act.ventilation = 0;
                    m_code = DeviceMode::Standby;
                }
                break;
            case SupplyLost:
                if (!supplyOk || kSupplyValue < kSupplyReadyLevel) {
                    if (m_lossCounter < kLossLimit)
                        ++m_lossCounter;
                } else if (m_lossCounter > kLossLimit - 1) {
                    m_vent = Resume;
                    m_act = Activities{};
                    m_act.recalibration = 1;
                    m_code = DeviceMode::Ventilating;
                } else {
                    enterVentilating();
                }
                break;
            case Restart:
                enterVentilating();
                break;
            case Resume:
                if (in.recalibrationDone) {
                    enterVentilating();
                } else if (!supplyOk) {
                    m_vent = SupplyLost;
                    m_act = Activities{};
                    m_act.standby = 1;
                    m_code = DeviceMode::Standby;
                    m_lossCounter = 0;
                }
                break;
            }
        }
        break;
    }
    runRequestChart(req, in);
}

void DeviceModeChart::runRequestChart(const CommandRequests& req, const DeviceModeInputs& in)
{
    switch (m_request) {
    case ReqNone:
        if (req.ventilate)
            m_request = ReqVentilation;
        else if (req.functionCheck)
            m_request = ReqFunctionCheck;
        break;
    case ReqVentilation:
        if (req.reservedMode)
            m_request = ReqNone;
        else if (req.functionCheck)
            m_request = ReqFunctionCheck;
        else if (req.service || req.standby)
            m_request = ReqNone;
        break;
    case ReqFunctionCheck:
        if (req.stopFunctionCheck || in.functionCheckDone || req.reservedMode)
            m_request = ReqNone;
        else if (req.ventilate)
            m_request = ReqVentilation;
        break;
    }
}

} // namespace corvex::model
