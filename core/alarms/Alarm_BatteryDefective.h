#pragma once

#include "core/alarms/TimedAlarm.h"

struct BatteryInfo;

// The gauge and the comparator disagree about the battery, or the gauge reports a fault.
class Alarm_BatteryDefective : public TimedAlarm
{
    Q_OBJECT

public:
    Alarm_BatteryDefective(AlarmManager* const manager, int id);

private slots:
    void newBatteryInfo(const BatteryInfo& info);
};
