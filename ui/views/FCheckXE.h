#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>

class IoManager;
struct VentilatorStatus;

// The controller's own test of valves, sensors and hose system during the function check: started
// with a controller command, followed through the device modes the controller reports, with the error
// bits it reports meanwhile gathered. `end` tells whether it ran to its end (done) or not (aborted).
class FCheckXE : public QObject
{
    Q_OBJECT

public:
    enum class State { Idle = 0, Starting = 1, Running = 2, Aborted = 3, Done = 4 };
    Q_ENUM(State)

    // The controller must report the running check within this time of the start command.
    static constexpr std::chrono::milliseconds startTimeout{1000};

    explicit FCheckXE(IoManager& io);
    // Stops the controller's check, whatever the state: the screen may go while it runs.
    ~FCheckXE() override;

    void start();

    State getState() const { return state; }
    bool isFinished() const { return state == State::Aborted || state == State::Done; }
    uint64_t getErrors() const { return errors; }

signals:
    void end();

private slots:
    void processFSM(const VentilatorStatus& s);
    void timeout();

private:
    void finish(State final);

    IoManager& io;
    State state = State::Idle;
    uint64_t errors = 0;
    QTimer timer;
};
