#pragma once

#include "core/io/IoManager.h"
#include "sim/AlarmSimulation.h"
#include "sim/MetronomeSimulation.h"
#include "sim/SimMemoryCard.h"
#include "sim/SimWrapper.h"

#include <QBasicTimer>

class SimClock;

// The I/O manager of the desktop simulation: it sets the simulation flag, answers the controller
// commands through the simulated ventilator, turns the ventilator's outputs into status events,
// delivers a fixed battery record every second and plays the sounds.
class SimIoManager : public IoManager
{
    Q_OBJECT

public:
    static constexpr int batteryIntervalMs = 1000;

    // Without a clock the simulated ventilator runs on the system clock.
    explicit SimIoManager(SimClock* clock = nullptr);

    bool isSimulationMode() override { return false; }
    void* getSimulation() override { return &pSim; }
    void settingsReady() override;
    // Nothing reaches the simulated device while the outputs are held.
    void startMetronome(int count) override;
    void muteMetronome(bool mute) override;
    void playSound(int id) override;
    // Kept as the I/O manager's calibration record; the desktop has nowhere else to keep it.
    bool saveCalibration(const CalibrationData& data) override;
    void sendXECommand(XE::Command command) override;
    // The simulated clock is the computer's: it is read as it stands and cannot be set from here.
    bool setRtcTime(qint64 time) override;
    bool getRtcTime(struct tm& time) override;

    SimWrapper& simulation() { return pSim; }

    // The memory card: the directory CORVEX_SD_CARD names.
    std::shared_ptr<MemoryCard> memoryCard() override { return card; }

    // The battery record the simulation reports.
    static BatteryInfo simulatedBattery();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    SimWrapper pSim;
    MetronomeSimulation mSim;
    AlarmSimulation alarmSim;
    const std::shared_ptr<SimMemoryCard> card = std::make_shared<SimMemoryCard>();
    QBasicTimer batteryTimer;
};
