/*
 * One function-local static, built on the first call and then shared by every caller.
 */
#include "sim/SampleCounters.h"

SampleCounters& SampleCounters::process()
{
    static SampleCounters counters;
    return counters;
}
