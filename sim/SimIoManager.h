#pragma once

#include "core/io/IoManager.h"
#include "sim/AlarmSimulation.h"
#include "sim/MetronomeSimulation.h"
#include "sim/SimWrapper.h"

#include <QBasicTimer>

// The I/O manager of the desktop simulation: it sets the simulation flag, owns the simulated
// ventilator and the sound simulations, and delivers a fixed battery record every second.
class SimIoManager : public IoManager
{
    Q_OBJECT

public:
    static constexpr int batteryIntervalMs = 1000;

    SimIoManager();

    bool isSimulationMode() override { return false; }
    void startMetronome(int count) override { mSim.start(count); }
    void muteMetronome(bool mute) override { mSim.setMute(mute); }
    void playSound(int id) override { alarmSim.play(id); }
    void* getSimulation() override { return &pSim; }
    SimWrapper& simulation() { return pSim; }

    // The battery record the simulation reports.
    static BatteryInfo simulatedBattery();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    SimWrapper pSim;
    MetronomeSimulation mSim;
    AlarmSimulation alarmSim;
    QBasicTimer batteryTimer;
};
