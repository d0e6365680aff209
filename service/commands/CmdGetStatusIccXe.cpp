#include "service/commands/CmdGetStatusIccXe.h"

#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

CmdGetStatusIccXe::CmdGetStatusIccXe()
    : ServiceCommand("getstatusiccxe", 0, 0, "return if the icc between epc and xe has been tested ok")
{
    setReturnDescription(QStringLiteral("icc_status #bool"));
}

ServiceCommand::Reply CmdGetStatusIccXe::run()
{
    const bool ok = global::ioManager->isIccXeOk();
    return reply(Done, "%d#%s", ok ? 1 : 0, ok ? "icc tested and ok" : "icc is broken");
}
