/*
 * Declares the alarm that follows one bit mask of the controller's alarm word, updated from status
 * events.
 */
#pragma once

#include "core/alarms/Alarm.h"

struct VentilatorStatus;

// One bit of the controller's alarm word.
class Alarm_XE : public Alarm
{
    Q_OBJECT

public:
    Alarm_XE(AlarmManager* const manager, int id, int xeBit, ALARM_PRIO prio, const BasicsPath& textKey);

private slots:
    void alarmChanged(const VentilatorStatus& status);
    void initialCheck();

private:
    const int xeBit;
};
