#pragma once

// Records exchanged with the ventilator model and between its parts.

#include "core/io/ControllerProtocol.h"

#include <cstdint>

namespace corvex::model {

// Written by the client only; each field is read when its rate group runs (settings every 10 ms,
// the lung parameters every base step). Values out of range are limited, never rejected.
struct VentModelInputs {
    int32_t mode = 2;              // wire field: the controller's mode number (ModelMode) after the client's remap
    int32_t command = XE::StartVentilation; // controller command; a new nonzero value is one event
    int16_t patsimC = 50;          // lung compliance, ml/hPa
    int16_t patsimR = 5;           // lung resistance, hPa/(l/s)
    uint16_t pMax = 40;            // hPa
    uint16_t ti = 2000;            // inspiration time, ms
    uint16_t freq = 12;            // breaths per minute, 0: no mandatory breaths
    uint16_t vt = 600;             // tidal volume, ml
    uint16_t pInsp = 40;           // hPa
    uint16_t pAsb = 0;             // pressure support, hPa
    uint16_t peep = 0;             // hPa
    uint8_t triggerEnabled = 0;    // trigger accessory connected
    uint8_t triggerPressed = 0;    // trigger accessory button held
    uint16_t flowRampTime = 0;     // ms
    uint16_t pausePercent = 0;     // percent of ti
    uint16_t pressureRampTime = 0; // ms
    int16_t mixSelect = 0;         // nonzero: mixed-gas valve factor
};

struct VentModelOutputs {
    int16_t pressure = 0;       // airway pressure, 1/128 hPa, every 2 ms
    uint8_t inspiration = 0;    // 1 during inspiration, every 2 ms
    uint16_t alarms = 0;        // controller alarm word, every 10 ms
    uint16_t triggerStatus = 0; // trigger accessory status word, every 10 ms
};

// The conditioned settings handed to the controller every 10 ms (pressures 1/256 hPa, pMax 1/512 hPa,
// times 1/1024 s).
struct SetpointRecord {
    int16_t apnoeaTime = 0;
    uint16_t pMax = 0; // up to 127 * 512: does not fit int16
    int16_t peep = 0;
    int16_t pInsp = 0;
    int32_t mixFactor = 0; // Q15, 32768 or 18022
    uint16_t vt = 0;
    int32_t mode = 2; // wire field: the controller's mode number (ModelMode)
    uint16_t tInsp = 0;
    uint16_t tExp = 0;
    int16_t flowVt = 0;
    int16_t pAsb = 0;
    int16_t triggerLevel = 0;
    uint16_t tFlow = 0;
    uint16_t tPause = 0;
    int16_t flowRamp = 0;
    int16_t prvc = 0; // 1 in PRVC: decelerating flow, fixed pause
    int16_t fixedFlow = 0;
    int16_t inspSensitivity = 0;
    int16_t expSensitivity = 0;
    int16_t pressureRamp = 0;
    int32_t commandEvent = 0;
    int32_t command2Level = 0;
};

// The two mix factors of the valve tables (Q15).
constexpr int32_t kFactorNoMix = 32768;
constexpr int32_t kFactorMix = 18022;

// What the running activity asks of the valve drive every 2 ms; the last writer wins.
struct ValveRequest {
    uint8_t on = 0;
    int16_t demand = 0; // Q14
    int32_t factor = kFactorNoMix;
    uint8_t direct = 0;
    int16_t directNoMix = 0; // direct command in place of the no-mix table's
    int16_t directMix = 0;   // direct command in place of the mixed-gas table's
};

// The controller's device mode, as it reports it to the device software.
using DeviceMode = XE::DeviceMode;

} // namespace corvex::model
