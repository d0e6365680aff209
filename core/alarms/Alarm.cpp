/*
 * Implements the alarm base class. The constructor stores the priority, id and text, and keeps the
 * last section of the text's key as the log key. setActive hands off to activate or deactivate;
 * both ignore a repeat of the current state, and each real change is logged and reported to the
 * manager when one exists.
 */
#include "core/alarms/Alarm.h"

#include "core/alarms/AlarmManager.h"
#include "core/diagnostics/Diagnostics.h"

Alarm::Alarm(AlarmManager* const manager, int id, ALARM_PRIO prio, const I18nString& text)
    : QObject(manager)
    , alarmManager(manager)
    , prio(prio)
    , id(id)
    , text(text)
    , key(text.key().lastElement().latin1())
{
    if (!alarmManager)
        CRVX_LOG(Diagnostics::Warning, "no alarmManager is given, this should be the case during unittest only");
}

void Alarm::setActive(bool on)
{
    if (on)
        activate();
    else
        deactivate();
}

void Alarm::trigger()
{
    setActive(true);
}

void Alarm::activate()
{
    if (active)
        return;
    active = true;
    if (alarmManager)
        alarmManager->reportAlarmActivation(this);
    CRVX_LOG(Diagnostics::Info, "activated %s", getKey());
}

void Alarm::deactivate()
{
    if (!active)
        return;
    active = false;
    CRVX_LOG(Diagnostics::Info, "deactivated %s", getKey());
    if (alarmManager)
        alarmManager->reportAlarmDeactivation(this);
}
