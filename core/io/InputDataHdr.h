#pragma once

#include "core/io/SensorDataHdr.h"

// A sensor packet carried by newSensorData; the blocks are valid only during the signal.
struct InputDataHdr
{
    int count = 0;
    const SensorDataHdr* blocks = nullptr;
};
