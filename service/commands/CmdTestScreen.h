#pragma once

#include "service/ServiceCommand.h"

#include <QPointer>
#include <QWidget>

// A test picture over the whole display. It stays on across commands and connections until switched
// off, or until the root widget that owns it goes with the device.
class CmdTestScreen : public ServiceCommand
{
    Q_OBJECT

public:
    CmdTestScreen();
    ~CmdTestScreen() override;

    // The picture while the test screen is on; null while it is off.
    QWidget* testScreen() const { return label; }

private:
    Reply run() override;
    bool show();
    void hide();

    QPointer<QWidget> label; // a child of the root widget, which may delete it first
};
