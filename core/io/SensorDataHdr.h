#pragma once

#include <cstdint>

// One block of samples of one sensor channel.
struct SensorDataHdr
{
    static constexpr int capacity = 500;

    int channel = 0; // SensorName
    int64_t time = 0;
    int64_t index = 0; // the channel's running sample count, this block included
    int count = 0; // samples present, 0 to capacity
    int produced = 0; // samples produced for this block; more than count when some were dropped
    int32_t samples[capacity] = {};

    // Integer mean of the present samples, truncating; 0 for an empty block.
    int mean() const;
};
