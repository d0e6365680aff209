#pragma once

#include "core/io/SensorName.h"
#include "service/DelayedServiceCommand.h"

struct InputDataHdr;

// The mean of the next block of one channel, with all its values when a second word is given.
class CmdGetSensor : public DelayedServiceCommand
{
    Q_OBJECT

public:
    CmdGetSensor();

private slots:
    void newSensorData(const InputDataHdr& data);

private:
    Reply run() override;
    void setUp() override;
    void tearDown() override;

    SensorName channel = PAW;
};
