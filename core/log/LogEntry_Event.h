#pragma once

#include "core/log/LogEntry.h"

#include <string>

// An operator or service event; the caller's text follows the table's text.
class LogEntry_Event : public LogEntry
{
public:
    enum EVENT {
        SOFTWARE_UPDATE = 0,
        SERVICEMENU = 1,
        OPERATORMENU_MASTERCODE = 2,
        CALIBRATION = 3,
        CHANGED_DATE = 4,
        FILTER_COUNTER_RESET = 5,
        MAINTENANCE_COUNTER_SET = 6,
        CHANGED_ACCESSCODE = 7,
        CHANGED_PRESET = 8,
        QUILOTRIGGER_EVENT = 9,
        ALARMS_MUTED = 10,
        ALARMS_UNMUTED = 11,
    };

    LogEntry_Event(EVENT code, const std::string& text);
};
