#pragma once

#include "core/log/LogEntry.h"
#include "core/log/LoggedAlarm.h"

#include <list>
#include <vector>

// An alarm's activation or deactivation, with the other active alarms and the main ventilation
// settings of that moment.
class LogEntry_Alarm : public LogEntry
{
public:
    // `active`: the alarm manager's active alarms in its order. AlarmT implements LoggedAlarm.
    template <typename AlarmT>
    LogEntry_Alarm(const AlarmT* alarm, bool muted, const std::list<const AlarmT*>& active)
        : LogEntry_Alarm(static_cast<const LoggedAlarm&>(*alarm), muted, idsOf(active))
    {
    }

    LogEntry_Alarm(const LoggedAlarm& alarm, bool muted, const std::vector<int>& activeIds);

private:
    template <typename AlarmT>
    static std::vector<int> idsOf(const std::list<const AlarmT*>& alarms)
    {
        std::vector<int> ids;
        for (const AlarmT* a : alarms)
            ids.push_back(static_cast<const LoggedAlarm*>(a)->getId());
        return ids;
    }
};
