/*
 * Converts between raw sample integers and physical values per sensor channel, using a fixed table
 * of divisors and unit names. Each conversion finds its channel's row by a linear scan. Channels
 * missing from the table give "?" as unit, -99999.99 as value and -99999 as raw.
 */
#include "core/io/SensorName.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct SensorScale
{
    int channel;
    int divisor;
    const char* unit;
};

// Value = raw / divisor: raw 256 on FLOWATP (divisor 128) reads 2.0 l/min, and raw 100 on PIN
// (divisor 4) reads 25.0 hPa. The AUX channels pass raw counts through, with an empty unit.
constexpr SensorScale sensorScaleTable[] = {
    {FLOWATP, 128, "l/min"}, {FLOWSTP, 128, "l/min"}, {FLOWBTPS, 128, "l/min"},
    {EXTFLOW, 128, "l/min"}, {PMC, 128, "hPa"},       {PAW, 128, "hPa"},
    {PIN, 4, "hPa"},         {PAMB, 16, "hPa"},       {IVALVE, 32, "mA"},
    {DPINT, 1024, "hPa"},    {TGAS, 128, "degC"},     {AUX0, 1, ""},
    {AUX1, 1, ""},           {AUX2, 1, ""},           {AUX3, 1, ""},
    {AUX4, 1, ""},           {AUX5, 1, ""},           {AUX6, 1, ""},
    {AUX7, 1, ""},           {T_GAS, 128, "degC"},    {T_DEVICE, 32, "degC"},
    {P_DROPTIME, 1, "ms"},   {SP_VALVE, 32, "mA"},    {V_SUPPLY, 2048, "V"},
    {LIFT_OFF, 1, "mA"},     {INTFLOW_OFFSET, 16384, "hPa"},
};

constexpr float unknownValue = -99999.99f;
constexpr int unknownRaw = -99999;

// Points into the static table, so the pointer stays valid for the program's life; null for an
// unlisted channel.
const SensorScale* scaleOf(SensorName channel)
{
    for (const SensorScale& row : sensorScaleTable) {
        if (row.channel == channel)
            return &row;
    }
    return nullptr;
}

} // namespace

const char* sensorUnit(SensorName channel)
{
    const SensorScale* const row = scaleOf(channel);
    return row ? row->unit : "?";
}

float sensorRawToValue(int raw, SensorName channel)
{
    const SensorScale* const row = scaleOf(channel);
    return row ? static_cast<float>(raw) / static_cast<float>(row->divisor) : unknownValue;
}

int sensorValueToRaw(float value, SensorName channel)
{
    const SensorScale* const row = scaleOf(channel);
    if (!row)
        return unknownRaw;
    // Values from the service line can be anything: saturate instead of an undefined conversion.
    const double raw = static_cast<double>(static_cast<float>(row->divisor) * value + 0.5f);
    // A NaN would pass through clamp unchanged, so it maps to 0 instead, while infinities clamp to
    // the int limits.
    if (std::isnan(raw))
        return 0;
    // 1.0 hPa on PAW gives 128.5, truncated to 128; 1e12 hPa saturates at the int maximum instead
    // of overflowing.
    return static_cast<int>(std::clamp(raw, double(std::numeric_limits<int>::min()),
                                       double(std::numeric_limits<int>::max())));
}
