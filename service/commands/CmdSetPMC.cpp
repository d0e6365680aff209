/*
 * Parses a mixing-chamber pressure and scales it by ten. It checks the result against the range of
 * the pmc setting and hands it to the controller. It then waits, through RegulatorCommand, for the
 * regulator to report stable.
 */
#include "service/commands/CmdSetPMC.h"

#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"
#include "service/procedures/ServiceSetpoints.h"

#include <limits>

CmdSetPMC::CmdSetPMC()
    : RegulatorCommand("setpmc", 1, 1, "set mixing chamber pressure", &PressureUtils::pmcStable,
                       "#mixing chamber pressure is now stable", "#mixing chamber pressure did not stabilise within %d ms")
{
    setDetailedHelp(QStringLiteral("Activate mixing chamber pressure regulator. The pressure must be given in Pa. "
                                   "The command waits for stabilisation an will report an error when the pressure "
                                   "does not stabilise."));
}

ServiceCommand::Reply CmdSetPMC::run()
{
    if (!commandLine().isIntArgument(0))
        return reply(Failed, "#failed to parse pressure");
    // Ten times the argument, as the device always did, although the help speaks of Pa.
    const qint64 wide = qint64(commandLine().argumentAsInt(0)) * 10;
    // The product is formed in 64 bits, so an argument near the int limits cannot overflow. For
    // example, 300000000 gives 3000000000, which does not fit, so it is rejected with the wide
    // value in the message.
    const bool fits = wide >= std::numeric_limits<int>::min() && wide <= std::numeric_limits<int>::max();
    const int raw = fits ? int(wide) : 0;
    const Setting* const setting = global::settingManager->getSetting(PATH::settings_pmc);
    if (!fits || !setting->isValid(raw)) {
        return reply(Failed, "#invalid mixing chamber pressure %lld, pressure must be in range (%d,%d)", wide,
                     setting->getMinValue(), setting->getMaxValue());
    }
    ServiceSetpoints::setPMC(raw);
    // A set point of 0 ends the command at once. Any other set point waits for the stable signal
    // or for the time-out.
    return waitForStabilisation(raw);
}
