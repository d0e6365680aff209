#pragma once

#include "service/DelayedServiceCommand.h"
#include "service/procedures/PropvalveCalibrator.h"

// Runs the controller's prop-valve calibration and stores its tables.
class CmdSetValveCalibration : public DelayedServiceCommand
{
    Q_OBJECT

public:
    CmdSetValveCalibration();

    PropvalveCalibrator& calibrator() { return valveCalibrator; }

private slots:
    void calibrationDone(bool ok);

private:
    Reply run() override;
    // The calibrator stays connected for the command's lifetime.
    void setUp() override {}
    void tearDown() override {}

    PropvalveCalibrator valveCalibrator;
};
