#pragma once

#include "core/alarms/TimedAlarm.h"

struct BatteryInfo;

// Running on a healthy battery with little capacity left (the same bounds as the battery picture).
class Alarm_BatteryWeak : public TimedAlarm
{
    Q_OBJECT

public:
    // Capacity in per cent: weak above weakAbove up to and including weakUpTo.
    static constexpr int weakAbove = 21;
    static constexpr int weakUpTo = 28;

    Alarm_BatteryWeak(AlarmManager* const manager, int id);

private slots:
    void newBatteryInfo(const BatteryInfo& info);
};
