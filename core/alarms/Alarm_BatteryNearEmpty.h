#pragma once

#include "core/alarms/TimedAlarm.h"

struct BatteryInfo;

// The battery reports a known remaining time; the text shows it as "m:ss".
class Alarm_BatteryNearEmpty : public TimedAlarm
{
    Q_OBJECT

public:
    Alarm_BatteryNearEmpty(AlarmManager* const manager, int id);

private slots:
    void newBatteryInfo(const BatteryInfo& info);
};
