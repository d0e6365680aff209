/*
 * Switches a full-screen test picture on or off. show asks the root widget for the picture and
 * keeps a guarded pointer to it; hide deletes the picture. The destructor also hides it, so the
 * picture goes with the command.
 */
#include "service/commands/CmdTestScreen.h"

#include "core/io/DeviceScreens.h"
#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

CmdTestScreen::CmdTestScreen()
    : ServiceCommand("testscreen", 1, 1, "display a test screen")
{
    setDetailedHelp(QStringLiteral("Displays or hide a test screen.\r\nThe device remains operable via its keys but no "
                                   "feedback will be visible until the the test screen has been disabled."));
}

CmdTestScreen::~CmdTestScreen()
{
    hide();
}

ServiceCommand::Reply CmdTestScreen::run()
{
    if (!commandLine().isIntArgument(0))
        return reply(Failed, "#failed to parse argument");
    const bool on = commandLine().argumentAsInt(0) != 0;
    if (!on)
        hide();
    else if (!label && !show())
        return reply(DeviceFailed, "#no display");
    return reply(Done, "#testscreen has been switched %s", on ? "on" : "off");
}

bool CmdTestScreen::show()
{
    DeviceScreens* const root = global::ioManager ? global::ioManager->rootWidget() : nullptr;
    if (!root)
        return false;
    label = root->showTestScreen(); // owned by the root widget
    return true;
}

void CmdTestScreen::hide()
{
    // The guarded pointer is null while the screen is off or after the root widget has deleted the
    // picture, and deleting null does nothing.
    delete label.data();
}
