#pragma once

#include "service/DelayedServiceCommand.h"
#include "service/procedures/TightnessTest.h"

// Runs the leak-tightness test of the pneumatics at a given pressure.
class CmdTestLeakTightness : public DelayedServiceCommand
{
    Q_OBJECT

public:
    CmdTestLeakTightness();

    TightnessTest& tightnessTest() { return test; }
    // Ends the test too.
    bool abort() override;
    // The test ends by its own time-out.
    Unattended whenUnattended() const override { return Unattended::RunsOn; }

private slots:
    void done(bool ok, const XE::QuiloCVX_TestLeakTightness_bus_external result);

private:
    Reply run() override;
    // The test stays connected for the command's lifetime, and goes on when its client has gone.
    void setUp() override {}
    void tearDown() override {}

    TightnessTest test;
};
