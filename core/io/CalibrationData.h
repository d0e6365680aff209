#pragma once

#include <cstdint>

// The device's calibration record. The valve part has exactly the layout of the controller's
// calibration reply from its state word on, so that reply is copied into it whole.
struct CalibrationData
{
    static constexpr int flowNodes = 14;
    static constexpr int pressureSensors = 4; // PAW, PMC, PIN, PAMB
    static constexpr int valvePoints = 10;

    struct ValveTable
    {
        int16_t valveTableWord = 0;
        int16_t current[valvePoints] = {}; // 1/16 mA
        int16_t relativeFlow[valvePoints] = {}; // 1/16384 of full flow
    };

    int16_t flowCalValid = 0;
    int16_t ambientPressure = 0; // 1/32 hPa
    int16_t temperature = 0; // 1/128 K
    int16_t flowCalDp[flowNodes] = {}; // 1/512 hPa
    int16_t flowCalFlow[flowNodes] = {0,    269,  486,  794,   1216,  1792,  2560,
                                      3584, 4992, 6912, 9472, 12800, 17280, 23040}; // 1/128 l/min
    int16_t sensorOffset[pressureSensors] = {};
    int16_t valveCalState = 0; // XE::CalibState
    ValveTable oxygenValve;
    ValveTable airmixValve;
};

static_assert(sizeof(CalibrationData::ValveTable) * 2 + sizeof(int16_t) == 86,
              "the valve part must match the controller's reply");
