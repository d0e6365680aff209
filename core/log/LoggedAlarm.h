#pragma once

#include <QByteArray>

// What an alarm log entry needs to know of an alarm. The alarms implement it, so the log does not
// depend on them.
class LoggedAlarm
{
public:
    virtual ~LoggedAlarm() = default;

    virtual int getId() const = 0;
    virtual bool isActive() const = 0;
    // The alarm's text key, "strings/alarms/apnoe"; its last element names the alarm in the log.
    virtual QByteArray getTextKey() const = 0;
};
