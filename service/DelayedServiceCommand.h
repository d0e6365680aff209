#pragma once

#include "service/ServiceCommand.h"

// A command that keeps running after `run` accepted it (code 1) and ends by a signal of the device or
// of a procedure. `setUp` and `tearDown` always come in pairs: the data source is connected only while
// the command runs.
class DelayedServiceCommand : public ServiceCommand
{
    Q_OBJECT

public:
    bool abort() override;
    void release() override;
    // One that its client may abort waits for data that may not come; any other ends by itself.
    Unattended whenUnattended() const override { return abortable ? Unattended::Waits : Unattended::RunsOn; }
    bool isRunning() const { return running; }

protected:
    DelayedServiceCommand(const char* name, int minArgs, int maxArgs, const char* shortHelp, bool abortable);

    void commandDone(const Reply& reply) override;

private:
    Reply _run() override;
    virtual void setUp() = 0;
    virtual void tearDown() = 0;
    void stop();

    bool running = false;
    const bool abortable;
};
