#pragma once

#include "service/ServiceCommand.h"

#include <QPointer>

// Installs a firmware file, given by its path or by its name on the memory card, through the root
// widget's update screen, and answers when the screen reports the end of the update.
class CmdFirmwareUpdate : public ServiceCommand
{
    Q_OBJECT

public:
    CmdFirmwareUpdate();

    void release() override;

private:
    void updateDone(bool ok);
    Reply run() override;
    // The file to install, or the failure's reply.
    bool findFile(QString& file, Reply& failure) const;
    void forgetScreen();

    QPointer<QObject> updateScreen; // the root widget's, which deletes it with its modes
};
