#include "service/commands/CmdGetStatusSDCard.h"

#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

CmdGetStatusSDCard::CmdGetStatusSDCard()
    : ServiceCommand("getstatussdcard", 0, 0,
                     "return status of sdcard (inserted and accessible / not inserted or not detected)")
{
    setReturnDescription(QStringLiteral("detection_status #bool"));
}

ServiceCommand::Reply CmdGetStatusSDCard::run()
{
    if (global::ioManager->isMmcPresent())
        return reply(Done, "1#sdcard is inserted and accessible");
    return reply(Done, "0#sdcard is not inserted or not accessible");
}
