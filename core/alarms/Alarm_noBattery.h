#pragma once

#include "core/alarms/TimedAlarm.h"

struct BatteryInfo;

// No battery inserted: neither the gauge nor the comparator sees one.
class Alarm_noBattery : public TimedAlarm
{
    Q_OBJECT

public:
    Alarm_noBattery(AlarmManager* const manager, int id);

private slots:
    void newBatteryInfo(const BatteryInfo& info);
};
