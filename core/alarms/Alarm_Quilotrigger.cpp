/*
 * Checks the trigger accessory on each status event and once every checkMs. When the accessory is
 * missing in a mode that needs it, the mode setting is switched to its fallback, the alarm is
 * raised and t is started, so that deactivate clears the alarm after fallbackMs.
 */
#include "core/alarms/Alarm_Quilotrigger.h"

#include "core/alarms/FindSetting.h"
#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"
#include "core/io/VentilatorStatus.h"
#include "core/io/XE.h"
#include "core/settings/VentilationSettings.h"
#include "resources/Path.h"

Alarm_Quilotrigger::Alarm_Quilotrigger(AlarmManager* const manager, int id)
    : TimedAlarm(manager, id, PRIO_MEDIUM, I18nString(BasicsPath("strings/alarms/Quilotrigger")))
    , checkTimer(new QTimer(this))
{
    CRVX_CALL(Diagnostics::Error, connect(&t, &QTimer::timeout, this, &Alarm_Quilotrigger::deactivate));
    CRVX_CALL(Diagnostics::Error, connect(checkTimer, &QTimer::timeout, this, &Alarm_Quilotrigger::timedCheck));
    if (global::ioManager)
        CRVX_CALL(Diagnostics::Error, connect(global::ioManager, &IoManager::event_quilotriggerChanged, this,
                                              &Alarm_Quilotrigger::quiloTriggerChanged));
    checkTimer->start(checkMs);
}

void Alarm_Quilotrigger::quiloTriggerChanged(const VentilatorStatus& status)
{
    Setting* const mode = findSetting(PATH::settings_ventilationMode);
    // A mode setting that was found also means the setting manager used below exists.
    if (!mode || !global::ioManager)
        return;
    if (global::settingManager->ventilation().triggerAccessoryConnected(status)) {
        // During an event the kept record is still the previous one: nothing to do unless the
        // accessory has just been connected.
        if (global::ioManager->status.quiloTriggerStatus & VentilatorStatus::triggerConnected)
            return;
        if (isActive()) {
            setActive(false);
            t.stop();
        }
        return;
    }
    // If the mode has no form that depends on the trigger, withoutTriggerAccessory returns it
    // unchanged and nothing happens.
    const XE::VentilationMode current = XE::VentilationMode(mode->get());
    const XE::VentilationMode fallback = XE::withoutTriggerAccessory(current);
    if (fallback == current)
        return;
    setActive(true);
    mode->set(int(fallback));
    // The mode is switched first, so the next check finds fallback equal to current and stops. t
    // restarts only on a new fallback.
    t.start(fallbackMs);
}

// The periodic check reuses the kept status record and catches states that no event reported.
void Alarm_Quilotrigger::timedCheck()
{
    if (global::ioManager)
        quiloTriggerChanged(global::ioManager->status);
}

void Alarm_Quilotrigger::deactivate()
{
    setActive(false);
    t.stop();
}
