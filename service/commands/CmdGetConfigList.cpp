#include "service/commands/CmdGetConfigList.h"

#include "service/commands/ConfigVariable.h"

CmdGetConfigList::CmdGetConfigList()
    : ServiceCommand("getconfiglist", 0, 0, "get list with all config variables")
{
    setReturnDescription(QStringLiteral("list with all configuration variables"));
}

QString CmdGetConfigList::detailedHelp() const
{
    return QStringLiteral("Get list with all config variables:\r\n") + ConfigVariable::list();
}

ServiceCommand::Reply CmdGetConfigList::run()
{
    return reply(Done, "%s", qUtf8Printable(ConfigVariable::list()));
}
