#pragma once

#include "core/alarms/Alarm.h"

// The device error: raised by the first device-error event and never cleared.
class Alarm_DeviceError : public Alarm
{
    Q_OBJECT

public:
    Alarm_DeviceError(AlarmManager* const manager, int id);
};
