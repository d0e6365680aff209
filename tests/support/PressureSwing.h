#pragma once

#include <algorithm>
#include <cstddef>

// How far the pressures pressureAt(first) to pressureAt(last - 1) swing both ways: the smaller of
// their largest rise and their largest fall, so a ramp or a single step gives 0 and a ringing its
// peak-to-peak.
template <typename PressureAt>
double pressureSwing(std::size_t first, std::size_t last, PressureAt pressureAt)
{
    double lo = 1e9;
    double hi = -1e9;
    double rise = 0;
    double fall = 0;
    for (std::size_t k = first; k < last; ++k) {
        const double p = pressureAt(k);
        lo = std::min(lo, p);
        hi = std::max(hi, p);
        rise = std::max(rise, p - lo);
        fall = std::max(fall, hi - p);
    }
    return std::min(rise, fall);
}
