#include "service/commands/CmdSetFactoryDefaults.h"

#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"

namespace {
const BasicsPath serialMainboard("settings/serialMainboard");
}

CmdSetFactoryDefaults::CmdSetFactoryDefaults()
    : ServiceCommand("setfactorydefaults", 0, 0, "reset all settings to their factory defaults")
{
}

ServiceCommand::Reply CmdSetFactoryDefaults::run()
{
    if (!global::settingManager)
        return reply(DeviceFailed, "%s", ""); // only before switch-on is complete
    for (Setting* setting : global::settingManager->allSettings()) {
        if (setting->isPersistent() && setting->getGid() != serialMainboard)
            setting->set(setting->getDefault(PatientPresets::LIVE), PatientPresets::LIVE);
    }
    return done();
}
