/*
 * Turns a service line into one command run and its replies. start records the interpreter, the
 * connection and the line, rejects a wrong argument count, and then calls _run, which a subclass
 * may wrap. Replies become wire lines in Reply::toLine. send holds back output that the client
 * does not read, and it tells the interpreter when bytes stay pending so that its stall watch
 * starts. A final reply that comes later goes through commandDone to the owner, and only while
 * this command is still the active one.
 */
#include "service/ServiceCommand.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/settings/SettingManager.h"
#include "service/ServiceInterpreter.h"

#include <QIODevice>

#include <cstdarg>

namespace {

const char* prefixOf(int code)
{
    // The prefixes are indexed by Code, so Failed and WrongArguments share "!:". A code outside
    // the table gets no prefix.
    static constexpr const char* prefixes[] = {"a:", "A:", "c:", "!:", "!:", "?:", "e:"};
    return code >= 0 && code < int(std::size(prefixes)) ? prefixes[code] : "";
}

} // namespace

QByteArray ServiceCommand::Reply::toLine() const
{
    // For example, Done with echo "get x" and text "#ok" gives "a:get x:#ok\r\n", while an Output
    // line "12.5" gives "c::12.5\r\n".
    QString line = ':' + text + QStringLiteral("\r\n");
    if (code != Output)
        line.prepend(echo);
    return prefixOf(code) + line.toLatin1();
}

ServiceCommand::ServiceCommand(const char* name, int minArgs, int maxArgs, const char* shortHelp)
    : commandName(name)
    , shortHelpText(shortHelp)
    , minArguments(minArgs)
    , maxArguments(maxArgs)
{
}

QString ServiceCommand::detailedHelp() const
{
    return detailedHelpText.isEmpty() ? shortHelp() : detailedHelpText;
}

ServiceCommand::Reply ServiceCommand::start(ServiceInterpreter* interpreter, QIODevice* replyTo,
                                            const ServiceCommandLine& commandLine)
{
    device = replyTo;
    line = commandLine;
    owner = interpreter;
    const int count = line.argumentCount();
    // For example, with min 1 and max 2, a line with 3 arguments gets WrongArguments and run is
    // never called.
    if (count < minArguments || count > maxArguments) {
        return reply(WrongArguments, "#wrong number of arguments min: %d max: %d", minArguments,
                     maxArguments);
    }
    // This goes through the private hook, so a DelayedServiceCommand can set up its source once
    // run has accepted.
    return _run();
}

void ServiceCommand::write(QIODevice* device, const Reply& reply)
{
    if (device && device->isWritable())
        device->write(reply.toLine());
}

void ServiceCommand::send(const Reply& reply) const
{
    // Past the limit the whole reply is dropped, not cut short, and the interpreter is asked to
    // end the command.
    if (device && device->bytesToWrite() > maxPendingOutput) {
        if (owner)
            owner->outputOverflow(this);
        return;
    }
    write(device, reply);
    // Bytes still queued after the write start the interpreter's watch on whether the client reads
    // them.
    if (device && owner && device->bytesToWrite() > 0)
        owner->outputPending(this);
}

void ServiceCommand::commandDone(const Reply& reply)
{
    if (!owner) {
        Diagnostics::callReturned(Diagnostics::Warning, Q_FUNC_INFO, __LINE__, "no known ServiceInterpreter!", 1);
        return;
    }
    // A command let go because its connection closed has nobody left to answer.
    if (owner->activeCommand() != this)
        return;
    owner->commandDone(reply);
}

ServiceCommand::Reply ServiceCommand::reply(int code, const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    // The format and its arguments are checked printf-style by the attribute in the declaration.
    const QString text = QString::vasprintf(format, args);
    va_end(args);
    return Reply{code, line.echo(), text};
}

std::optional<ServiceCommand::Reply> ServiceCommand::settingsNotSaved() const
{
    QString reason;
    // Nothing to reply when the save succeeded; otherwise the reason goes into a DeviceFailed
    // reply.
    if (global::settingManager->trySaveBinary(&reason))
        return std::nullopt;
    return reply(DeviceFailed, "#not saved: %s", qUtf8Printable(reason));
}
