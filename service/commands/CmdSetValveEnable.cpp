/*
 * Writes one of nine named prop-valve enable states into the live valveEnable setting and then
 * tells the controller to apply it. The detailed help lists every state with its number, built
 * from the same table.
 */
#include "service/commands/CmdSetValveEnable.h"

#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"

namespace {

// For the states 1 to 8 the digits are the bits of the state less one.
constexpr const char* stateNames[] = {"Off",           "MSP0_XE0_PWM0", "MSP0_XE0_PWM1", "MSP0_XE1_PWM0", "MSP0_XE1_PWM1",
                                      "MSP1_XE0_PWM0", "MSP1_XE0_PWM1", "MSP1_XE1_PWM0", "MSP1_XE1_PWM1"};
// There are nine names, so the valid states are 0 to 8; both run and helpText are bounded by this
// count.
constexpr int stateCount = int(sizeof stateNames / sizeof stateNames[0]);

QString helpText()
{
    QString text = QStringLiteral("Set propvalvee enable signals 'enable_xe' 'enable_msp' 'pwm'.\r\nAllowed values are:");
    for (int state = 0; state < stateCount; ++state)
        text += QStringLiteral("\r\n %1: %2").arg(state).arg(QLatin1String(stateNames[state]));
    return text;
}

} // namespace

CmdSetValveEnable::CmdSetValveEnable()
    : ServiceCommand("setvalveenable", 1, 1, "set propvalvee enable signals 'enable_xe' 'enable_msp' 'pwm'")
{
    setDetailedHelp(helpText());
}

ServiceCommand::Reply CmdSetValveEnable::run()
{
    if (!commandLine().isIntArgument(0))
        return reply(Failed, "#failed to parse argument");
    const int state = commandLine().argumentAsInt(0);
    // This check against the table keeps stateNames[state] below always in bounds.
    if (state < 0 || state >= stateCount)
        return reply(Failed, "#value out of range");
    global::settingManager->getSetting(PATH::settings_valveEnable)->set(state, PatientPresets::LIVE);
    global::ioManager->sendXECommand(XE::SetValveEnable);
    // State 5, for example, is stored and then reported as 'MSP1_XE0_PWM0'.
    return reply(Done, "#new state is '%s'", stateNames[state]);
}
