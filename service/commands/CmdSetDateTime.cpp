/*
 * Sets the clock from one argument in the yyyyMMddhhmmss form. A wrong length fails before
 * parsing, an invalid date fails after it, and a clock write that the I/O manager refuses is
 * reported as a device failure.
 */
#include "service/commands/CmdSetDateTime.h"

#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

#include <QDateTime>

namespace {
const QString dateTimeFormat = QStringLiteral("yyyyMMddhhmmss");
}

CmdSetDateTime::CmdSetDateTime()
    : ServiceCommand("setdatetime", 1, 1, "set system and rtc date and time, format is yyyyMMddhhmmss")
{
}

ServiceCommand::Reply CmdSetDateTime::run()
{
    const QString text = commandLine().argument(0);
    if (text.size() != dateTimeFormat.size())
        return reply(Failed, "date or time has wrong length");
    const QDateTime time = QDateTime::fromString(text, dateTimeFormat);
    if (!time.isValid())
        return reply(Failed, "failed to parse date or time, expected format is yyyyMMddhhmmss");
    // The parsed local time is handed over as seconds since the epoch.
    if (!global::ioManager->setRtcTime(time.toSecsSinceEpoch()))
        return reply(DeviceFailed, "failed to set date and time");
    return done();
}
