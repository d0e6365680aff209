/*
 * Raises the no-battery alarm from battery records, passing it through TimedAlarm's minimum active
 * time.
 */
#include "core/alarms/Alarm_noBattery.h"

#include "core/io/BatteryInfo.h"
#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

Alarm_noBattery::Alarm_noBattery(AlarmManager* const manager, int id)
    : TimedAlarm(manager, id, PRIO_MEDIUM, I18nString(BasicsPath("strings/alarms/noBattery")))
{
    if (global::ioManager)
        CRVX_CALL(Diagnostics::Error,
                  connect(global::ioManager, &IoManager::newBatteryInfo, this, &Alarm_noBattery::newBatteryInfo));
}

void Alarm_noBattery::newBatteryInfo(const BatteryInfo& info)
{
    // Both sources must agree. If only one sees a battery, the battery-defective alarm's
    // disagreement check applies instead.
    setActive(!info.batteryPresent && info.comp_battery_good == 0);
}
