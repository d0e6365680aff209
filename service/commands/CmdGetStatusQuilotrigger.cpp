#include "service/commands/CmdGetStatusQuilotrigger.h"

#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

CmdGetStatusQuilotrigger::CmdGetStatusQuilotrigger()
    : ServiceCommand("getstatusquilotrigger", 0, 0, "get status of quilotrigger")
{
    setReturnDescription(QStringLiteral("connected button_pressed #bool bool"));
}

ServiceCommand::Reply CmdGetStatusQuilotrigger::run()
{
    const int status = global::ioManager->status.quiloTriggerStatus;
    const bool connected = status & VentilatorStatus::triggerConnected;
    const bool pressed = status & VentilatorStatus::triggerPressed;
    return reply(Done, "%d %d#%s, %s", connected ? 1 : 0, pressed ? 1 : 0,
                 connected ? "connected" : "not connected", pressed ? "pressed" : "not pressed");
}
