#include "service/commands/CmdSetConfig.h"

#include "core/diagnostics/Global.h"
#include "core/settings/SValueStep.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingLimits.h"
#include "core/settings/SettingManager.h"
#include "core/settings/VentilationSettings.h"
#include "service/commands/ConfigVariable.h"

namespace {

// A stepped setting takes only values that its own stepping reaches: the limits and the step grid.
// Values between the steps break the settings that are computed from it.
bool onGrid(const Setting& setting, int v)
{
    if (!dynamic_cast<const SValueStep*>(&setting.getDomain()))
        return true;
    return v == setting.getDomain().getMin() || v == setting.getDomain().getMax()
           || setting.stepUp(setting.stepDown(v)) == v || setting.stepDown(setting.stepUp(v)) == v;
}

} // namespace

CmdSetConfig::CmdSetConfig()
    : ServiceCommand("setconfig", 2, 2, "set value of config variable")
{
    setDetailedHelp(QStringLiteral("Set value of config variable. First argument is the name of the config variable, "
                                   "second the new value.The new value can be an integer, a symbolic value or "
                                   "'default' for default value."));
}

ServiceCommand::Reply CmdSetConfig::run()
{
    const ServiceCommandLine& line = commandLine();
    Setting* const setting = ConfigVariable::find(line.argument(0));
    if (!setting)
        return reply(Failed, "#invalid config variable");
    const QString word = line.argument(1);
    const BasicsPath named = setting->getGid().join(BasicsPath(word));
    // Numbers and the default are held to the limits that the other settings set, as the encoders
    // hold them; the named values belong to settings that no other setting limits, the mode choices
    // aside, which only the mode limits. The value a setting holds is always taken: setting it changes
    // nothing, whatever the others came to hold meanwhile (a setting that the live mode hides is held
    // to them when a mode shows it).
    const int held = setting->get(PatientPresets::LIVE);
    int v = held;
    if (line.isIntArgument(1)) {
        v = line.argumentAsInt(1);
        if (v != held && (!setting->isValid(v) || !onGrid(*setting, v) || !SettingLimits::isWithinLimits(*setting, v)))
            return reply(Failed, "#value out of range");
    } else if (word.size() < BasicsPath::SIZE / 2 && setting->getDomain().hasPath(named)) {
        v = setting->valueOfPath(named).value_or(held);
    } else if (word == QLatin1String("default")) {
        v = setting->getDefault(PatientPresets::LIVE);
        if (v != held && !SettingLimits::isWithinLimits(*setting, v))
            return reply(Failed, "#value out of range");
    } else {
        return reply(Failed, "#value invalid");
    }
    // A mode choice sets the mode it names, as the soft menu's does, also the value it holds already
    // (which changes nothing, so only this call follows it); a mode or choice is taken where the panel
    // offers it.
    VentilationSettings& rules = global::settingManager->ventilation();
    if (v != held && !rules.offersValue(*setting, v))
        return reply(Failed, "#value out of range");
    setting->set(v, PatientPresets::LIVE);
    rules.followChoice(*setting);
    if (const std::optional<Reply> failed = settingsNotSaved())
        return *failed;
    return reply(Done, "#%d %s", setting->get(PatientPresets::LIVE), qUtf8Printable(ConfigVariable::valueName(*setting)));
}
