/*
 * Keeps a command running after run() has accepted it, and pairs setUp with tearDown through the
 * running flag. _run calls setUp only for an Accepted reply. Each way out (abort, release, the
 * final commandDone) goes through stop, which tears down only while the command runs, so the ways
 * out may meet in any order without a second tearDown.
 */
#include "service/DelayedServiceCommand.h"

#include "core/diagnostics/Diagnostics.h"

DelayedServiceCommand::DelayedServiceCommand(const char* name, int minArgs, int maxArgs,
                                             const char* shortHelp, bool abortable)
    : ServiceCommand(name, minArgs, maxArgs, shortHelp)
    , abortable(abortable)
{
}

bool DelayedServiceCommand::abort()
{
    // The interpreter answers a false here with "#cannot abort command", and the command keeps
    // running.
    if (!abortable)
        return false;
    stop();
    return true;
}

void DelayedServiceCommand::release()
{
    stop();
}

void DelayedServiceCommand::commandDone(const Reply& reply)
{
    CRVX_ASSERT(Diagnostics::Error, running);
    // The data source is disconnected before the interpreter writes the final reply and frees its
    // slot for the next command.
    stop();
    ServiceCommand::commandDone(reply);
}

ServiceCommand::Reply DelayedServiceCommand::_run()
{
    CRVX_ASSERT(Diagnostics::Error, !running);
    const Reply result = run();
    // A Done or error reply never sets up, so there is nothing to tear down.
    if (result.code == Accepted) {
        setUp();
        running = true;
    }
    return result;
}

void DelayedServiceCommand::stop()
{
    // This guard makes a repeated stop harmless, for example a release after commandDone.
    if (!running)
        return;
    tearDown();
    running = false;
}
