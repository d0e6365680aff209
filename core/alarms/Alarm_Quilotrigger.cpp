#include "core/alarms/Alarm_Quilotrigger.h"

#include "core/alarms/FindSetting.h"
#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"
#include "core/io/VentilatorStatus.h"
#include "core/io/XE.h"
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
    const Setting* const optQXT = findSetting(PATH::settings_optQXT);
    if (!mode || !optQXT || !global::ioManager)
        return;
    const XE::VentilationMode current = liveVentilationMode(*global::settingManager);
    if ((status.quiloTriggerStatus & VentilatorStatus::triggerConnected) && optQXT->get() == 1) {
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
    using Mode = XE::VentilationMode;
    if (current == Mode::CPR152 || current == Mode::CPR302 || current == Mode::RSI_MANUAL) {
        setActive(true);
        mode->set(int(current == Mode::RSI_MANUAL ? Mode::RSI_CONT : Mode::CPR100));
        t.start(fallbackMs);
    }
}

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
