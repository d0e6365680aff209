/*
 * Runs a firmware update from the file named by the single argument, either an existing path or a
 * name on the SD card, which is mounted for it. run locates the file, hands it to the root
 * widget's update screen and answers Accepted at once. The screen's first report ends the command
 * through updateDone, and release or forgetScreen disconnects the screen from this command.
 */
#include "service/commands/CmdFirmwareUpdate.h"

#include "core/io/DeviceScreens.h"
#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"
#include "core/texts/I18nString.h"
#include "resources/Path.h"

#include <QFileInfo>

CmdFirmwareUpdate::CmdFirmwareUpdate()
    : ServiceCommand("firmwareupdate", 1, 1, "flash new firmware")
{
}

bool CmdFirmwareUpdate::findFile(QString& file, Reply& failure) const
{
    const QString name = commandLine().argument(0);
    if (QFileInfo(name).isFile()) {
        file = name; // the card is not touched
        return true;
    }
    IoManager* const io = global::ioManager;
    // Unmounts the card first, so it is mounted afresh below before its path is used.
    io->mountMmc(false, false);
    if (!io->isMmcPresent()) {
        failure = reply(DeviceFailed, "#no sd-card inserted");
        return false;
    }
    if (!io->mountMmc(true, false)) {
        failure = reply(DeviceFailed, "#failed to mount sd-card");
        return false;
    }
    // A name that is not an existing file is taken relative to the card's mount point, e.g.
    // "fw.img" becomes mmcPath() + "/fw.img".
    file = io->mmcPath() + QLatin1Char('/') + name;
    if (!QFileInfo(file).isFile()) {
        // Unmounts again, so only a file that was found leaves the card mounted.
        io->mountMmc(false, false);
        failure = reply(Failed, "#updatefile '%s' not found", qUtf8Printable(Diagnostics::printable(file)));
        return false;
    }
    return true; // the card stays mounted for the update
}

ServiceCommand::Reply CmdFirmwareUpdate::run()
{
    DeviceScreens* const root = global::ioManager->rootWidget();
    if (!root)
        return reply(DeviceFailed, "#no device screen");
    QString file;
    Reply failure;
    if (!findFile(file, failure))
        return failure;
    // Drops any screen left from an earlier run before the new one is connected.
    forgetScreen();
    // The screen reports again after "back" and a new run of its own: this command takes the first
    // report only.
    updateScreen = root->updateFirmware(I18nString(PATH::menus_service_update), file, this,
                                        [this](bool ok) { updateDone(ok); });
    // Only an acknowledgement: the final reply comes later through commandDone in updateDone.
    return reply(Accepted, "#running update, please be patient");
}

void CmdFirmwareUpdate::updateDone(bool ok)
{
    // Disconnecting first keeps a further report of the same screen from calling commandDone a
    // second time.
    forgetScreen();
    if (ok)
        commandDone(reply(Done, "#update finished successfully"));
    else
        commandDone(reply(DeviceFailed, "#update failed, see display output for details"));
}

void CmdFirmwareUpdate::release()
{
    forgetScreen();
}

void CmdFirmwareUpdate::forgetScreen()
{
    // As a QPointer, updateScreen is already null once the screen has been deleted, and disconnect
    // is then skipped.
    if (updateScreen)
        updateScreen->disconnect(this);
    updateScreen = nullptr;
}
