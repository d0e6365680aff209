/*
 * Latches the device-error alarm on the I/O manager's deviceError signal; nothing in it ever
 * clears the alarm.
 */
#include "core/alarms/Alarm_DeviceError.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

#include <QTimer>

Alarm_DeviceError::Alarm_DeviceError(AlarmManager* const manager, int id)
    : Alarm(manager, id, PRIO_DEVICE_ERROR, I18nString(BasicsPath("strings/alarms/device_error")))
{
    if (!global::ioManager)
        return;
    CRVX_CALL(Diagnostics::Error, connect(global::ioManager, &IoManager::deviceError, this, &Alarm_DeviceError::trigger));
    // An error already present at construction is raised on the next event-loop turn, after the
    // manager has finished building.
    if (global::ioManager->isDeviceError())
        QTimer::singleShot(0, this, &Alarm_DeviceError::trigger);
}
