#pragma once

#include "service/ServiceCommand.h"

#include <QPointer>
#include <QWidget>

// A test picture over the whole display. It stays on across commands until switched off, or until
// the connection that switched it on closes.
class CmdTestScreen : public ServiceCommand
{
    Q_OBJECT

public:
    CmdTestScreen();
    ~CmdTestScreen() override;

    // The picture while the test screen is on; null while it is off.
    QWidget* testScreen() const { return label; }

private slots:
    void hide();

private:
    Reply run() override;
    bool show();

    QPointer<QWidget> label; // a child of the root widget, which may delete it first
    QPointer<QIODevice> owner; // the connection that switched it on
};
