#include "service/commands/CmdGetUptime.h"

#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

CmdGetUptime::CmdGetUptime()
    : ServiceCommand("getuptime", 0, 0, "get current uptime in seconds")
{
    setReturnDescription(QStringLiteral("uptime #int"));
}

ServiceCommand::Reply CmdGetUptime::run()
{
    return reply(Done, "%lld#[s]", static_cast<long long>(global::ioManager->uptimeMs() / 1000));
}
