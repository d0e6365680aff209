#pragma once

#include "core/io/SensorName.h"

class QString;

// The texts of the sensor channels on the service line.
// Exact and case-sensitive; also the other names the device's texts give a channel; -1 for any other text.
int parseSensorName(const QString& text);
// "INVALID" for a number that names no channel.
const char* sensorNameToText(int channel);
