#pragma once

#include "service/procedures/PressureUtils.h"
#include "service/ServiceCommand.h"

// Zeroes a pressure sensor (or sets it to read a given value) from one second of its samples.
class CmdSetOffset : public ServiceCommand
{
    Q_OBJECT

public:
    CmdSetOffset();

    void release() override;
    PressureUtils& pressureUtils() { return utils; }

private slots:
    void calibrationDone(SensorName sensor, float value, bool ok, int sampleCount);

private:
    Reply run() override;

    PressureUtils utils;
};
