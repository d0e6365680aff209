#pragma once

#include "service/DelayedServiceCommand.h"

// Reports every key press of the device instead of letting it act, until aborted.
class CmdTestKey : public DelayedServiceCommand
{
    Q_OBJECT

public:
    CmdTestKey();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Reply run() override;
    void setUp() override;
    void tearDown() override;
};
