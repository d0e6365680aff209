/*
 * Watches the battery temperature and the airmix setting. From hotFrom on, the alarm is raised,
 * the airmix-blocked setting is set and airmix is forced off. Below cooledBelow, the alarm clears
 * and the block is lifted. Any attempt to switch airmix on while the alarm is active is undone
 * after the change has been delivered.
 */
#include "core/alarms/Alarm_BatteryTempHigh.h"

#include "core/alarms/FindSetting.h"
#include "core/io/BatteryInfo.h"
#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"
#include "resources/Path.h"

#include <QTimer>

Alarm_BatteryTempHigh::Alarm_BatteryTempHigh(AlarmManager* const manager, int id)
    : TimedAlarm(manager, id, PRIO_HIGH, I18nString(BasicsPath("strings/alarms/batteryTempHigh")))
{
    if (global::ioManager)
        CRVX_CALL(Diagnostics::Error,
                  connect(global::ioManager, &IoManager::newBatteryInfo, this, &Alarm_BatteryTempHigh::newBatteryInfo));
    if (const Setting* const airmix = findSetting(PATH::settings_airmix))
        CRVX_CALL(Diagnostics::Error,
                  connect(airmix, &BasicSetting::changed, this, &Alarm_BatteryTempHigh::airmixChanged));
}

void Alarm_BatteryTempHigh::newBatteryInfo(const BatteryInfo& info)
{
    // Records without a battery leave the state as it is, so an alarm already raised stays active.
    if (!info.batteryPresent)
        return;
    // Hysteresis: after a hot record, a reading of 700 (70.0 °C) keeps the alarm active; it clears
    // only below 600.
    if (info.temp >= hotFrom) {
        setAirmixBlocked(1);
        disableAirmix();
        setActive(true);
    } else if (isActive() && info.temp < cooledBelow) {
        setActive(false);
        setAirmixBlocked(0);
        // After cooling, airmix is set to 0 again; only the block is lifted, so airmix stays off
        // until it is switched on.
        disableAirmix();
    }
}

void Alarm_BatteryTempHigh::airmixChanged(const BasicSetting& setting)
{
    if (!isActive() || setting.get() == 0)
        return;
    // A block flag that is already set is reported as a warning, but the switch-off is still
    // scheduled.
    if (const Setting* const blocked = findSetting(PATH::settings_airmixBlocked); blocked && blocked->get() != 0)
        Diagnostics::callReturned(Diagnostics::Warning, Q_FUNC_INFO, __LINE__,
                                  "(global::settingManager->getSetting(PATH::settings_airmixBlocked))->get() != 0", 1);
    CRVX_LOG(Diagnostics::Info, "scheduling disableAirmix()");
    // Not from inside the change being delivered: the other receivers see it first.
    QTimer::singleShot(0, this, &Alarm_BatteryTempHigh::disableAirmix);
}

void Alarm_BatteryTempHigh::disableAirmix()
{
    if (Setting* const airmix = findSetting(PATH::settings_airmix))
        airmix->set(0);
}

void Alarm_BatteryTempHigh::setAirmixBlocked(int blocked)
{
    if (Setting* const setting = findSetting(PATH::settings_airmixBlocked))
        setting->set(blocked);
}
