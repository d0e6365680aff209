#pragma once

#include "core/log/LogEntry.h"

#include <string>

// A controller error (uid 2000 + its number) or an internal error of the device software.
class LogEntry_Error : public LogEntry
{
public:
    enum ERROR {
        XE_DEVICE_ERROR = 1000,
        NO_CALIBRATION_DATA = 1001,
        WATCHDOG_MSP = 1002,
        WATCHDOG_XE = 1003,
        VIOLATED_ASSERTION = 1004,
    };

    // number: the controller error's bit position counted from 1 (0: errors were only cleared);
    // data: the whole error mask.
    LogEntry_Error(int number, unsigned long long data);
    LogEntry_Error(ERROR code, const std::string& text);
};
