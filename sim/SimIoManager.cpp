#include "sim/SimIoManager.h"

#include "core/io/Diagnostics.h"

#include <QTimerEvent>

SimIoManager::SimIoManager()
{
    status.quiloTriggerStatus =
        (status.quiloTriggerStatus | VentilatorStatus::triggerConnected) & ~VentilatorStatus::triggerPressed;
    CRVX_CALL(Diagnostics::Error, connect(&mSim, &MetronomeSimulation::playDone, this,
                                          &IoManager::metronomePlayDone));
    batteryTimer.start(batteryIntervalMs, this);
    isSimulation = true;
    versionInfo.overall = OverallVersion::get(true, versionInfo.epcVersion, QString(), QString());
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
