#pragma once

#include "service/DelayedServiceCommand.h"

// The Bluetooth module's address; makes the module discoverable or hides it again.
class CmdTestBluetooth : public DelayedServiceCommand
{
    Q_OBJECT

public:
    CmdTestBluetooth();

private slots:
    void btReady();

private:
    Reply run() override;
    void setUp() override;
    void tearDown() override;
};
