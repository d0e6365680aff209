#include "core/alarms/Alarm_BatteryNearEmpty.h"

#include "core/io/BatteryInfo.h"
#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

Alarm_BatteryNearEmpty::Alarm_BatteryNearEmpty(AlarmManager* const manager, int id)
    : TimedAlarm(manager, id, PRIO_HIGH, I18nString(BasicsPath("strings/alarms/batteryNearEmpty")))
{
    // Stands until the first record with a known remaining time; also the longest text for the
    // text-length tests.
    setTextArg(QStringLiteral("99:99"));
    if (global::ioManager)
        CRVX_CALL(Diagnostics::Error,
                  connect(global::ioManager, &IoManager::newBatteryInfo, this, &Alarm_BatteryNearEmpty::newBatteryInfo));
}

void Alarm_BatteryNearEmpty::newBatteryInfo(const BatteryInfo& info)
{
    if (info.secondsRemaining < 0) {
        setActive(false);
        return;
    }
    setTextArg(QString::asprintf("%d:%02d", info.secondsRemaining / 60, info.secondsRemaining % 60));
    setActive(true);
}
