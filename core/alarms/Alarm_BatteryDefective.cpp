/*
 * Raises the medium-priority battery-defective alarm from each battery record the I/O manager
 * sends, passing it through TimedAlarm's minimum active time.
 */
#include "core/alarms/Alarm_BatteryDefective.h"

#include "core/io/BatteryInfo.h"
#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

Alarm_BatteryDefective::Alarm_BatteryDefective(AlarmManager* const manager, int id)
    : TimedAlarm(manager, id, PRIO_MEDIUM, I18nString(BasicsPath("strings/alarms/batteryDefective")))
{
    if (global::ioManager)
        CRVX_CALL(Diagnostics::Error,
                  connect(global::ioManager, &IoManager::newBatteryInfo, this, &Alarm_BatteryDefective::newBatteryInfo));
}

void Alarm_BatteryDefective::newBatteryInfo(const BatteryInfo& info)
{
    // Active when the gauge's presence flag and the comparator's verdict disagree, or when the
    // record reports an error. Example: present with comp_battery_good 0 raises it.
    setActive(info.batteryPresent != (info.comp_battery_good != 0) || info.hasError());
}
