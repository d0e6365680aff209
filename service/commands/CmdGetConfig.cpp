#include "service/commands/CmdGetConfig.h"

#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"
#include "core/settings/Setting.h"
#include "service/commands/ConfigVariable.h"

CmdGetConfig::CmdGetConfig()
    : ServiceCommand("getconfig", 1, 1, "get value of config variable")
{
    setReturnDescription(QStringLiteral("value #int"));
}

ServiceCommand::Reply CmdGetConfig::run()
{
    const QString name = commandLine().argument(0);
    if (name == QLatin1String("deviceId"))
        return reply(Done, "%08x", unsigned(global::ioManager->versionInfo.deviceNumber));
    const Setting* const setting = ConfigVariable::find(name);
    if (!setting)
        return reply(Failed, "#invalid config variable");
    return reply(Done, "%d#[%s] %s", setting->get(PatientPresets::LIVE), qUtf8Printable(setting->getUnit().qstring()),
                 qUtf8Printable(ConfigVariable::valueName(*setting)));
}
