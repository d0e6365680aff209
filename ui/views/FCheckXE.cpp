/*
 * Follows the controller's function check as a state machine. start() sends the start command and
 * arms the one-shot start timer, and processFSM reads each device-mode or error report. finish()
 * records the final state, stops the timer and emits end.
 */
#include "ui/views/FCheckXE.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"

FCheckXE::FCheckXE(IoManager& io)
    : io(io)
{
    CRVX_CALL(Diagnostics::Error, connect(&io, &IoManager::event_devicemodeChanged, this, &FCheckXE::processFSM));
    CRVX_CALL(Diagnostics::Error, connect(&io, &IoManager::event_errorChanged, this, &FCheckXE::processFSM));
    timer.setSingleShot(true);
    timer.setInterval(startTimeout);
    CRVX_CALL(Diagnostics::Error, connect(&timer, &QTimer::timeout, this, &FCheckXE::timeout));
}

FCheckXE::~FCheckXE()
{
    io.sendXECommand(XE::StopFunctionCheck);
}

void FCheckXE::start()
{
    if (state != State::Idle) {
        CRVX_LOG(Diagnostics::Warning, "state is not idle");
        state = State::Aborted;
        return;
    }
    io.sendXECommand(XE::StartFunctionCheck);
    state = State::Starting;
    timer.start();
    errors = 0;
}

void FCheckXE::processFSM(const VentilatorStatus& s)
{
    // While Starting, only the switch into FunctionCheck counts; until then reports are ignored
    // and the timer may abort the check.
    if (state == State::Starting) {
        if (s.deviceMode == XE::FunctionCheck) {
            state = State::Running;
            timer.stop();
        }
        return;
    }
    if (state != State::Running)
        return;
    // Bits are OR-ed over all reports, so an error reported once stays in the result.
    errors |= s.errors;
    if (s.deviceMode == XE::FunctionCheck)
        return;
    // Leaving FunctionCheck for Standby means done; any other mode aborts, and the controller is
    // told to stop.
    if (s.deviceMode == XE::Standby) {
        CRVX_LOG(Diagnostics::Info, "function check done, errors = 0x%016llx",
                 static_cast<unsigned long long>(errors));
        finish(State::Done);
        return;
    }
    CRVX_LOG(Diagnostics::Info, "function check aborted, errors = 0x%016llx, devicemode = %d",
             static_cast<unsigned long long>(errors), int(s.deviceMode));
    state = State::Aborted;
    io.sendXECommand(XE::StopFunctionCheck);
    finish(State::Aborted);
}

void FCheckXE::timeout()
{
    // The start timer is stopped on entering Running, so a timeout outside Starting is only
    // logged.
    if (state != State::Starting) {
        CRVX_LOG(Diagnostics::Warning, "unexpected timeout, state=%d", int(state));
        return;
    }
    finish(State::Aborted);
}

void FCheckXE::finish(State final)
{
    state = final;
    timer.stop();
    emit end();
}
