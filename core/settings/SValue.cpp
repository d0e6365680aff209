/*
 * Clamps a wide value into lo..hi, and hi wins when lo exceeds it.
 */
#include "core/settings/SValue.h"

#include <algorithm>

int SValue::clamp(long long v, int lo, int hi)
{
    return int(std::min<long long>(std::max<long long>(v, lo), hi));
}
