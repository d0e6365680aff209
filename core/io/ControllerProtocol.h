#pragma once

// The words the device software and the ventilation controller exchange: the commands, the device
// modes the controller reports, the bits of its alarm word and of the trigger accessory's status.
// Plain C++ without Qt, so the device software, the simulated wrapper and the ventilator model
// share one definition.

#include <cstdint>

namespace XE {

// The controller commands. The regulator commands take their set point from the settings the
// service side writes ("settings/dPressure", "settings/pmc", "settings/flowSTP", "settings/iValve").
enum Command {
    SetValveCurrent = 2, // valve current regulator
    SetDiffPressure = 5, // differential-pressure regulator
    TestLeakTightness = 6,
    SetMixingChamberPressure = 7, // mixing-chamber-pressure regulator
    CalibratePropValves = 8,
    SetValveEnable = 9,
    SetFlow = 10, // flow regulator
    EnterReservedMode = 11, // the controller knows it; the device software never sends it
    StartVentilation = 51,
    ServiceIdle = 52, // service and test mode, every regulator idle
    StartFunctionCheck = 53,
    StopFunctionCheck = 54,
    Idle = 55, // stop whatever runs; the controller restarts through self-test to standby
    EnterStandby = 56, // stop ventilating, wait in standby
};

// The device mode the controller reports (also its state code inside the model).
enum DeviceMode {
    SelfTest = 0,
    Calibration = 1,
    Ventilating = 2,
    FunctionCheck = 3,
    ServiceAndTest = 4,
    Standby = 5,
    ReservedMode = 6, // reached by EnterReservedMode only
};

// The controller's alarm word: a set bit is an active condition. Bits 0x0008 to 0x0001 are unused.
namespace AlarmBit {
constexpr uint16_t SupplyPressureLow = 0x8000;
constexpr uint16_t SupplyPressureHigh = 0x4000;
constexpr uint16_t PeepHigh = 0x2000;
constexpr uint16_t AirwayPressureLow = 0x1000;
constexpr uint16_t Apnoea = 0x0800;
constexpr uint16_t ControllerSummary = 0x0400; // raises no alarm on the device
constexpr uint16_t TidalVolumeNotAchievable = 0x0200;
constexpr uint16_t TemperatureHigh = 0x0100;
constexpr uint16_t TemperatureCritical = 0x0080;
constexpr uint16_t TemperatureLow = 0x0040;
constexpr uint16_t AirwayPressureHigh = 0x0020;
constexpr uint16_t SupplyPressureCritical = 0x0010;
constexpr uint16_t Unused = 0x000F;
} // namespace AlarmBit

// The trigger accessory's status word.
namespace TriggerStatus {
constexpr uint16_t Held = 0x01; // the hold indicator is lit
constexpr uint16_t Connected = 0x02;
constexpr uint16_t Press = 0x04; // a press was signalled in this period
constexpr uint16_t Pressed = 0x08; // the button is held down
} // namespace TriggerStatus

} // namespace XE
