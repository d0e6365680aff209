/*
 * Switches the trigger accessory's LED by writing 1 or 0 to its live setting, not through the I/O
 * manager. Any nonzero argument counts as on, so 2 writes 1.
 */
#include "service/commands/CmdSetLedQuilotrigger.h"

#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"

CmdSetLedQuilotrigger::CmdSetLedQuilotrigger()
    : ServiceCommand("setledquilotrigger", 1, 1, "switch quilotrigger led on or off")
{
}

ServiceCommand::Reply CmdSetLedQuilotrigger::run()
{
    if (!commandLine().isIntArgument(0))
        return reply(Failed, "#failed to parse argument");
    const bool on = commandLine().argumentAsInt(0) != 0;
    global::settingManager->getSetting(PATH::settings_quiloTriggerLed)->set(on ? 1 : 0, PatientPresets::LIVE);
    return reply(Done, "#quilotrigger led has been switched %s", on ? "on" : "off");
}
