/*
 * Decodes the low byte of a command event into request flags and steps the device-mode chart with
 * them once per tick. The chart has top states, a standby group and a ventilation group. Alongside
 * it runs a request chart, which remembers a ventilation or function-check request for the standby
 * Ready state. Every entry sets the top state, the device-mode code and exactly one activity, or
 * none. run steps the mode chart before the request chart, so Ready acts on the request recorded
 * in the previous run.
 */
#include "sim/model/DeviceModeChart.h"

namespace corvex::model {

namespace {
// The model has no supply-pressure sensor; the chart compares this constant.
constexpr int32_t kSupplyValue = 12000;
constexpr int32_t kSupplyReadyLevel = 10300; // the supply a start or a resume needs
// The loss counter counts runs of the chart while the supply is lost and saturates at this limit.
constexpr uint32_t kLossLimit = 90000; // 2 ms ticks, 180 s
// A breath pause longer than this restarts ventilation. The counter is in 2 ms ticks scaled by
// 1.024, so the limit of 61440 is reached after 120 s, not after one minute.
constexpr uint32_t kNoBreathLimit = 61440;
} // namespace

CommandRequests CommandRequests::decode(int32_t commandEvent)
{
    // Only the low byte selects the command, and each flag is set only when that byte equals its
    // command.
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

void DeviceModeChart::enter(Top top, uint8_t code, Activity activity)
{
    m_top = top;
    m_code = code;
    // All activities are cleared first. The member pointer then sets the one named; a null pointer
    // leaves all cleared.
    m_act = Activities{};
    if (activity)
        m_act.*activity = 1;
}

void DeviceModeChart::enter(StandbyState state, uint8_t code, Activity activity)
{
    // The group's substate is set after the top state, and the substate of the other group keeps
    // its last value.
    enter(Top::StandbyGroup, code, activity);
    m_standby = state;
}

void DeviceModeChart::enter(VentState state, uint8_t code, Activity activity)
{
    enter(Top::Ventilation, code, activity);
    m_vent = state;
}

// Restart means the standby group's self-test, the state every idle request and supply loss in
// standby return to.
void DeviceModeChart::restart() { enter(StandbyState::SelfTest, DeviceMode::SelfTest, &Activities::selfTest); }
void DeviceModeChart::enterReservedMode() { enter(Top::ReservedMode, DeviceMode::ReservedMode, &Activities::standby); }
void DeviceModeChart::enterService() { enter(Top::Service, DeviceMode::ServiceAndTest, &Activities::service); }
void DeviceModeChart::enterFunctionCheck() { enter(Top::FunctionCheck, DeviceMode::FunctionCheck, &Activities::functionCheck); }
void DeviceModeChart::enterReady() { enter(StandbyState::Ready, DeviceMode::Standby, &Activities::standby); }
void DeviceModeChart::enterVentilating() { enter(VentState::Ventilating, DeviceMode::Ventilating, &Activities::ventilation); }

void DeviceModeChart::enterSupplyLost(Activity activity)
{
    enter(VentState::SupplyLost, DeviceMode::Standby, activity);
    // Each entry to SupplyLost starts its loss time from zero.
    m_lossCounter = 0;
}

void DeviceModeChart::run(const CommandRequests& req, const DeviceModeInputs& in)
{
    // The first run does nothing else. The second enters self-test from NotEntered.
    if (!m_armed) {
        m_armed = true; // the first tick only arms the chart's clock
        return;
    }
    switch (m_top) {
    case Top::NotEntered:
        restart(); // the request chart starts at none
        break;
    case Top::StandbyGroup:
        runStandby(req, in);
        break;
    case Top::FunctionCheck:
        runFunctionCheck(req, in);
        break;
    case Top::ReservedMode:
        runReservedMode(req);
        break;
    case Top::Service:
        runService(req);
        break;
    case Top::Ventilation:
        runVentilation(req, in);
        break;
    }
    // The request chart runs after the mode chart on every armed run, whatever the mode chart did.
    runRequestChart(req, in);
}

void DeviceModeChart::runStandby(const CommandRequests& req, const DeviceModeInputs& in)
{
    // In standby, reserved mode and service are honoured only when idle is not requested in the
    // same event.
    if (!req.idle && req.reservedMode)
        enterReservedMode();
    else if (!req.idle && req.service)
        enterService();
    else
        runStandbyState(in);
}

void DeviceModeChart::runStandbyState(const DeviceModeInputs& in)
{
    const bool supplyOk = in.supplyOk != 0;
    switch (m_standby) {
    case StandbyState::SelfTest:
        // The constant supply of 12000 meets the ready level, so self-test ends when it is done
        // and the supply flag is OK.
        if (in.selfTestDone && kSupplyValue >= kSupplyReadyLevel && supplyOk)
            enter(StandbyState::Calibration, DeviceMode::Calibration, &Activities::calibration);
        break;
    case StandbyState::Calibration:
        if (!supplyOk)
            restart();
        else if (in.calibrationDone)
            enterReady();
        break;
    case StandbyState::Ready:
        // A remembered function-check request takes precedence over ventilation. The request is
        // not cleared here, so a request still set when Ready is reached again, for example after
        // a restart through self-test, is acted on again.
        if (!supplyOk)
            restart();
        else if (m_request == Request::FunctionCheck)
            enterFunctionCheck();
        else if (m_request == Request::Ventilation)
            enterVentilating();
        break;
    }
}

void DeviceModeChart::runFunctionCheck(const CommandRequests& req, const DeviceModeInputs& in)
{
    // The order sets the priority: reserved mode, service, idle or supply loss, stop or done, then
    // ventilate.
    if (req.reservedMode)
        enterReservedMode();
    else if (req.service)
        enterService();
    else if (req.idle || !in.supplyOk)
        restart();
    else if (req.stopFunctionCheck || in.functionCheckDone)
        enterReady();
    else if (req.ventilate)
        enterVentilating();
}

// The modes of commands 11 and 52 ignore their own command while it is still set.
void DeviceModeChart::runReservedMode(const CommandRequests& req)
{
    // A new command of either kind is seen only after the own command has been cleared.
    if (req.reservedMode)
        return;
    if (req.service)
        enterService();
    else if (req.idle)
        restart();
}

void DeviceModeChart::runService(const CommandRequests& req)
{
    if (req.service)
        return;
    if (req.reservedMode)
        enterReservedMode();
    else if (req.idle)
        restart();
}

void DeviceModeChart::runVentilation(const CommandRequests& req, const DeviceModeInputs& in)
{
    // Commands override the ventilation substates in this order. Only without any command does the
    // substate chart run.
    if (req.reservedMode)
        enterReservedMode();
    else if (req.service)
        enterService();
    else if (req.idle)
        restart();
    else if (req.functionCheck)
        enterFunctionCheck();
    else if (req.standby)
        enterReady();
    else
        runVentilationState(in);
}

void DeviceModeChart::runVentilationState(const DeviceModeInputs& in)
{
    const bool supplyOk = in.supplyOk != 0;
    switch (m_vent) {
    case VentState::Ventilating:
        // Supply loss enters SupplyLost with every activity cleared. A breath pause over the limit
        // enters Restart, which re-enters Ventilating on the next run.
        if (!supplyOk)
            enterSupplyLost(nullptr);
        else if (in.timeSinceBreath > kNoBreathLimit)
            enter(VentState::Restart, DeviceMode::Standby, nullptr);
        break;
    case VentState::SupplyLost:
        // While the supply is lost the counter grows up to 90000. When it returns before the
        // limit, ventilation continues directly; at the limit it goes through Resume and
        // recalibration.
        if (!supplyOk || kSupplyValue < kSupplyReadyLevel) {
            if (m_lossCounter < kLossLimit)
                ++m_lossCounter;
        } else if (m_lossCounter > kLossLimit - 1) {
            enter(VentState::Resume, DeviceMode::Ventilating, &Activities::recalibration);
        } else {
            enterVentilating();
        }
        break;
    case VentState::Restart:
        enterVentilating(); // re-enters the ventilation chart from its start
        break;
    case VentState::Resume:
        // A loss during recalibration returns to SupplyLost with the standby activity and a fresh
        // count.
        if (in.recalibrationDone)
            enterVentilating();
        else if (!supplyOk)
            enterSupplyLost(&Activities::standby);
        break;
    }
}

void DeviceModeChart::runRequestChart(const CommandRequests& req, const DeviceModeInputs& in)
{
    // Ventilation takes precedence over function check when none is pending. An idle command
    // clears neither request.
    switch (m_request) {
    case Request::None:
        if (req.ventilate)
            m_request = Request::Ventilation;
        else if (req.functionCheck)
            m_request = Request::FunctionCheck;
        break;
    case Request::Ventilation:
        // A function-check command replaces a pending ventilation request. Reserved mode, service
        // or standby drop it.
        if (req.reservedMode)
            m_request = Request::None;
        else if (req.functionCheck)
            m_request = Request::FunctionCheck;
        else if (req.service || req.standby)
            m_request = Request::None;
        break;
    case Request::FunctionCheck:
        // A pending function check is dropped when stopped or done, or by reserved mode, and
        // replaced by a ventilate command.
        if (req.stopFunctionCheck || in.functionCheckDone || req.reservedMode)
            m_request = Request::None;
        else if (req.ventilate)
            m_request = Request::Ventilation;
        break;
    }
}

} // namespace corvex::model
