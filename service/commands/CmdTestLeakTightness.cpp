/*
 * Checks a pressure against the tightnessPressure setting, starts the tightness test with it and
 * answers Accepted. The test's done signal later ends the command with the pressure drop, start
 * and end pressures, or with the test's message. An abort stops the test as well.
 */
#include "service/commands/CmdTestLeakTightness.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"

CmdTestLeakTightness::CmdTestLeakTightness()
    : DelayedServiceCommand("testleaktightness", 1, 1, "start leak tightness test with given pressure [Pa]", true)
{
    setReturnDescription(QStringLiteral("pressureDifference startPressure endPressure#int[Pa] int[Pa] int[Pa]"));
    CRVX_CALL(Diagnostics::Error, connect(&test, &TightnessTest::done, this, &CmdTestLeakTightness::done));
}

ServiceCommand::Reply CmdTestLeakTightness::run()
{
    const int pressure = commandLine().argumentAsInt(0);
    const Setting* const setting = global::settingManager->getSetting(PATH::settings_tightnessPressure);
    if (!setting->isValid(pressure)) {
        return reply(Failed, "#invalid pressure %d, pressure must be in range (%d,%d)", pressure,
                     setting->getMinValue(), setting->getMaxValue());
    }
    // The range is checked before the busy state, so a bad pressure fails as Failed even while a
    // test runs.
    if (test.isRunning())
        return reply(DeviceFailed, "#test is busy");
    test.start(pressure);
    return reply(Accepted, "#test startet");
}

bool CmdTestLeakTightness::abort()
{
    // The test is stopped only while the command runs; the base class then performs the usual
    // abort.
    if (isRunning())
        test.abort();
    return DelayedServiceCommand::abort();
}

void CmdTestLeakTightness::done(bool ok, const XE::QuiloCVX_TestLeakTightness_bus_external result)
{
    if (!isRunning())
        return; // its connection closed while the controller tested
    if (ok) {
        // The three values are cast to int. A drop of 150 from 5000 to 4850, for example, is sent
        // as '150 5000 4850'.
        commandDone(reply(Done, "%d %d %d#P_drop [Pa] P_start [Pa] P_end [Pa]", int(result.pressureDrop),
                          int(result.startPressure), int(result.endPressure)));
    } else {
        commandDone(reply(DeviceFailed, "#%s", qUtf8Printable(test.message())));
    }
}
