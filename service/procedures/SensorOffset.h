#pragma once

#include "core/io/SensorName.h"

// The zero offsets of the pressure sensors in the calibration record.
namespace SensorOffset {

// The sensor's offset word in CalibrationData::sensorOffset (PAW, PMC, PIN, PAMB); -1 for the others.
int index(int sensor);
// A reading as it was before the offset correction: the value plus the stored offset in the sensor's
// units; other sensors' values unchanged.
float addOffset(float value, SensorName sensor);

} // namespace SensorOffset
