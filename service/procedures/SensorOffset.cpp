/*
 * Finds a pressure sensor's offset word by its place in offsetOrder. addOffset adds that stored
 * offset back onto a reading after sensorRawToValue converts it to the sensor's units.
 */
#include "service/procedures/SensorOffset.h"

#include "core/io/CalibrationData.h"
#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

namespace {
constexpr SensorName offsetOrder[CalibrationData::pressureSensors] = {PAW, PMC, PIN, PAMB};
}

int SensorOffset::index(int sensor)
{
    for (int i = 0; i < CalibrationData::pressureSensors; ++i) {
        if (offsetOrder[i] == sensor)
            return i;
    }
    return -1;
}

float SensorOffset::addOffset(float value, SensorName sensor)
{
    const int i = index(sensor);
    // Without an IoManager, or for a sensor with no offset word, the reading comes back unchanged.
    if (i < 0 || !global::ioManager)
        return value;
    return value + sensorRawToValue(global::ioManager->calibration.sensorOffset[i], sensor);
}
