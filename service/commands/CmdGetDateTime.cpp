#include "service/commands/CmdGetDateTime.h"

#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

#include <ctime>

CmdGetDateTime::CmdGetDateTime()
    : ServiceCommand("getdatetime", 0, 0, "return date and time from rtc and status if it is valid")
{
    setReturnDescription(QStringLiteral(" date-time valid #text[yyyyMMddhhmmss] bool"));
}

ServiceCommand::Reply CmdGetDateTime::run()
{
    struct tm time = {};
    const bool valid = global::ioManager->getRtcTime(time);
    return reply(Done, "%04d%02d%02d%02d%02d%02d %d#yyyyMMddhhmmss %s", time.tm_year + 1900, time.tm_mon + 1,
                 time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec, valid ? 1 : 0,
                 valid ? "date and time in rtc is valid" : "date and time in rtc is NOT valid");
}
