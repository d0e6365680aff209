#pragma once

#include "core/io/ControllerProtocol.h"

#include <cstddef>
#include <cstdint>

class SettingManager;

// The ventilation controller's vocabulary: the commands, device modes and alarm bits come from
// ControllerProtocol.h; these are the device software's own.
namespace XE {

// Stored, sent and set as their numbers: the settings, the service replies and the presets use them.
enum class VentilationMode : int {
    SPV = 0,
    SVV = 1,
    IPPV = 2,
    BiLevel = 4,
    CPAP_ASB = 5,
    PCV = 6,
    SIMV = 7,
    SIPPV = 8,
    PRVC = 9,
    APCV = 11,
    CPR100 = 101,
    CPR152 = 102,
    CPR302 = 103,
    INHALATION = 104,
    RSI_DEMAND = 105,
    RSI_CONT = 106,
    RSI_MANUAL = 107,
    DEMAND = 108,
    ALL_MODES = -1,
    UNKNOWN_MODE = -2,
};

// The CPR modes (101 to 103).
constexpr bool isCprMode(VentilationMode mode)
{
    return mode >= VentilationMode::CPR100 && mode <= VentilationMode::CPR302;
}
// The RSI modes (105 to 107).
constexpr bool isRsiMode(VentilationMode mode)
{
    return mode >= VentilationMode::RSI_DEMAND && mode <= VentilationMode::RSI_MANUAL;
}
// Two CPR modes, or two RSI modes: forms of one kind, among which the kind's choices pick.
constexpr bool isSameKind(VentilationMode a, VentilationMode b)
{
    return (isCprMode(a) && isCprMode(b)) || (isRsiMode(a) && isRsiMode(b));
}
// The modes whose breaths wait for the trigger accessory (CPR 15:2 and 30:2 give them in the pauses of
// the compressions, RSI manual on the operator's press), each with the continuous form of the same
// mode that ventilation falls back to while the accessory is missing.
struct TriggerAccessoryFallback
{
    VentilationMode mode;
    VentilationMode without;
};
constexpr TriggerAccessoryFallback triggerAccessoryFallbacks[] = {
    {VentilationMode::CPR152, VentilationMode::CPR100},
    {VentilationMode::CPR302, VentilationMode::CPR100},
    {VentilationMode::RSI_MANUAL, VentilationMode::RSI_CONT},
};
// The mode that ventilates in place of `mode` without the trigger accessory: `mode` itself when it does
// not need the accessory.
constexpr VentilationMode withoutTriggerAccessory(VentilationMode mode)
{
    for (const TriggerAccessoryFallback& row : triggerAccessoryFallbacks) {
        if (row.mode == mode)
            return row.without;
    }
    return mode;
}
constexpr bool needsTriggerAccessory(VentilationMode mode)
{
    return withoutTriggerAccessory(mode) != mode;
}
// Mandatory breaths at the set rate and inspiration time, so that the minute volume follows from
// the settings. Not so where the patient breathes alone (CPAP_ASB, DEMAND, RSI_DEMAND), triggers add
// breaths (SIPPV), CPR pauses them (CPR152, CPR302), the operator gives them (RSI_MANUAL) or the flow
// is constant (INHALATION).
constexpr bool isMandatoryMode(VentilationMode mode)
{
    switch (mode) {
    case VentilationMode::CPAP_ASB:
    case VentilationMode::SIPPV:
    case VentilationMode::CPR152:
    case VentilationMode::CPR302:
    case VentilationMode::INHALATION:
    case VentilationMode::RSI_DEMAND:
    case VentilationMode::RSI_MANUAL:
    case VentilationMode::DEMAND:
        return false;
    default:
        return true;
    }
}

// Result of a prop-valve calibration.
enum CalibState { CalibRunning = 3, Calibrated = 4, CalibTimeout = 127 };

// The controller's result of a leak-tightness test (little-endian).
struct QuiloCVX_TestLeakTightness_bus_external
{
    enum Status { Passed = 2, PressureTooHigh = 3, PressureTooLow = 4, Timeout = 127 };

    uint16_t valid = 0; // non-zero when the reply carries a result
    uint16_t startPressure = 0; // Pa
    int16_t endPressure = 0; // Pa
    int16_t pressureDrop = 0; // Pa
    uint16_t status = 0; // Status, or an error code of the controller
};

static_assert(sizeof(QuiloCVX_TestLeakTightness_bus_external) == 10, "the result's layout is fixed by the controller");

// The controller's reply to one command, as the controller link delivers it (little-endian). This
// build has no sender of it.
struct CommandReply
{
    uint32_t reserved0 = 0;
    uint16_t diffPressureStable = 0; // the differential-pressure regulator is stable (non-zero)
    uint16_t pmcStable = 0; // the mixing-chamber-pressure regulator is stable (non-zero)
    uint16_t reserved8 = 0;
    uint8_t valveCalibration[86] = {}; // the calibration state word (CalibState) and both valve tables
    QuiloCVX_TestLeakTightness_bus_external leakTightness; // the leak-tightness test's result
    uint16_t command = 0; // the command this reply answers
};

static_assert(sizeof(CommandReply) == 108 && offsetof(CommandReply, diffPressureStable) == 4
                  && offsetof(CommandReply, pmcStable) == 6 && offsetof(CommandReply, valveCalibration) == 10
                  && offsetof(CommandReply, leakTightness) == 96 && offsetof(CommandReply, command) == 106,
              "the reply record's layout is fixed by the controller");

} // namespace XE

// The mode's name as the repository and the log know it; "!" for the numbers that are reserved.
const char* modeName(XE::VentilationMode mode);
// Exact, case-sensitive; "ALL_MODES" gives -1, an unknown name -2.
XE::VentilationMode modeFromName(const char* name);

// The live ventilation mode: the value of PATH::settings_ventilationMode. A missing setting is the setting
// manager's error report and reads as UNKNOWN_MODE.
XE::VentilationMode liveVentilationMode(const SettingManager& settings);
// The live ventilation mode is one of the CPR modes.
bool isCprMode();
// ... one of the RSI modes.
bool isRsiMode();
