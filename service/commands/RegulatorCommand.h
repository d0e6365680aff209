#pragma once

#include "service/DelayedServiceCommand.h"
#include "service/procedures/PressureUtils.h"

#include <QTimer>

#include <chrono>

// A set-point command that waits until the controller reports its regulator stable, at most
// stabilisationTimeout. A set point of 0 switches the regulator off and ends at once.
class RegulatorCommand : public DelayedServiceCommand
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds stabilisationTimeout{15000};

protected:
    using StableSignal = void (PressureUtils::*)();

    // `stableText` ends the command when the regulator is stable; `timeoutFormat` takes the interval
    // in ms when it is not.
    RegulatorCommand(const char* name, int minArgs, int maxArgs, const char* shortHelp, StableSignal stable,
                     const char* stableText, const char* timeoutFormat);

    // The reply to a set point handed to the controller.
    Reply waitForStabilisation(int setpoint) const;

private slots:
    void stable();
    void timeout();

private:
    void setUp() override;
    void tearDown() override;

    QTimer timer;
    PressureUtils utils;
    const StableSignal stableSignal;
    const char* const stableText;
    const char* const timeoutFormat;
};
