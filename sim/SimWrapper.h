#pragma once

#include "core/io/InputDataHdr.h"
#include "core/io/XE.h"
#include "sim/model/VentModel.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class SimClock;
struct SampleCounters;

// The simulated ventilator's driver: it copies the ventilation settings into the model's inputs,
// steps the model in wall-clock time from a 20 ms timer, turns the model's outputs into signals and
// answers the controller commands with the device modes the controller would report.
class SimWrapper : public QObject
{
    Q_OBJECT

public:
    static constexpr int tickMs = 20;
    static constexpr int stepsPerMs = 25; // 40 us model steps
    // A longer stall than this is not caught up: the model would hold the GUI thread for minutes.
    static constexpr qint64 maxCatchUpMs = 1000;
    static constexpr int answerDelayMs = 100;
    static constexpr int functionCheckMs = 1000;
    // How long the model's command input holds one command before it takes the next: three of the
    // model's 10 ms command periods, so the command has reached its mode chart.
    static constexpr int commandHoldSteps = 3 * 10 * stepsPerMs;
    // A patient's airway resistance changes over tenths of a second, not within a model step: the
    // model's resistance follows its setting by one hPa/(l/s) every 8 ms (1 to 50 in about 0.4 s),
    // a pace the controller's pressure regulation and limit keep up with.
    static constexpr int stepsPerResistanceUnit = 8 * stepsPerMs;

    // Without a clock the system clock is used.
    explicit SimWrapper(SimClock* clock = nullptr);
    ~SimWrapper() override;

    // Starts stepping the model afresh; nothing while it already runs.
    void start();
    // From now on every change of a setting rewrites the model's inputs.
    void settingsReady();
    void sendXECommand(XE::Command command);
    void setTriggerInputs(bool accessoryEnabled, bool buttonPressed);

    bool isRunning() const { return timer.isActive(); }
    bool triggerEnabled() const { return model.inputs().triggerEnabled != 0; }
    bool triggerPressed() const { return model.inputs().triggerPressed != 0; }
    const corvex::model::VentModelInputs& modelInputs() const { return model.inputs(); }
    // The command input the model ends with once it has taken every command sent so far.
    int32_t lastCommandInput() const { return commandQueue.empty() ? model.inputs().command : commandQueue.back(); }
    // The model's internal signals (lung pressure among them), for tests and diagnostics.
    corvex::model::VentModelProbe modelProbe() const { return model.probe(); }

signals:
    void newSensorData(const InputDataHdr& data);
    void ventilationphaseChanged(bool stateInspiration);
    void alarmsChanged(int alarms);
    void quilotriggerChanged(int quilotriggerStatus);
    void deviceModeChanged(XE::DeviceMode dm);

private slots:
    void timeSteps();
    void setVentParams();
    void functionCheckDone();
    void triggerDeviceModeChange(XE::DeviceMode answered);

private:
    // Runs the model for `ms` milliseconds, collecting one pressure sample per millisecond.
    void runModel(qint64 ms);
    // The model sees a command only as a change of its command input, sampled every 10 ms: while it
    // runs, commands take the input one after the other, each held for commandHoldSteps, so that
    // none is overwritten unseen (service idle followed at once by a regulator's command, a start of
    // ventilation followed by a service command in the same tick).
    void queueCommand(int32_t input);
    void takeNextCommand();
    // While the device is told the controller ventilates, a model held in its service or reserved
    // mode (which only a restart leaves) is restarted and asked to ventilate again.
    void releaseModelForVentilation();
    // Moves the model's resistance one step of its bounded rate towards the set one.
    void followResistance();
    void sendSensorData(bool phaseChanged, bool stateInspiration);
    void sendBlock(const SensorDataHdr& block);

    QTimer timer;
    bool inspiration = false;
    int16_t pressure = 0;
    uint16_t alarms = 0;
    uint16_t triggerStatus = 0;
    qint64 lastTickMs = 0;
    int count = 0;
    int sum = 0;
    XE::DeviceMode deviceMode = XE::Standby;
    std::deque<int32_t> commandQueue; // the command inputs the model has still to take, in order
    int commandHoldLeft = 0; // steps the command input keeps its present command
    // The lung resistance set, which the model's follows; base steps since the model's last moved.
    int16_t resistance = corvex::model::VentModelInputs{}.patsimR;
    int resistanceSteps = 0;

    uint8_t stepInspiration = 0; // the model's inspiration flag after its last step
    // The trigger accessory's press bit lasts one 10 ms model period, shorter than a tick: it is
    // kept from the step that shows it until the tick passes it on, so no press is lost.
    uint16_t pressLatch = 0;
    std::vector<int32_t> samples; // this tick's
    corvex::model::VentModel model;
    std::unique_ptr<SimClock> ownClock;
    SimClock& clock;
    SampleCounters& counters;
};
