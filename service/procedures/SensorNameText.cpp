#include "service/procedures/SensorNameText.h"

#include <QString>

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

} // namespace

int parseSensorName(const QString& text)
{
    for (const SensorText& row : sensorTexts) {
        if (text == QLatin1String(row.text))
            return row.channel;
    }
    return -1;
}

const char* sensorNameToText(int channel)
{
    for (const SensorText& row : sensorTexts) {
        if (row.channel == channel)
            return row.text;
    }
    return "INVALID";
}
