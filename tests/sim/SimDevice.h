#pragma once

// A switched-on simulation for tests: the simulated I/O manager with its diagnostics recorded, the
// repository and the settings, on a clock that moves only when the test ticks it.

#include "core/diagnostics/Diagnostics.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/settings/StepFunctions.h"
#include "core/texts/Basics.h"
#include "sim/SimIoManager.h"
#include "tests/sim/FakeClock.h"
#include "tests/support/SettingNamed.h"

#include <QTest>

#include <memory>

// The simulated I/O manager with its diagnostics recorded instead of printed or fatal.
class TestIo : public SimIoManager
{
public:
    explicit TestIo(SimClock* clock) : SimIoManager(clock) {}

    void log(int level, const char* /*location*/, const char* message) override
    {
        if (level != Diagnostics::Status)
            lines.append({level, message});
    }
    void fatal() override { ++fatalStops; }

    QByteArrayList messages(int level) const
    {
        QByteArrayList result;
        for (const auto& line : lines) {
            if (line.first == level)
                result.append(line.second);
        }
        return result;
    }

    AirmixTimer& airmix() { return airmixTimer; }

    QList<QPair<int, QByteArray>> lines;
    int fatalStops = 0;
};

struct Packet
{
    int channel;
    qint64 index;
    int count;
    int produced;
    QList<int> samples;
};

// A switched-on simulation on a clock of its own: the I/O manager, the repository and the settings.
// Ticks are run by invoking the wrapper's timer slot after advancing the clock.
struct SimDevice
{
    SimDevice()
        : io(std::make_unique<TestIo>(&clock))
        , basics(QStringLiteral(":basics.bxml"), QStringLiteral(":languages.bxml"))
    {
        settings.init(false);
        StepFunctions::registerAll(settings);
        record();
    }

    ~SimDevice() { io.reset(); }

    SimWrapper& wrapper() { return io->simulation(); }
    const corvex::model::VentModelInputs& inputs() { return wrapper().modelInputs(); }
    Setting& operator[](const char* name) const { return settingNamed(settings, name); }

    void tick(qint64 ms)
    {
        clock.advance(ms);
        QVERIFY(QMetaObject::invokeMethod(&wrapper(), "timeSteps"));
    }
    void run(qint64 ms)
    {
        for (qint64 t = 0; t < ms; t += SimWrapper::tickMs)
            tick(SimWrapper::tickMs);
    }
    // Switch-off and on: a new I/O manager, the settings kept.
    void restart()
    {
        io.reset();
        io = std::make_unique<TestIo>(&clock);
        record();
        io->settingsReady();
    }
    QList<Packet> packets(int channel) const
    {
        QList<Packet> result;
        for (const Packet& p : received) {
            if (p.channel == channel)
                result.append(p);
        }
        return result;
    }

    FakeClock clock;
    std::unique_ptr<TestIo> io;
    Basics basics;
    SettingManager settings;
    QList<Packet> received;
    QStringList order; // "phase" and the channel numbers, as they arrive

private:
    void record()
    {
        QObject::connect(io.get(), &IoManager::newSensorData, [this](const InputDataHdr& data) {
            QCOMPARE(data.count, 1);
            const SensorDataHdr& b = *data.blocks;
            QCOMPARE(b.time, qint64(0));
            received.append(
                Packet{b.channel, b.index, b.count, b.produced, QList<int>(b.samples, b.samples + b.count)});
            order.append(QString::number(b.channel));
        });
        QObject::connect(io.get(), &IoManager::event_ventilationphaseChanged,
                         [this](const VentilatorStatus&) { order.append(QStringLiteral("phase")); });
    }
};
