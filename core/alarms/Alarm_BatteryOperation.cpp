/*
 * Turns battery records into a short announcement of battery operation. The first discharging
 * record raises the alarm and starts t. On timeout, suppress clears the alarm and sets suppressed,
 * and only a non-discharging record resets that state.
 */
#include "core/alarms/Alarm_BatteryOperation.h"

#include "core/io/BatteryInfo.h"
#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

Alarm_BatteryOperation::Alarm_BatteryOperation(AlarmManager* const manager, int id)
    : TimedAlarm(manager, id, PRIO_LOW, I18nString(BasicsPath("strings/alarms/batteryOperation")))
{
    t.setInterval(announceMs);
    CRVX_CALL(Diagnostics::Error, connect(&t, &QTimer::timeout, this, &Alarm_BatteryOperation::suppress));
    if (global::ioManager)
        CRVX_CALL(Diagnostics::Error,
                  connect(global::ioManager, &IoManager::newBatteryInfo, this, &Alarm_BatteryOperation::newBatteryInfo));
}

void Alarm_BatteryOperation::newBatteryInfo(const BatteryInfo& info)
{
    const bool discharging = info.isDischarging();
    // While idle, only a discharging record matters. Once the alarm is active or suppressed,
    // further discharging records change nothing, so each discharge phase is announced once.
    if (!suppressed && !isActive()) {
        if (discharging) {
            setActive(true);
            t.start(announceMs);
        }
        return;
    }
    if (discharging)
        return;
    setActive(false);
    suppressed = false;
    t.stop();
}

void Alarm_BatteryOperation::suppress()
{
    setActive(false);
    suppressed = true;
    t.stop();
}
