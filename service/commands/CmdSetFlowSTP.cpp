/*
 * Sets a constant flow at standard conditions. The integer in l/min must be valid for the flow
 * setting, then goes to the service set points, and the command ends at once without waiting for
 * the flow to settle.
 */
#include "service/commands/CmdSetFlowSTP.h"

#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"
#include "service/procedures/ServiceSetpoints.h"

CmdSetFlowSTP::CmdSetFlowSTP()
    : ServiceCommand("setflowstp", 1, 1, "set flow to given stp value [l/min]")
{
}

ServiceCommand::Reply CmdSetFlowSTP::run()
{
    if (!commandLine().isIntArgument(0))
        return reply(Failed, "#failed to parse pressure");
    const int flow = commandLine().argumentAsInt(0);
    const Setting* const setting = global::settingManager->getSetting(PATH::settings_flowSTP);
    // Only isValid decides; the setting's minimum and maximum appear in the message alone.
    if (!setting->isValid(flow)) {
        return reply(Failed, "#invalid flow %d, flow must be in range (%d,%d)", flow, setting->getMinValue(),
                     setting->getMaxValue());
    }
    ServiceSetpoints::setFlowSTP(flow);
    return reply(Done, "# %d l/min", flow);
}
