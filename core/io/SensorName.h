#pragma once

// The sensor channels of the device link.
enum SensorName {
    FLOWATP = 5,
    FLOWSTP = 6,
    FLOWBTPS = 7,
    EXTFLOW = 8,
    PMC = 9,
    PAW = 10,
    PIN = 11,
    PAMB = 12,
    IVALVE = 13,
    DPINT = 14,
    TGAS = 15,
    AUX0 = 16,
    AUX1 = 17,
    AUX2 = 18,
    AUX3 = 19,
    AUX4 = 20,
    AUX5 = 21,
    AUX6 = 22,
    AUX7 = 23,
    T_GAS = 24,
    T_DEVICE = 25,
    P_DROPTIME = 26,
    SP_VALVE = 27,
    V_SUPPLY = 28,
    LIFT_OFF = 29,
    INTFLOW_OFFSET = 30,
};

// Raw samples divided by the channel's divisor give the value in the channel's unit.
const char* sensorUnit(SensorName channel);
float sensorRawToValue(int raw, SensorName channel);
// Truncates toward zero after adding 0.5, so negative values round toward zero (-1.0 hPa on PAW: -127).
int sensorValueToRaw(float value, SensorName channel);
