/*
 * Derives the battery-weak alarm from each battery record, passing it through TimedAlarm's minimum
 * active time.
 */
#include "core/alarms/Alarm_BatteryWeak.h"

#include "core/io/BatteryInfo.h"
#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

Alarm_BatteryWeak::Alarm_BatteryWeak(AlarmManager* const manager, int id)
    : TimedAlarm(manager, id, PRIO_MEDIUM, I18nString(BasicsPath("strings/alarms/batteryWeak")))
{
    if (global::ioManager)
        CRVX_CALL(Diagnostics::Error,
                  connect(global::ioManager, &IoManager::newBatteryInfo, this, &Alarm_BatteryWeak::newBatteryInfo));
}

void Alarm_BatteryWeak::newBatteryInfo(const BatteryInfo& info)
{
    // Needs a present battery with no error, comp_net_good 0 and a capacity from 22 to 28 per
    // cent. Example: 21 stays inactive and 28 raises the alarm.
    setActive(info.batteryPresent && info.comp_net_good == 0 && !info.hasError() && info.capacity > weakAbove
              && info.capacity <= weakUpTo);
}
