/*
 * Maps sensor channels to their service-line texts and back through constant tables. Parsing
 * searches the main table first and then the table of other names. Printing uses only the main
 * table, so another name is accepted but never produced.
 */
#include "service/procedures/SensorNameText.h"

#include <QString>

#include <algorithm>
#include <iterator>

namespace {

struct SensorText
{
    SensorName channel;
    const char* text;
};

constexpr SensorText sensorTexts[] = {
    {FLOWATP, "FLOWATP"}, {FLOWSTP, "FLOWSTP"}, {FLOWBTPS, "FLOWBTPS"},     {EXTFLOW, "EXTFLOW"},
    {PMC, "PMC"},         {PAW, "PAW"},         {PIN, "PIN"},               {PAMB, "PAMB"},
    {IVALVE, "IVALVE"},   {DPINT, "DPINT"},     {TGAS, "TGAS"},             {AUX0, "AUX0"},
    {AUX1, "AUX1"},       {AUX2, "AUX2"},       {AUX3, "AUX3"},             {AUX4, "AUX4"},
    {AUX5, "AUX5"},       {AUX6, "AUX6"},       {AUX7, "AUX7"},             {T_GAS, "T_GAS"},
    {T_DEVICE, "T_DEVICE"}, {P_DROPTIME, "P_DROPTIME"}, {SP_VALVE, "SP_VALVE"}, {V_SUPPLY, "V_SUPPLY"},
    {LIFT_OFF, "LIFT_OFF"}, {INTFLOW_OFFSET, "INTFLOW_OFFSET"},
};

// Other names the device gives a channel in its own texts: "testbleedtime" names the drop time
// 'DROPTIME' in its reply and its help ("getsensor DROPTIME"). Taken, never given out.
constexpr SensorText otherNames[] = {
    {P_DROPTIME, "DROPTIME"},
};

int channelNamed(const QString& text, const SensorText* begin, const SensorText* end)
{
    const SensorText* const found =
        std::find_if(begin, end, [&text](const SensorText& row) { return text == QLatin1String(row.text); });
    // The first matching row wins, and the comparison is exact; no match gives -1.
    return found == end ? -1 : found->channel;
}

} // namespace

int parseSensorName(const QString& text)
{
    const int channel = channelNamed(text, std::begin(sensorTexts), std::end(sensorTexts));
    // The other names are searched only when the main table gives a negative result.
    return channel >= 0 ? channel : channelNamed(text, std::begin(otherNames), std::end(otherNames));
}

const char* sensorNameToText(int channel)
{
    for (const SensorText& row : sensorTexts) {
        if (row.channel == channel)
            return row.text;
    }
    // A channel that also has another name is still printed by its main name, e.g. P_DROPTIME
    // gives "P_DROPTIME", never "DROPTIME".
    return "INVALID";
}
