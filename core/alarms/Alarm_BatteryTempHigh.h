#pragma once

#include "core/alarms/TimedAlarm.h"

class BasicSetting;
struct BatteryInfo;

// The battery is too hot: airmix (which loads the battery most) is switched off and blocked until the
// battery has cooled down well below the alarm threshold.
class Alarm_BatteryTempHigh : public TimedAlarm
{
    Q_OBJECT

public:
    // Tenths of a degree Celsius.
    static constexpr int hotFrom = 800;
    static constexpr int cooledBelow = 600;

    Alarm_BatteryTempHigh(AlarmManager* const manager, int id);

private slots:
    void newBatteryInfo(const BatteryInfo& info);
    void airmixChanged(const BasicSetting& setting);
    void disableAirmix();

private:
    static void setAirmixBlocked(int blocked);
};
