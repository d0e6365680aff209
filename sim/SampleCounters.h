#pragma once

#include <cstdint>

// The running counters of the simulated sensor packets. They belong to the program, not to one
// switch-on: the one process-wide instance keeps counting across switch-offs. 64 bits, so that a
// simulation left running for weeks does not overflow.
struct SampleCounters
{
    int64_t index = 0; // samples produced so far
    int64_t rising = 0; // last value sent on AUX0
    int64_t falling = 0; // last value sent on AUX1

    static SampleCounters& process();
};
