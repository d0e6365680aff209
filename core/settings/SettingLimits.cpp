#include "core/settings/SettingLimits.h"

#include "core/io/Diagnostics.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

struct HeightRow
{
    int height;
    int ibwFemale; // from 155 cm on a man weighs maleOffset kg more
    int freq;
};

constexpr HeightRow heightTable[] = {
    {50, 5, 30},    {55, 6, 30},    {60, 6, 30},    {65, 7, 25},    {70, 8, 25},    {75, 9, 25},
    {80, 10, 25},   {85, 11, 25},   {90, 12, 20},   {95, 13, 20},   {100, 15, 20},  {105, 16, 20},
    {110, 18, 20},  {115, 20, 20},  {120, 22, 20},  {125, 24, 20},  {130, 27, 19},  {135, 30, 18},
    {140, 33, 17},  {145, 37, 16},  {150, 41, 16},  {155, 47, 15},  {160, 52, 14},  {165, 56, 13},
    {170, 61, 13},  {175, 65, 12},  {180, 70, 12},  {185, 75, 12},  {190, 79, 12},  {195, 84, 11},
    {200, 88, 11},  {205, 93, 11},  {210, 97, 11},  {215, 102, 11}, {220, 106, 10}, {225, 111, 10},
    {230, 115, 10}, {235, 120, 10}, {240, 124, 10}, {245, 129, 10}, {250, 133, 10},
};

constexpr int heightStep = 5;
constexpr int firstSexedHeight = 155;
constexpr int maleOffset = 5;

int roundHalfUp(float x)
{
    return int(std::floor(x + 0.5f));
}

} // namespace

SettingLimits::IbwF SettingLimits::getIbwF(int heightCm, bool male)
{
    // A height can come from outside (service line, import) unaligned; the nearest row is the
    // best estimate and ending the program over it would be worse.
    const long long first = heightTable[0].height;
    long long snapped = (static_cast<long long>(heightCm) - first + heightStep / 2) / heightStep;
    snapped = heightCm < first ? 0 : snapped;
    const std::size_t index = std::size_t(std::min<long long>(snapped, std::size(heightTable) - 1));
    const HeightRow& row = heightTable[index];
    if (row.height != heightCm)
        CRVX_LOG(Diagnostics::Warning, "unknown patient size = %d", heightCm);
    const int ibw = row.ibwFemale + (male && row.height >= firstSexedHeight ? maleOffset : 0);
    return IbwF{ibw, row.freq};
}

int SettingLimits::getTi(int freq, int i2e, int vt)
{
    const float f = float(freq);
    int ti = 100;
    if (i2e >= 0 && i2e < 30)
        ti = roundHalfUp(60000.0f / ((1.0f + 10.0f / float(40 - i2e)) * f));
    else if (i2e == 30)
        ti = roundHalfUp(30000.0f / f);
    else if (i2e > 30 && i2e <= 60)
        ti = roundHalfUp(60000.0f / ((1.0f + float(i2e - 20) / 10.0f) * f));
    else
        CRVX_LOG(Diagnostics::Error, "invalid i2e: %d", i2e);
    // Too little flow: the inspiration is shortened until the flow reaches the minimum.
    if (vt != 0 && float(vt) * 60.0f / float(ti) < minInspFlow)
        ti = int(float(vt) * 60.0f / minInspFlow);
    return ti;
}

float SettingLimits::inspFlow(int freq, int i2e, int vt)
{
    return float(vt) * 60.0f / float(getTi(freq, i2e, vt));
}
