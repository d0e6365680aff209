#pragma once

#include "core/alarms/TimedAlarm.h"

#include <QTimer>

struct VentilatorStatus;

// The trigger accessory is missing in a mode that depends on it: ventilation falls back to the
// continuous form of the mode, and the alarm clears itself after fallbackMs or as soon as the
// accessory is connected.
class Alarm_Quilotrigger : public TimedAlarm
{
    Q_OBJECT

public:
    static constexpr int fallbackMs = 35000;
    static constexpr int checkMs = 1000;

    Alarm_Quilotrigger(AlarmManager* const manager, int id);

private slots:
    void quiloTriggerChanged(const VentilatorStatus& status);
    void timedCheck();
    void deactivate();

private:
    QTimer t;
    QTimer* const checkTimer; // child

    friend class TestAlarmKinds;
};
