#pragma once

#include "core/io/IoManager.h"
#include "sim/SimWrapper.h"

#include <QBasicTimer>

// The I/O manager of the desktop simulation: it sets the simulation flag, owns the simulated
// ventilator and delivers a fixed battery record every second.
class SimIoManager : public IoManager
{
    Q_OBJECT

public:
    static constexpr int batteryIntervalMs = 1000;

    SimIoManager();

    bool isSimulationMode() override { return false; }
    void* getSimulation() override { return &pSim; }
    SimWrapper& simulation() { return pSim; }

    // The battery record the simulation reports.
    static BatteryInfo simulatedBattery();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    SimWrapper pSim;
    QBasicTimer batteryTimer;
};
