#pragma once

#include "service/DelayedServiceCommand.h"

// Reports every key press of the device instead of letting it act, until aborted.
class CmdTestKey : public DelayedServiceCommand
{
    Q_OBJECT

public:
    CmdTestKey();

    // Keys go back to the device once nobody can stop the test.
    Unattended whenUnattended() const override { return Unattended::Ends; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Reply run() override;
    void setUp() override;
    void tearDown() override;
};
