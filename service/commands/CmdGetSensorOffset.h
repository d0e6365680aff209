#pragma once

#include "service/DelayedServiceCommand.h"

struct InputDataHdr;

// A pressure sensor's stored zero offset, or the measured offset of the internal flow sensor.
class CmdGetSensorOffset : public DelayedServiceCommand
{
    Q_OBJECT

public:
    CmdGetSensorOffset();

private slots:
    void newSensorData(const InputDataHdr& data);

private:
    Reply run() override;
    void setUp() override;
    void tearDown() override;
};
