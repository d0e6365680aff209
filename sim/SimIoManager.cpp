/*
 * Connects the simulated ventilator to the I/O manager. The constructor forwards the wrapper's
 * sensor, phase, alarm, trigger and device-mode signals, and the metronome's completion, to the
 * manager's handlers, and it starts the battery timer. settingsReady must run once the global
 * setting manager exists: it starts the model, subscribes it to setting changes, follows the
 * airmix setting and puts maintenance out of reach. Metronome, sound and controller commands are
 * dropped while outputsHeld() is true.
 */
#include "sim/SimIoManager.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"

#include <QDateTime>
#include <QTimerEvent>

#include <ctime>

SimIoManager::SimIoManager(SimClock* clock)
    : pSim(clock)
{
    // The trigger accessory starts out connected with its button released, whatever status bits
    // the base class began with.
    status.quiloTriggerStatus =
        (status.quiloTriggerStatus | VentilatorStatus::triggerConnected) & ~VentilatorStatus::triggerPressed;
    CRVX_CALL(Diagnostics::Error, connect(&pSim, &SimWrapper::newSensorData, this, &IoManager::newSensorData));
    CRVX_CALL(Diagnostics::Error, connect(&pSim, &SimWrapper::ventilationphaseChanged, this,
                                          &SimIoManager::simulateVentilationphase));
    CRVX_CALL(Diagnostics::Error, connect(&pSim, &SimWrapper::alarmsChanged, this, &SimIoManager::simulateAlarms));
    CRVX_CALL(Diagnostics::Error, connect(&pSim, &SimWrapper::quilotriggerChanged, this,
                                          &SimIoManager::simulateQuilotrigger));
    CRVX_CALL(Diagnostics::Error, connect(&pSim, &SimWrapper::deviceModeChanged, this,
                                          &SimIoManager::simulateDeviceMode));
    CRVX_CALL(Diagnostics::Error, connect(&mSim, &MetronomeSimulation::playDone, this,
                                          &IoManager::metronomePlayDone));
    // The first battery record comes one interval after construction, not at once; timerEvent
    // tells this timer apart by its id.
    batteryTimer.start(batteryIntervalMs, this);
    isSimulation = true;
    versionInfo.overall = OverallVersion::get(true, versionInfo.epcVersion, QString(), QString());
}

void SimIoManager::settingsReady()
{
    // The model is started before the manager check, so it runs even without a setting manager;
    // setVentParams then leaves its inputs as they are.
    pSim.start();
    pSim.settingsReady();
    SettingManager* const manager = global::settingManager;
    CRVX_ASSERT(Diagnostics::Error, manager);
    if (!manager)
        return;
    Setting* const airmix = manager->getSetting(PATH::settings_airmix, true);
    if (airmix) {
        CRVX_CALL(Diagnostics::Error,
                  connect(airmix, &BasicSetting::changed, &airmixTimer, &AirmixTimer::updateAirmix));
        // The changed signal reports only later changes, so the current airmix value is applied
        // once here.
        airmixTimer.updateAirmix(*airmix);
    }
    // The due date lies beyond any date the simulation reaches: maintenance is never due.
    Setting* const maintenance = manager->getSetting(PATH::settings_maintenance, true);
    if (maintenance)
        maintenance->set(maintenance->getMaxValue());
}

void SimIoManager::startMetronome(int count)
{
    // A held output drops the command rather than deferring it: nothing is replayed once the hold
    // ends.
    if (!outputsHeld())
        mSim.start(count);
}

void SimIoManager::muteMetronome(bool mute)
{
    if (!outputsHeld())
        mSim.setMute(mute);
}

void SimIoManager::playSound(int id)
{
    if (!outputsHeld())
        alarmSim.play(id);
}

void SimIoManager::sendXECommand(XE::Command command)
{
    if (!outputsHeld())
        pSim.sendXECommand(command);
}

bool SimIoManager::saveCalibration(const CalibrationData& data)
{
    calibration = data;
    return true;
}

bool SimIoManager::setRtcTime(qint64 /*time*/)
{
    return false;
}

// Fills the C struct tm from local time: years count from 1900, and months and the day of the year
// from 0. Qt numbers weekdays from Monday 1 to Sunday 7, so % 7 turns Sunday into 0 and leaves
// Monday as 1.
bool SimIoManager::getRtcTime(struct tm& time)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime clock = now.time();
    // Clears every field not set below.
    time = {};
    time.tm_year = date.year() - 1900;
    time.tm_mon = date.month() - 1;
    time.tm_mday = date.day();
    time.tm_hour = clock.hour();
    time.tm_min = clock.minute();
    time.tm_sec = clock.second();
    time.tm_wday = date.dayOfWeek() % 7; // Sunday is 0
    time.tm_yday = date.dayOfYear() - 1;
    time.tm_isdst = now.isDaylightTime() ? 1 : 0;
    return true;
}

// A fresh record on each call, built from fixed values rather than measured ones.
BatteryInfo SimIoManager::simulatedBattery()
{
    BatteryInfo info;
    info.batteryPresent = true;
    info.capacity = 70;
    info.statusWord = 128;
    info.statusFlag = true;
    info.energy_full = 49420000;
    info.cycle_count = 3;
    info.serial_number = 123;
    info.comp_battery_good = 1;
    return info;
}

void SimIoManager::timerEvent(QTimerEvent* event)
{
    // Any other timer belongs to the base class and is passed on to it.
    if (event->timerId() != batteryTimer.timerId()) {
        IoManager::timerEvent(event);
        return;
    }
    updateBatteryInfo(simulatedBattery());
}
