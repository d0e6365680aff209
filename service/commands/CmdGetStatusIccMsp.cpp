#include "service/commands/CmdGetStatusIccMsp.h"

#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

CmdGetStatusIccMsp::CmdGetStatusIccMsp()
    : ServiceCommand("getstatusiccmsp", 0, 0, "return if the icc between epc and msp has been tested ok")
{
    setReturnDescription(QStringLiteral("icc_status #bool"));
}

ServiceCommand::Reply CmdGetStatusIccMsp::run()
{
    const bool ok = global::ioManager->isIccMspOk();
    return reply(Done, "%d#%s", ok ? 1 : 0, ok ? "icc tested and ok" : "icc is broken");
}
