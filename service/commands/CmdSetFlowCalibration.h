#pragma once

#include "service/DelayedServiceCommand.h"

#include <vector>

struct InputDataHdr;

// Calculates the flow characteristic from four flows at the differential-pressure nodes and stores
// its pressures at the calibration record's flow nodes. The ambient pressure and the gas temperature
// are measured unless the line gives them.
class CmdSetFlowCalibration : public DelayedServiceCommand
{
    Q_OBJECT

public:
    CmdSetFlowCalibration();

private slots:
    void newSensorData(const InputDataHdr& data);

private:
    Reply run() override;
    void setUp() override;
    void tearDown() override;
    Reply calibrate() const;

    std::vector<float> flows; // l/min at standard conditions
    std::vector<float> nodes; // hPa
    float temperature = 0.0f; // degrees Celsius
    float ambientPressure = 0.0f; // hPa
    bool temperatureKnown = false;
    bool ambientPressureKnown = false;
};
