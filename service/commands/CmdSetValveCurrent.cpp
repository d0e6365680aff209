/*
 * Sets a fixed prop-valve current in mA after checking it against the range of the iValve setting,
 * and answers with the applied value.
 */
#include "service/commands/CmdSetValveCurrent.h"

#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"
#include "service/procedures/ServiceSetpoints.h"

CmdSetValveCurrent::CmdSetValveCurrent()
    : ServiceCommand("setvalvecurrent", 1, 1, "set valve current in mA")
{
}

ServiceCommand::Reply CmdSetValveCurrent::run()
{
    const int current = commandLine().argumentAsInt(0); // unreadable reads as 0: valve off
    const Setting* const setting = global::settingManager->getSetting(PATH::settings_iValve);
    if (!setting->isValid(current)) {
        return reply(Failed, "#invalid valve current %d, current must be in range (%d,%d)", current,
                     setting->getMinValue(), setting->getMaxValue());
    }
    // No wait follows: the command ends Done as soon as the set point is handed over.
    ServiceSetpoints::setValveCurrent(current);
    return reply(Done, "#%d mA", current);
}
