#include "sim/SimIoManager.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"

#include <QTimerEvent>

SimIoManager::SimIoManager(SimClock* clock)
    : pSim(clock)
{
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
    batteryTimer.start(batteryIntervalMs, this);
    isSimulation = true;
    versionInfo.overall = OverallVersion::get(true, versionInfo.epcVersion, QString(), QString());
}

void SimIoManager::settingsReady()
{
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
        airmixTimer.updateAirmix(*airmix);
    }
    // The due date lies beyond any date the simulation reaches: maintenance is never due.
    Setting* const maintenance = manager->getSetting(PATH::settings_maintenance, true);
    if (maintenance)
        maintenance->set(maintenance->getMaxValue());
}

void SimIoManager::startMetronome(int count)
{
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
    if (event->timerId() != batteryTimer.timerId()) {
        IoManager::timerEvent(event);
        return;
    }
    updateBatteryInfo(simulatedBattery());
}
