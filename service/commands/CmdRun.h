#pragma once

#include "service/ServiceCommand.h"

#include <QPointer>

class QuiloProcess;

// Runs a program of the device interactively: its output goes to the connection as it comes, and
// whatever the connection sends goes to the program. The device's process object decides what can
// run; the simulator's starts nothing.
class CmdRun : public ServiceCommand
{
    Q_OBJECT

public:
    CmdRun();

    bool processInput() override;
    void release() override;

private slots:
    void activated(int);

private:
    Reply run() override;
    void forgetProcess();

    QPointer<QuiloProcess> process; // a child of this command while the program runs
};
