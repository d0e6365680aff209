#pragma once

#include "core/log/LogEntry.h"

// A power event, with the operating time in whole hours.
class LogEntry_Power : public LogEntry
{
public:
    enum POWER {
        ON = 0,
        OFF = 1,
        BATTERY_NEAR_EMPTY = 2,
        OFF_POWERFAIL = 3,
        OFF_FAILURE = 4,
        OFF_SOFTWARE_UPDATE_MENU = 5,
        OFF_DEVELOP = 6,
        ON_SIMULATION = 7,
    };

    explicit LogEntry_Power(POWER code);
};
