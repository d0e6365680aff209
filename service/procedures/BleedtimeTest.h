#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>

struct InputDataHdr;
struct VentilatorStatus;

// The bleed-time test of the mixing chamber: the device ventilates with a fixed pressure-controlled
// setting, and from the third of eight inspirations on the largest pressure drop time that the
// controller reports is kept. Every way out of a running test returns the controller to service idle.
class BleedtimeTest : public QObject
{
    Q_OBJECT

public:
    enum class State { Idle = 0, Entering = 1, Counting = 2, Finished = 3 };
    Q_ENUM(State)

    static constexpr int inspirations = 8;
    static constexpr int ignoredInspirations = 2; // their drop times are not representative
    static constexpr std::chrono::milliseconds enterTimeout{5000};
    static constexpr std::chrono::milliseconds breathTimeout{4000};

    BleedtimeTest();
    ~BleedtimeTest() override;

    void start();
    void stop();
    // The largest drop time once the test has finished, else 0.
    int result() const;
    State state() const { return current; }
    // The times the controller is given; the tests shorten them.
    void setTimeouts(std::chrono::milliseconds entering, std::chrono::milliseconds breath);

signals:
    // 0 at the start, the inspirations counted so far (8 at the end), -1 when the test was aborted.
    void progress(int count);

private slots:
    void newSensorData(const InputDataHdr& data);
    void processFSM(const VentilatorStatus& status);
    void timeout();

private:
    // Whether the phase change from `previous` to `phase` while counting shows an inspiration.
    bool inspirationSeen(int32_t phase, int32_t previous) const;
    void abandon();

    State current = State::Idle;
    QTimer timer;
    int count = 0;
    int maxDropTime = 0;
    std::chrono::milliseconds enterMs = enterTimeout;
    std::chrono::milliseconds breathMs = breathTimeout;
};
