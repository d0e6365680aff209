#include "service/commands/CmdSetFactoryDefaults.h"

#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/settings/VentilationSettings.h"
#include "resources/Path.h"

CmdSetFactoryDefaults::CmdSetFactoryDefaults()
    : ServiceCommand("setfactorydefaults", 0, 0, "reset all settings to their factory defaults")
{
}

ServiceCommand::Reply CmdSetFactoryDefaults::run()
{
    if (!global::settingManager)
        return reply(DeviceFailed, "%s", ""); // only before switch-on is complete
    setDefaults();
    // Written at once, as setconfig writes: a switch-on after lost power keeps the defaults.
    return settingsNotSaved().value_or(done());
}

void CmdSetFactoryDefaults::setDefaults()
{
    // A ventilated patient ends first, its values kept as the last patient's; the defaults are one
    // configuration, not a mode change after a group change.
    VentilationSettings& rules = global::settingManager->ventilation();
    rules.endPatientForService();
    const VentilationSettings::Batch batch(rules, VentilationSettings::Batch::Kind::Configuration);
    for (Setting* setting : global::settingManager->allSettings()) {
        if (setting->isPersistent() && setting->getGid() != PATH::settings_serialMainboard)
            setting->set(setting->getDefault(PatientPresets::LIVE), PatientPresets::LIVE);
    }
}
