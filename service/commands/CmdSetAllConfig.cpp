#include "service/commands/CmdSetAllConfig.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/TcpConnections.h"
#include "core/settings/Md5Xml.h"
#include "core/settings/SettingManager.h"
#include "service/ServiceInterpreter.h"

#include <QDomDocument>

CmdSetAllConfig::CmdSetAllConfig()
    : ServiceCommand("setallconfig", 0, 0, "set all config variables")
{
    setDetailedHelp(QStringLiteral("Set all persistent config variables from xml.\r\n"
                                   "The xml description can be send line by line.Sending an empty line terminates "
                                   "the reading."));
    setReturnDescription(QStringLiteral("#copy of every received line"));
    deadline.setSingleShot(true);
    deadline.setInterval(defaultReceiveTimeout);
    connect(&deadline, &QTimer::timeout, this, &CmdSetAllConfig::timedOut);
}

ServiceCommand::Reply CmdSetAllConfig::run()
{
    buffer.clear();
    overflowed = false;
    deadline.start();
    return reply(Accepted, "#ready to receive lines, end with empty line");
}

bool CmdSetAllConfig::processInput()
{
    QIODevice* const device = replyDevice();
    if (!device)
        return false;
    while (device->canReadLine()) {
        if (takeLine(device->readLine()))
            return true;
    }
    // A client that has ended its input has sent the whole document, with or without the empty line:
    // it is judged as it stands (the digest refuses a cut one), and the line is free again at once
    // instead of after the deadline.
    if (TcpConnections::inputEnded(*device)) {
        if (device->bytesAvailable() == 0 || !takeLine(device->readAll()))
            finish();
        return true;
    }
    // What is left is an unfinished line; once it is longer than a line may be, the document is
    // broken. It is taken here, also after complete lines of the same chunk, so the interpreter never
    // sees it (and never starts dropping the next command line).
    if (device->bytesAvailable() <= ServiceInterpreter::maxLineLength + 1) // a CR may wait for its LF
        return false;
    device->read(device->bytesAvailable());
    overflowed = true;
    return true;
}

bool CmdSetAllConfig::takeLine(QByteArray line)
{
    const int nul = line.indexOf('\0');
    if (nul >= 0)
        line.truncate(nul);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty()) {
        finish();
        return true;
    }
    if (overflowed)
        return false;
    if (buffer.size() + line.size() + 1 > maxDocumentSize || line.size() > ServiceInterpreter::maxLineLength) {
        overflowed = true;
        return false;
    }
    // The document keeps its bytes; only the echo shows control characters escaped.
    send(reply(Output, "%s", qUtf8Printable(Diagnostics::printable(QString::fromLatin1(line)))));
    buffer += line + '\n';
    return false;
}

bool CmdSetAllConfig::abort()
{
    release();
    return true;
}

void CmdSetAllConfig::release()
{
    deadline.stop();
    buffer.clear();
}

void CmdSetAllConfig::timedOut()
{
    buffer.clear();
    commandDone(reply(Failed, "#timed out receiving the document, nothing applied"));
}

void CmdSetAllConfig::finish()
{
    deadline.stop();
    // The signed text ends with its line end, so the digest is checked over the document as it was sent.
    QDomDocument document;
    // A document that would be applied only in part is refused whole.
    const bool verified = !overflowed && global::settingManager && Md5Xml::verify(buffer, document);
    buffer.clear();
    const SettingManager::ImportResult result = verified ? global::settingManager->importXML(document, false)
                                                         : SettingManager::ImportResult::Refused;
    if (result == SettingManager::ImportResult::Refused) {
        commandDone(reply(Failed, overflowed ? "#received configuration is too long"
                                             : "#received configuration is inconsistent"));
        return;
    }
    if (result == SettingManager::ImportResult::Contradicting) {
        commandDone(reply(Failed, "#value out of range"));
        return;
    }
    commandDone(settingsNotSaved().value_or(done()));
}
