/*
 * Starts the fixed bleed-time ventilation for any non-zero argument and otherwise stops it with a
 * ServiceIdle command. The result is read later as the DROPTIME sensor.
 */
#include "service/commands/CmdTestBleedTime.h"

#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"
#include "service/procedures/ServiceSetpoints.h"

CmdTestBleedTime::CmdTestBleedTime()
    : ServiceCommand("testbleedtime", 1, 1, "start or stop bleed time test of mixing chamber")
{
    setDetailedHelp(QStringLiteral("Start or stop bleed time test of mixing chamber.\r\nA defined Ventilation will be "
                                   "started.\r\nThe bleed time can be read with command 'getsensor DROPTIME'"));
}

ServiceCommand::Reply CmdTestBleedTime::run()
{
    // The ventilation and its settings stay in force until stopped.
    if (commandLine().argumentAsInt(0) != 0) {
        ServiceSetpoints::startBleedTestVentilation();
        return reply(Done, "#test started, result can be read from sensor 'DROPTIME'.");
    }
    // An unparsable argument reads as 0 and so stops the test.
    global::ioManager->sendXECommand(XE::ServiceIdle);
    return reply(Done, "#test stopped");
}
