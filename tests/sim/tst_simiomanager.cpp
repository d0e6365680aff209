#include "core/io/SensorName.h"
#include "sim/SampleCounters.h"
#include "tests/sim/SimDevice.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include <cstring>
#include <ctime>
#include <memory>

namespace {

QList<int> ramp(int from, int step, int n)
{
    QList<int> values;
    for (int i = 0; i < n; ++i)
        values.append(from + i * step);
    return values;
}

} // namespace

// The simulated I/O manager and its ventilator wrapper, on a stepped clock.
class TestSimIoManager : public QObject
{
    Q_OBJECT

private slots:
    void init() { SampleCounters::process() = SampleCounters(); }

    void commandTimeline_data();
    void commandTimeline();
    void samplePackets();
    void longTickSendsFirst500();
    void catchUpIsCapped();
    void pressureHeldAtPeep_data();
    void pressureHeldAtPeep();
    void serviceIdleLetsTheAirwayDown();
    void everyStartVentilates_data();
    void everyStartVentilates();
    void repeatedStartKeepsVentilating();
    void commandsOfOneTickAllReachTheModel_data();
    void commandsOfOneTickAllReachTheModel();
    void settingsCopied_data();
    void settingsCopied();
    void breathsReachTheIoManager();
    void alarmReachesTheIoManager();
    void onlyChangesAreEmitted();
    void everyPressReachesTheIoManager();
    void saveCalibrationKeepsTheRecord();
    void clockIsTheComputers();
    void settingsReadyStep();
};

void TestSimIoManager::commandTimeline_data()
{
    // (time in ms, command) and (time in ms, device mode answered).
    QTest::addColumn<QList<QPoint>>("commands");
    QTest::addColumn<QList<QPoint>>("answers");
    QTest::addColumn<QList<int>>("events"); // the device modes the I/O manager reports
    QTest::addColumn<int>("commandInput");
    QTest::addColumn<bool>("unhandled");
    QTest::newRow("51 ventilates") << QList<QPoint>{{0, 51}} << QList<QPoint>{{100, 2}} << QList<int>{2} << 51
                                   << false;
    QTest::newRow("52 takes the model to its service idle")
        << QList<QPoint>{{0, 51}, {200, 52}} << QList<QPoint>{{100, 2}, {300, 4}} << QList<int>{2, 4} << 52 << false;
    QTest::newRow("53 then standby after a second")
        << QList<QPoint>{{0, 53}} << QList<QPoint>{{100, 3}, {1000, 5}} << QList<int>{3, 5} << 56 << false;
    QTest::newRow("54 during the function check")
        << QList<QPoint>{{0, 53}, {500, 54}} << QList<QPoint>{{100, 3}, {600, 5}} << QList<int>{3, 5} << 56 << false;
    QTest::newRow("55 and 56 report standby")
        << QList<QPoint>{{0, 51}, {200, 55}, {400, 56}} << QList<QPoint>{{100, 2}, {300, 5}, {500, 5}}
        << QList<int>{2, 5} << 56 << false;
    QTest::newRow("0 clears the command input")
        << QList<QPoint>{{0, 51}, {200, 0}} << QList<QPoint>{{100, 2}, {300, 2}} << QList<int>{2} << 0 << false;
    QTest::newRow("commands in quick succession, each answered with its own mode")
        << QList<QPoint>{{0, 51}, {50, 52}} << QList<QPoint>{{100, 2}, {150, 4}} << QList<int>{2, 4} << 52 << false;
    QTest::newRow("10 is unhandled") << QList<QPoint>{{0, 51}, {200, 10}} << QList<QPoint>{{100, 2}, {300, 2}}
                                     << QList<int>{2} << 51 << true;
}

void TestSimIoManager::commandTimeline()
{
    QFETCH(QList<QPoint>, commands);
    SimDevice device;
    QList<QPoint> answers;
    QObject::connect(&device.wrapper(), &SimWrapper::deviceModeChanged, [&](XE::DeviceMode mode) {
        answers.append(QPoint(int(device.clock.nowMs()), mode));
    });
    QList<int> events;
    QObject::connect(device.io.get(), &IoManager::event_devicemodeChanged,
                     [&](const VentilatorStatus& status) { events.append(status.deviceMode); });

    for (const QPoint& command : commands) {
        device.clock.advance(command.x() - device.clock.nowMs());
        device.io->sendXECommand(XE::Command(command.y()));
    }
    device.clock.advance(3000);
    QTEST(answers, "answers");
    QTEST(events, "events");
    QTEST(int(device.inputs().command), "commandInput");
    QFETCH(bool, unhandled);
    QCOMPARE(device.io->messages(Diagnostics::Warning),
             unhandled ? QByteArrayList{"\"unhandled XE command 10\""} : QByteArrayList());
}

// The first packets carry the indices c, c + 10 and c + 15; the counters go on across a switch-off.
void TestSimIoManager::samplePackets()
{
    SimDevice device;
    device.io->settingsReady();
    device.tick(20);
    QCOMPARE(device.order, (QStringList{"10", "16", "17"}));
    const Packet paw = device.packets(PAW).at(0);
    QCOMPARE(paw.index, qint64(20));
    QCOMPARE(paw.count, 20);
    QCOMPARE(paw.produced, 20);
    const Packet aux0 = device.packets(AUX0).at(0);
    QCOMPARE(aux0.index, qint64(30));
    QCOMPARE(aux0.samples, ramp(1, 1, 20));
    const Packet aux1 = device.packets(AUX1).at(0);
    QCOMPARE(aux1.index, qint64(35));
    QCOMPARE(aux1.samples, ramp(-1, -1, 20));

    device.tick(13);
    QCOMPARE(device.packets(PAW).at(1).index, qint64(33));
    QCOMPARE(device.packets(AUX0).at(1).samples, ramp(21, 1, 13));
    QCOMPARE(device.packets(AUX1).at(1).index, qint64(48));

    device.tick(0); // no time passed: still three packets, empty
    QCOMPARE(device.received.size(), 9);
    for (const Packet& p : device.received.mid(6)) {
        QCOMPARE(p.count, 0);
        QCOMPARE(p.produced, 0);
    }

    device.restart();
    device.received.clear();
    device.tick(20);
    QCOMPARE(device.packets(PAW).at(0).index, qint64(53));
    QCOMPARE(device.packets(AUX0).at(0).samples.first(), 34);
    QCOMPARE(device.packets(AUX1).at(0).samples.last(), -53);
    QCOMPARE(device.io->fatalStops, 0);
}

// A stall of more than half a second: each packet holds the first 500 samples, all are counted.
void TestSimIoManager::longTickSendsFirst500()
{
    SimDevice device;
    device.io->settingsReady();
    device.tick(700);
    for (const int channel : {PAW, AUX0, AUX1}) {
        const Packet p = device.packets(channel).at(0);
        QCOMPARE(p.count, 500);
        QCOMPARE(p.produced, 700);
    }
    QCOMPARE(device.packets(PAW).at(0).index, qint64(700));
    QCOMPARE(device.packets(AUX0).at(0).samples.last(), 500);
    device.tick(20);
    QCOMPARE(device.packets(AUX0).at(1).samples.first(), 501);
    QCOMPARE(device.packets(PAW).at(1).index, qint64(720));
    QVERIFY(device.io->messages(Diagnostics::Warning).isEmpty());
}

// An hour asleep is not caught up: one second of model time is run and the rest logged once.
void TestSimIoManager::catchUpIsCapped()
{
    SimDevice device;
    device.io->settingsReady();
    device.tick(3600 * 1000);
    const Packet paw = device.packets(PAW).at(0);
    QCOMPARE(paw.produced, 1000);
    QCOMPARE(paw.index, qint64(1000));
    QCOMPARE(device.io->messages(Diagnostics::Warning),
             QByteArrayList{"\"simulation stalled for 3600000 ms: 3599000 ms skipped\""});
    device.tick(20);
    QCOMPARE(device.packets(PAW).at(1).produced, 20);
    QCOMPARE(device.io->messages(Diagnostics::Warning).size(), 1);
    device.tick(1000); // exactly the limit is still caught up in full
    QCOMPARE(device.packets(PAW).at(2).produced, 1000);
    QCOMPARE(device.io->messages(Diagnostics::Warning).size(), 1);
}

void TestSimIoManager::pressureHeldAtPeep_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("CPAP_ASB") << int(XE::VentilationMode::CPAP_ASB);
    QTest::newRow("DEMAND") << int(XE::VentilationMode::DEMAND);
    QTest::newRow("RSI_DEMAND") << int(XE::VentilationMode::RSI_DEMAND);
}

// One sample per millisecond in 1/128 hPa: 7 hPa is 896, from the first millisecond on.
void TestSimIoManager::pressureHeldAtPeep()
{
    QFETCH(int, mode);
    SimDevice device;
    device["ventilationMode"].set(mode);
    device["peep"].set(7);
    device.io->settingsReady();
    device.io->sendXECommand(XE::StartVentilation);
    device.run(4000);
    const QList<Packet> paw = device.packets(PAW);
    QCOMPARE(paw.size(), 200);
    for (const Packet& p : paw)
        QCOMPARE(p.samples, QList<int>(20, 896));
}

// A zero calibration in service mode must see the airway at ambient, not a ventilated lung.
void TestSimIoManager::serviceIdleLetsTheAirwayDown()
{
    SimDevice device;
    device["peep"].set(5);
    device.io->settingsReady();
    device.io->sendXECommand(XE::StartVentilation);
    const auto pawRange = [&device](qint64 ms) {
        device.received.clear();
        device.run(ms);
        QList<int> samples;
        for (const Packet& p : device.packets(PAW))
            samples += p.samples;
        const auto range = std::minmax_element(samples.cbegin(), samples.cend());
        return samples.isEmpty() ? std::pair(-1, -1) : std::pair(*range.first, *range.second);
    };
    device.run(5000);
    const auto ventilated = pawRange(6000);
    QVERIFY(ventilated.first >= 4 * 128); // PEEP
    QVERIFY(ventilated.second >= 10 * 128); // breaths
    device.io->sendXECommand(XE::ServiceIdle);
    device.run(5000);
    const auto idle = pawRange(2000);
    QVERIFY2(idle.first >= 0 && idle.second <= 13, // within 0.1 hPa of ambient
             qPrintable(QStringLiteral("%1..%2").arg(idle.first).arg(idle.second)));
}

void TestSimIoManager::everyStartVentilates_data()
{
    QTest::addColumn<QList<QPoint>>("commands"); // (time in ms, command); the last one is 51
    QTest::newRow("from standby") << QList<QPoint>{{0, 51}};
    QTest::newRow("after service idle") << QList<QPoint>{{0, 52}, {1000, 51}};
    QTest::newRow("service idle while ventilating") << QList<QPoint>{{0, 51}, {6000, 52}, {8000, 51}};
    QTest::newRow("after a flow setpoint") << QList<QPoint>{{0, 52}, {0, 10}, {1000, 51}};
    QTest::newRow("after a valve current") << QList<QPoint>{{0, 52}, {0, 2}, {1000, 51}};
    QTest::newRow("restart and start at once") << QList<QPoint>{{0, 52}, {1000, 55}, {1000, 51}};
    QTest::newRow("a tick after service idle") << QList<QPoint>{{0, 51}, {6000, 52}, {6020, 51}};
    QTest::newRow("start, then a valve enable") << QList<QPoint>{{0, 52}, {1000, 51}, {1000, 9}};
    QTest::newRow("function check, service, start")
        << QList<QPoint>{{0, 53}, {2000, 52}, {3000, 51}};
}

// Whatever came before, the device's start of ventilation ends with the model ventilating: its
// mode chart in ventilation and the airway pressure rising in every breath.
void TestSimIoManager::everyStartVentilates()
{
    QFETCH(QList<QPoint>, commands);
    SimDevice device;
    device["peep"].set(5);
    device.io->settingsReady();
    device.run(3000); // the controller's self-test
    qint64 now = 0;
    for (const QPoint& c : commands) {
        device.run(c.x() - now);
        now = c.x();
        device.io->sendXECommand(XE::Command(c.y()));
    }
    device.run(5000); // a restart goes through the self-test again
    QCOMPARE(int(device.wrapper().modelProbe().deviceMode), int(XE::Ventilating));
    // Freq 12: two breaths in each 10 s, each rising from the PEEP.
    for (int window = 0; window < 2; ++window) {
        device.received.clear();
        device.run(5000);
        int highest = 0;
        for (const Packet& p : device.packets(PAW)) {
            for (const int sample : p.samples)
                highest = std::max(highest, sample);
        }
        QVERIFY2(highest >= 10 * 128, qPrintable(QStringLiteral("window %1: %2").arg(window).arg(highest)));
    }
}

// A start while the model ventilates leaves its breaths alone.
void TestSimIoManager::repeatedStartKeepsVentilating()
{
    SimDevice device;
    device.io->settingsReady();
    device.io->sendXECommand(XE::StartVentilation);
    device.run(6000);
    QCOMPARE(int(device.wrapper().modelProbe().deviceMode), int(XE::Ventilating));
    device.io->sendXECommand(XE::StartVentilation);
    for (int t = 0; t < 3000; t += SimWrapper::tickMs) {
        device.tick(SimWrapper::tickMs);
        QCOMPARE(int(device.wrapper().modelProbe().deviceMode), int(XE::Ventilating));
    }
}

void TestSimIoManager::commandsOfOneTickAllReachTheModel_data()
{
    QTest::addColumn<QList<int>>("commands"); // sent together after the model ventilated (51 first: from standby)
    QTest::addColumn<int>("modelMode");
    QTest::newRow("start, then a valve enable") << QList<int>{51, 9} << int(XE::Ventilating);
    QTest::newRow("service idle, then a differential pressure") << QList<int>{52, 5} << int(XE::ServiceAndTest);
    QTest::newRow("service idle, then a valve current") << QList<int>{52, 2} << int(XE::ServiceAndTest);
    QTest::newRow("service idle, then a leak test") << QList<int>{52, 6} << int(XE::ServiceAndTest);
    QTest::newRow("service idle, then a valve calibration") << QList<int>{52, 8} << int(XE::ServiceAndTest);
}

// The model sees a command as a change of its command input: commands sent together (service idle
// and a regulator's command, a start and a service command) all reach it, in order.
void TestSimIoManager::commandsOfOneTickAllReachTheModel()
{
    QFETCH(QList<int>, commands);
    SimDevice device;
    device.io->settingsReady();
    device.run(3000); // the controller's self-test
    if (commands.first() != XE::StartVentilation) {
        device.io->sendXECommand(XE::StartVentilation);
        device.run(3000);
        QCOMPARE(int(device.wrapper().modelProbe().deviceMode), int(XE::Ventilating));
    }
    for (const int command : commands)
        device.io->sendXECommand(XE::Command(command));
    device.run(5000); // a restart goes through the self-test again
    QTEST(int(device.wrapper().modelProbe().deviceMode), "modelMode");
}

void TestSimIoManager::settingsCopied_data()
{
    QTest::addColumn<QStringList>("changes"); // "name=value", in order
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("peep");
    QTest::addColumn<int>("freq");
    QTest::addColumn<int>("pMax");
    QTest::addColumn<int>("pInsp");
    QTest::addColumn<int>("ti");
    // The catalogue's defaults: IPPV, peep 0, freq 12, i2e 37 (Ti 1852 ms), pMax 30, pInsp 10.
    QTest::newRow("IPPV: pInsp carries pMax") << QStringList{"peep=5", "pMax=35"} << 2 << 5 << 12 << 35 << 35 << 1852;
    QTest::newRow("PCV: pInsp its own") << QStringList{"ventilationMode=6", "pInsp=20", "freq=10"} << 6 << 0 << 10
                                        << 30 << 20 << 2222;
    QTest::newRow("BiLevel") << QStringList{"ventilationMode=4", "pInsp=15"} << 4 << 0 << 12 << 30 << 15 << 1852;
    QTest::newRow("paused") << QStringList{"peep=5", "ventilationPaused=1"} << 2 << 0 << 0 << 30 << 30 << 1852;
    QTest::newRow("pause ended") << QStringList{"peep=5", "ventilationPaused=1", "ventilationPaused=0"} << 2 << 5
                                 << 12 << 30 << 30 << 1852;
    QTest::newRow("CPR100 without the pMax alarm")
        << QStringList{"cprPMaxAlarm=0", "ventilationMode=101"} << 2 << 0 << 12 << 0 << 30 << 1852;
    QTest::newRow("CPR152 with the pMax alarm") << QStringList{"ventilationMode=102"} << 10 << 0 << 12 << 30 << 30
                                                << 1852;
    QTest::newRow("CPR302") << QStringList{"ventilationMode=103"} << 10 << 0 << 12 << 30 << 30 << 1852;
    QTest::newRow("no pMax alarm outside CPR") << QStringList{"cprPMaxAlarm=0"} << 2 << 0 << 12 << 30 << 30 << 1852;
    QTest::newRow("INHALATION") << QStringList{"ventilationMode=104"} << 12 << 0 << 12 << 30 << 10 << 1852;
    QTest::newRow("RSI_DEMAND") << QStringList{"ventilationMode=105"} << 5 << 0 << 12 << 30 << 10 << 1852;
    QTest::newRow("RSI_CONT") << QStringList{"ventilationMode=106"} << 2 << 0 << 12 << 30 << 30 << 1852;
    QTest::newRow("RSI_MANUAL") << QStringList{"ventilationMode=107"} << 10 << 0 << 12 << 30 << 30 << 1852;
    QTest::newRow("DEMAND") << QStringList{"ventilationMode=108"} << 5 << 0 << 12 << 30 << 10 << 1852;
    QTest::newRow("CPAP_ASB") << QStringList{"ventilationMode=5"} << 5 << 0 << 12 << 30 << 10 << 1852;
}

// Every change of a setting rewrites the inputs at once, without waiting for a tick; only the
// running lung's resistance follows its setting over a few tenths of a second.
void TestSimIoManager::settingsCopied()
{
    QFETCH(QStringList, changes);
    SimDevice device;
    device.io->settingsReady();
    for (const QString& change : changes) {
        const QStringList parts = change.split(QLatin1Char('='));
        QVERIFY(device[parts.at(0).toLatin1().constData()].set(parts.at(1).toInt()));
    }
    device["patsimC"].set(20);
    device["patsimR"].set(12);
    device["vt"].set(450);
    device["pAsb"].set(8);
    const corvex::model::VentModelInputs& in = device.inputs();
    QTEST(int(in.mode), "mode");
    QTEST(int(in.peep), "peep");
    QTEST(int(in.freq), "freq");
    QTEST(int(in.pMax), "pMax");
    QTEST(int(in.pInsp), "pInsp");
    QTEST(int(in.ti), "ti");
    QCOMPARE(int(in.patsimC), 20);
    QCOMPARE(int(in.vt), 450);
    QCOMPARE(int(in.pAsb), 8);
    device.run(500);
    QCOMPARE(int(in.patsimR), 12);
    QCOMPARE(device.io->fatalStops, 0);
}

// With the model: after its self-test the controller ventilates on command 51; the phase event
// comes before the packets of its tick, the inspiration lasts the model's Ti and the pressure rises.
void TestSimIoManager::breathsReachTheIoManager()
{
    SimDevice device;
    QList<QPair<qint64, int>> phases;
    QObject::connect(device.io.get(), &IoManager::event_ventilationphaseChanged,
                     [&](const VentilatorStatus& s) { phases.append({device.clock.nowMs(), s.inspiration}); });
    device.io->settingsReady();
    device.run(3000);
    device.io->sendXECommand(XE::StartVentilation);
    device.run(12000);

    QVERIFY2(phases.size() >= 4, qPrintable(QString::number(phases.size())));
    QCOMPARE(phases.at(0).second, 1);
    for (int i = 1; i < phases.size(); ++i)
        QCOMPARE(phases.at(i).second, 1 - phases.at(i - 1).second);
    const qint64 ti = phases.at(1).first - phases.at(0).first;
    QVERIFY2(qAbs(ti - 1852) <= 40, qPrintable(QString::number(ti)));
    const qint64 period = phases.at(2).first - phases.at(0).first;
    QVERIFY2(qAbs(period - 5000) <= 40, qPrintable(QString::number(period)));

    for (int i = 0; i < device.order.size(); ++i) {
        if (device.order.at(i) == QLatin1String("phase")) {
            QCOMPARE(device.order.value(i - 1), QStringLiteral("17"));
            QCOMPARE(device.order.value(i + 1), QStringLiteral("10"));
        }
    }
    int highest = 0;
    for (const Packet& p : device.packets(PAW)) {
        for (const int sample : p.samples)
            highest = qMax(highest, sample);
    }
    QVERIFY2(highest > 10 * 128, qPrintable(QString::number(highest)));
}

// A pMax below the pressure the breath needs: the controller's high-pressure bit reaches the I/O
// manager after two breaths, and the event carries the word.
void TestSimIoManager::alarmReachesTheIoManager()
{
    constexpr int airwayPressureHigh = 0x0020;
    SimDevice device;
    device["pMax"].set(15);
    device["patsimC"].set(20);
    QList<QPair<qint64, int>> words;
    QObject::connect(device.io.get(), &IoManager::event_alarmChanged,
                     [&](const VentilatorStatus& s) { words.append({device.clock.nowMs(), s.alarms}); });
    device.io->settingsReady();
    device.run(3000);
    device.io->sendXECommand(XE::StartVentilation);
    device.run(20000);
    QVERIFY(!words.isEmpty());
    QVERIFY2(words.first().second & airwayPressureHigh, qPrintable(QString::number(words.first().second, 16)));
    // Two breaths of 5 s: the second ends about 10 s after ventilation starts.
    QVERIFY2(words.first().first > 3000 + 5000 && words.first().first < 3000 + 12000,
             qPrintable(QString::number(words.first().first)));
    QCOMPARE(device.io->status.alarms & airwayPressureHigh, airwayPressureHigh);
}

// The wrapper reports the alarm word and the trigger status every tick; the I/O manager passes on
// only changes. The accessory is taken as connected after its debounce (about 210 ms).
void TestSimIoManager::onlyChangesAreEmitted()
{
    SimDevice device;
    QSignalSpy wrapperTrigger(&device.wrapper(), &SimWrapper::quilotriggerChanged);
    QSignalSpy wrapperAlarms(&device.wrapper(), &SimWrapper::alarmsChanged);
    QList<int> triggerEvents;
    QObject::connect(device.io.get(), &IoManager::event_quilotriggerChanged,
                     [&](const VentilatorStatus& s) { triggerEvents.append(s.quiloTriggerStatus); });
    int alarmEvents = 0;
    QObject::connect(device.io.get(), &IoManager::event_alarmChanged, [&](const VentilatorStatus&) { ++alarmEvents; });
    device.io->settingsReady();
    device.run(600);
    QCOMPARE(wrapperTrigger.size(), 30);
    QCOMPARE(wrapperAlarms.size(), 30);
    QCOMPARE(triggerEvents, (QList<int>{0, 2}));
    QCOMPARE(alarmEvents, 0); // the word stays 0 while the controller tests itself
    QCOMPARE(device.io->status.quiloTriggerStatus, 2);
}

// The press bit lasts one 10 ms model period, half a tick: whichever half of a tick it falls in,
// every press reaches the I/O manager as a rising press bit. (Ticks vary in length on the desktop,
// so both halves occur.)
void TestSimIoManager::everyPressReachesTheIoManager()
{
    SimDevice device;
    device["ventilationMode"].set(int(XE::VentilationMode::CPR152));
    device["freq"].set(50);
    int presses = 0;
    QObject::connect(device.io.get(), &IoManager::event_quilotriggerChanged, [&](const VentilatorStatus& s) {
        presses += (s.quiloTriggerStatus & VentilatorStatus::triggerEvent) ? 1 : 0;
    });
    device.io->settingsReady();
    device.io->sendXECommand(XE::StartVentilation);
    device.run(3000);
    constexpr int pressCount = 8;
    for (int i = 0; i < pressCount; ++i) {
        device.wrapper().setTriggerInputs(true, true);
        if (i % 2)
            device.tick(10); // moves the ticks by one model period against the press
        device.run(300);
        device.wrapper().setTriggerInputs(true, false);
        device.run(2000);
    }
    QCOMPARE(presses, pressCount);
}

void TestSimIoManager::saveCalibrationKeepsTheRecord()
{
    SimDevice device;
    CalibrationData data;
    data.flowCalValid = 1;
    data.sensorOffset[2] = -17;
    data.valveCalState = XE::Calibrated;
    data.airmixValve.current[9] = 4321;
    QVERIFY(device.io->saveCalibration(data));
    QCOMPARE(std::memcmp(&device.io->calibration, &data, sizeof data), 0);
}

// The real-time clock reads the computer's local time, valid; setting it fails, since the simulation
// cannot set the computer's clock.
void TestSimIoManager::clockIsTheComputers()
{
    SimDevice device;
    QDateTime before = QDateTime::currentDateTime();
    before = before.addMSecs(-before.time().msec()); // the clock reads whole seconds
    struct tm rtc = {};
    QVERIFY(device.io->getRtcTime(rtc));
    const QDateTime after = QDateTime::currentDateTime();
    const QDateTime read(QDate(rtc.tm_year + 1900, rtc.tm_mon + 1, rtc.tm_mday),
                         QTime(rtc.tm_hour, rtc.tm_min, rtc.tm_sec));
    QVERIFY2(read >= before && read <= after,
             qPrintable(read.toString(Qt::ISODate) + " vs " + after.toString(Qt::ISODate)));
    QCOMPARE(rtc.tm_wday, read.date().dayOfWeek() % 7);
    QCOMPARE(rtc.tm_yday, read.date().dayOfYear() - 1);

    QVERIFY(!device.io->setRtcTime(QDateTime(QDate(2020, 1, 1), QTime(12, 0)).toSecsSinceEpoch()));
    QVERIFY(device.io->getRtcTime(rtc));
    QVERIFY(rtc.tm_year + 1900 >= after.date().year());
}

// Maintenance is never due in the simulation; the airmix setting drives the airmix count; the
// ventilator runs.
void TestSimIoManager::settingsReadyStep()
{
    SimDevice device;
    device["maintenance"].set(0);
    device["airmix"].set(1);
    QVERIFY(!device.wrapper().isRunning());
    device.io->settingsReady();
    QVERIFY(device.wrapper().isRunning());
    QCOMPARE(device["maintenance"].get(), device["maintenance"].getMaxValue());
    QVERIFY(device.io->secondsToMaintenance() > 0);
    QVERIFY(device.io->airmix().airmixOn);
    device["airmix"].set(0);
    QVERIFY(!device.io->airmix().airmixOn);
    QCOMPARE(device.io->fatalStops, 0);
}

QTEST_MAIN(TestSimIoManager)
#include "tst_simiomanager.moc"
