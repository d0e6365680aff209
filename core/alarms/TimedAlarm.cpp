#include "core/alarms/TimedAlarm.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

#include <QElapsedTimer>

TimedAlarm::TimedAlarm(AlarmManager* const manager, int id, ALARM_PRIO prio, const I18nString& text)
    : Alarm(manager, id, prio, text)
{
    CRVX_CALL(Diagnostics::Error,
              connect(&disableTimer, &QTimer::timeout, this, &TimedAlarm::delayedDeactivation));
}

void TimedAlarm::setActive(bool on)
{
    if (!isActive()) {
        if (on) {
            activeSince = now();
            Alarm::setActive(true);
        }
        return;
    }
    // Active and the condition is back: a pending delayed deactivation is deliberately left running,
    // so the alarm still goes inactive when the timer fires and is raised again by the next report
    // that finds the condition.
    if (on || disableTimer.isActive())
        return;
    const qint64 remaining = minActiveMs - (now() - activeSince);
    if (remaining <= 0)
        Alarm::setActive(false);
    else
        disableTimer.start(int(remaining));
}

void TimedAlarm::delayedDeactivation()
{
    Alarm::setActive(false);
    disableTimer.stop();
}

qint64 TimedAlarm::now()
{
    if (global::ioManager)
        return global::ioManager->uptimeMs();
    static QElapsedTimer clock; // without a device (tools): the process's own clock
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}
