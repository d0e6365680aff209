#pragma once

#include <cstdint>

// The ventilation controller's vocabulary.
namespace XE {

enum DeviceMode { Ventilating = 2, FunctionCheck = 3, ServiceAndTest = 4, Standby = 5 };

enum Command {
    Command2 = 2,
    Command5 = 5,
    Command6 = 6,
    Command7 = 7,
    Command8 = 8,
    Command9 = 9,
    Command10 = 10,
    Command51 = 51,
    Command52 = 52,
    Command53 = 53,
    Command54 = 54,
    Command55 = 55,
    Command56 = 56,
};

enum VentilationMode {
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

// Result of a prop-valve calibration.
enum CalibState { CalibRunning = 3, Calibrated = 4, CalibTimeout = 127 };

// The controller's reply to one command; this build has no sender of it.
struct CommandReply
{
    int command = 0;
};

} // namespace XE

// The mode's name as the repository and the log know it; "!" for the numbers that are reserved.
const char* modeName(XE::VentilationMode mode);
// Exact, case-sensitive; "ALL_MODES" gives -1, an unknown name -2.
XE::VentilationMode modeFromName(const char* name);

// The live ventilation mode ("settings/ventilationMode") is one of the CPR modes (101 to 103).
bool isCprMode();
// ... one of the RSI modes (105 to 107).
bool isRsiMode();
