/*
 * Switches the alarm LED and buzzer through the monitoring processor in a single I/O manager call.
 * Any nonzero integer counts as on, so "setalarmmsp 3" switches both on.
 */
#include "service/commands/CmdSetAlarmMsp.h"

#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

CmdSetAlarmMsp::CmdSetAlarmMsp()
    : ServiceCommand("setalarmmsp", 1, 1, "switch alarm-led and -buzzer on or off via MSP")
{
    setDetailedHelp(QStringLiteral("Switch alarm-led and -buzzer on or off via msp.\r\nFirst argument: 1 for on, 0 for off"));
}

ServiceCommand::Reply CmdSetAlarmMsp::run()
{
    if (!commandLine().isIntArgument(0))
        return reply(Failed, "#failed to parse argument");
    const bool on = commandLine().argumentAsInt(0) != 0;
    global::ioManager->setMspAlarm(on);
    return reply(Done, "#alarm-led and -buzzer have been switched %s", on ? "on" : "off");
}
