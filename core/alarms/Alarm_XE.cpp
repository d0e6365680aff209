/*
 * Mirrors one bit of the controller's alarm word. Each alarm-changed event sets the alarm from
 * that bit, and a deferred first check picks up a bit that was already set at start.
 */
#include "core/alarms/Alarm_XE.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

#include <QTimer>

Alarm_XE::Alarm_XE(AlarmManager* const manager, int id, int xeBit, ALARM_PRIO prio, const BasicsPath& textKey)
    : Alarm(manager, id, prio, I18nString(textKey))
    , xeBit(xeBit)
{
    if (!global::ioManager)
        return;
    CRVX_CALL(Diagnostics::Error,
              connect(global::ioManager, &IoManager::event_alarmChanged, this, &Alarm_XE::alarmChanged));
    // Not from here: no alarm may become active while its manager is being built.
    QTimer::singleShot(0, this, &Alarm_XE::initialCheck);
}

void Alarm_XE::alarmChanged(const VentilatorStatus& status)
{
    // xeBit is a mask: any bit set in status.alarms & xeBit activates the alarm, and none clears
    // it.
    setActive((status.alarms & xeBit) != 0);
}

void Alarm_XE::initialCheck()
{
    if (global::ioManager)
        alarmChanged(global::ioManager->status);
}
