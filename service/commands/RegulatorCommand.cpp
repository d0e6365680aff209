/*
 * Waits for a regulator to settle. setUp connects the chosen PressureUtils stable signal and
 * starts a single-shot timer of stabilisationTimeout. Whichever of stable or timeout fires first
 * ends the command, and tearDown then stops the timer and cuts the connection.
 */
#include "service/commands/RegulatorCommand.h"

#include "core/diagnostics/Diagnostics.h"

RegulatorCommand::RegulatorCommand(const char* name, int minArgs, int maxArgs, const char* shortHelp,
                                   StableSignal stable, const char* stableText, const char* timeoutFormat)
    : DelayedServiceCommand(name, minArgs, maxArgs, shortHelp, false)
    , stableSignal(stable)
    , stableText(stableText)
    , timeoutFormat(timeoutFormat)
{
    timer.setSingleShot(true);
    timer.setInterval(stabilisationTimeout);
    CRVX_CALL(Diagnostics::Error, connect(&timer, &QTimer::timeout, this, &RegulatorCommand::timeout));
}

ServiceCommand::Reply RegulatorCommand::waitForStabilisation(int setpoint) const
{
    // A set point of 0 switches the regulator off, so nothing is awaited.
    return setpoint != 0 ? reply(Accepted, "#waiting for stabilisation") : done();
}

void RegulatorCommand::setUp()
{
    CRVX_CALL(Diagnostics::Error, connect(&utils, stableSignal, this, &RegulatorCommand::stable));
    timer.start();
}

void RegulatorCommand::tearDown()
{
    timer.stop();
    utils.disconnect(this);
}

void RegulatorCommand::stable()
{
    commandDone(reply(Done, "%s", stableText));
}

void RegulatorCommand::timeout()
{
    // The %d of timeoutFormat receives the timer interval, 15000.
    commandDone(reply(DeviceFailed, timeoutFormat, timer.interval()));
}
