/*
 * Answers getallconfig with the signed settings XML, sent as one Output reply per non-empty line
 * and followed by done.
 */
#include "service/commands/CmdGetAllConfig.h"

#include "core/diagnostics/Global.h"
#include "core/settings/Md5Xml.h"
#include "core/settings/SettingManager.h"

CmdGetAllConfig::CmdGetAllConfig()
    : ServiceCommand("getallconfig", 0, 0, "get all config variables")
{
    setDetailedHelp(QStringLiteral("Get all persistent config variables as xml."));
    setReturnDescription(QStringLiteral("#xml document"));
}

ServiceCommand::Reply CmdGetAllConfig::run()
{
    if (!global::settingManager)
        return reply(DeviceFailed, "%s", ""); // only before switch-on is complete
    QByteArray text = Md5Xml::sign(global::settingManager->getXML(false));
    // Everything from the first NUL byte on is cut off, since each line goes out through a "%s"
    // format.
    const int nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    // Empty parts, such as the one after a final newline, are skipped.
    for (const QByteArray& part : text.split('\n')) {
        // Latin-1 both ways, so the client gets the signed bytes unchanged.
        if (!part.isEmpty())
            send(reply(Output, "%s", QString::fromLatin1(part).toUtf8().constData()));
    }
    return done();
}
