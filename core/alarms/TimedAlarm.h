#pragma once

#include "core/alarms/Alarm.h"

#include <QTimer>

// An alarm that stays active for at least minActiveMs, so a flickering condition is still announced
// long enough to be noticed.
class TimedAlarm : public Alarm
{
    Q_OBJECT

public:
    static constexpr int minActiveMs = 3000;

    TimedAlarm(AlarmManager* const manager, int id, ALARM_PRIO prio, const I18nString& text);

    void setActive(bool on) override;

private slots:
    void delayedDeactivation();

private:
    // The device's uptime in ms (the I/O manager's clock, so tests can step it).
    static qint64 now();

    QTimer disableTimer;
    qint64 activeSince = 0;

    friend class TestAlarmKinds;
};
