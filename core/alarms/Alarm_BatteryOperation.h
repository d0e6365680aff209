#pragma once

#include "core/alarms/TimedAlarm.h"

#include <QTimer>

struct BatteryInfo;

// Announces each start of battery operation for announceMs, then stays quiet until the battery
// stops discharging.
class Alarm_BatteryOperation : public TimedAlarm
{
    Q_OBJECT

public:
    static constexpr int announceMs = 10000;

    Alarm_BatteryOperation(AlarmManager* const manager, int id);

private slots:
    void newBatteryInfo(const BatteryInfo& info);
    void suppress();

private:
    QTimer t;
    bool suppressed = false;

    friend class TestAlarmKinds;
};
