#include "service/commands/CmdHelp.h"

#include "core/diagnostics/Diagnostics.h"
#include "service/ServiceInterpreter.h"

namespace {
constexpr int listingWidth = 30; // word and blank, filled up with dots
}

CmdHelp::CmdHelp()
    : ServiceCommand("help", 0, 1, "get help or detailed help")
{
    setReturnDescription(QStringLiteral("#list with all commands or detailed command description"));
}

ServiceCommand::Reply CmdHelp::run()
{
    const ServiceInterpreter* const owner = interpreter();
    if (!owner)
        return reply(DeviceFailed, "%s", "");
    if (commandLine().argumentCount() == 0) {
        QString listing;
        for (const auto& command : owner->commands()) {
            listing += QStringLiteral("\r\n")
                       + (QString::fromLatin1(command->name()) + ' ').leftJustified(listingWidth, '.')
                       + QStringLiteral("[%1-%2] ").arg(command->minArgs()).arg(command->maxArgs())
                       + command->shortHelp();
        }
        send(reply(Accepted, "%s", qUtf8Printable(listing)));
        return done();
    }
    const QString word = commandLine().argument(0);
    const ServiceCommand* const command = owner->findCommand(word.toLatin1().constData());
    if (!command)
        return reply(Failed, "%s unknown command", qUtf8Printable(Diagnostics::printable(word)));
    const QString returnText = command->returnDescription().isEmpty()
                                   ? QStringLiteral("command has no return value")
                                   : QStringLiteral("return value:\r\n") + command->returnDescription();
    send(reply(Accepted, "%s [%d-%d]\r\n%s\r\n%s", command->name(), command->minArgs(), command->maxArgs(),
               qUtf8Printable(command->detailedHelp()), qUtf8Printable(returnText)));
    return done();
}
