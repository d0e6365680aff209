/*
 * Switches the device's root screen into service mode, and answers DeviceFailed while the I/O
 * manager has no root widget.
 */
#include "service/commands/CmdSetServiceMode.h"

#include "core/io/DeviceScreens.h"
#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

CmdSetServiceMode::CmdSetServiceMode()
    : ServiceCommand("setservicemode", 0, 0, "switch to service view")
{
}

ServiceCommand::Reply CmdSetServiceMode::run()
{
    DeviceScreens* const root = global::ioManager->rootWidget();
    if (!root)
        return reply(DeviceFailed, "#no device screen");
    root->enterSMode();
    return reply(Done, "#device has been switched to service view");
}
