/*
 * Checks the device-mode chart one tick at a time: reach() rebuilds a start state from reset
 * through the chart's own transitions, and each table row then applies one tick and compares the
 * mode, the running activities and the remembered request. inputs() turns a bit set into tick
 * inputs, and requests() merges up to two command events into one set of request flags. Further
 * slots check command decoding, a whole start-up and restart sequence, and how long a supply loss
 * must last before ventilation resumes through recalibration.
 */
#include "sim/model/DeviceModeChart.h"

#include <QtTest>

#include <array>

using namespace corvex::model;
using Request = DeviceModeChart::Request;

namespace {

// Inputs of a tick besides its commands: a set of these bits, all clear for a settled tick (supply
// OK, nothing done, a breath just now).
enum InputBit : unsigned {
    SelfTestDone = 1u << 0,
    CalibrationDone = 1u << 1,
    FunctionCheckDone = 1u << 2,
    RecalibrationDone = 1u << 3,
    NoSupply = 1u << 4,
    PauseAtLimit = 1u << 5,   // 61440/1024 s since the last breath
    PauseOverLimit = 1u << 6, // one more
};

// With no bits set, every done flag is false, supplyOk is true and the time since the last breath
// is 0, which is the settled tick described above.
DeviceModeInputs inputs(unsigned bits)
{
    DeviceModeInputs in;
    in.selfTestDone = (bits & SelfTestDone) != 0;
    in.calibrationDone = (bits & CalibrationDone) != 0;
    in.functionCheckDone = (bits & FunctionCheckDone) != 0;
    in.recalibrationDone = (bits & RecalibrationDone) != 0;
    // NoSupply is inverted so that the default, clear bit means the supply is present.
    in.supplyOk = (bits & NoSupply) == 0;
    // Over-limit wins if both bits are set. The table shows that 61440 keeps ventilating while
    // 61441 drops to Standby, so only a value above the limit stops ventilation.
    in.timeSinceBreath = (bits & PauseOverLimit) ? 61441 : (bits & PauseAtLimit) ? 61440 : 0;
    return in;
}

// The request flags of the given command events together (0: none). The model decodes one event
// per period; two at once show which request a state lets win.
CommandRequests requests(const std::array<int, 2>& commands)
{
    // The flags of both events are OR-ed into one set. A row written as {} gives two zeros, which
    // the table uses for a tick without commands.
    CommandRequests r;
    for (const int c : commands) {
        const CommandRequests d = CommandRequests::decode(c);
        r.functionCheck |= d.functionCheck;
        r.stopFunctionCheck |= d.stopFunctionCheck;
        r.service |= d.service;
        r.reservedMode |= d.reservedMode;
        r.idle |= d.idle;
        r.ventilate |= d.ventilate;
        r.standby |= d.standby;
    }
    return r;
}

// Decodes a single event, unlike requests(). This is how every tick in reach() and the sequence
// tests is made.
void tick(DeviceModeChart& chart, int command = 0, unsigned bits = 0)
{
    chart.run(CommandRequests::decode(command), inputs(bits));
}

// Used to build SupplyLostLong and as the boundary in longSupplyLossNeedsRecalibration_data, where
// one tick fewer must not need recalibration.
constexpr int kLongLossTicks = 90000; // 180 s of 2 ms ticks

// Where a row starts, each reached through the chart's own transitions.
enum class Start {
    Reset,
    Armed,
    SelfTest,
    Calibration,
    Ready,
    // Ready, entered with a request left over from a command given during calibration.
    ReadyVentilationRequested,
    ReadyFunctionCheckRequested,
    FunctionCheck,
    ReservedMode,
    Service,
    Ventilating,
    SupplyLost,
    SupplyLostLong,
    Restart,
    Resume,
};

// Each case first reaches its predecessor, so every call rebuilds the whole chain from reset. For
// example, Resume runs reset, arm, self-test, calibration with 51, ready, ventilating, one loss
// tick, 90000 more loss ticks, then one tick with supply back.
void reach(DeviceModeChart& chart, Start start)
{
    switch (start) {
    case Start::Reset:
        // After reset, the first tick only arms. The row "reset: the first tick only arms" shows
        // that even a 51 then leaves no activity and no request.
        chart.reset();
        break;
    case Start::Armed:
        reach(chart, Start::Reset);
        tick(chart);
        break;
    case Start::SelfTest:
        reach(chart, Start::Armed);
        tick(chart);
        break;
    case Start::Calibration:
        reach(chart, Start::SelfTest);
        tick(chart, 0, SelfTestDone);
        break;
    case Start::Ready:
        reach(chart, Start::Calibration);
        tick(chart, 0, CalibrationDone);
        break;
    case Start::ReadyVentilationRequested:
    case Start::ReadyFunctionCheckRequested:
        reach(chart, Start::Calibration);
        // The command arrives while calibration is still running. The next tick finishes
        // calibration, and the request is kept, as the row "calibration: 51 is remembered"
        // asserts.
        tick(chart, start == Start::ReadyVentilationRequested ? XE::StartVentilation : XE::StartFunctionCheck);
        tick(chart, 0, CalibrationDone);
        break;
    case Start::FunctionCheck:
        reach(chart, Start::ReadyFunctionCheckRequested);
        // A plain tick in Ready with a remembered function-check request starts the check.
        tick(chart);
        break;
    case Start::ReservedMode:
        reach(chart, Start::Ready);
        tick(chart, XE::EnterReservedMode);
        break;
    case Start::Service:
        reach(chart, Start::Ready);
        tick(chart, XE::ServiceIdle);
        break;
    case Start::Ventilating:
        reach(chart, Start::ReadyVentilationRequested);
        tick(chart);
        break;
    case Start::SupplyLost:
        reach(chart, Start::Ventilating);
        tick(chart, 0, NoSupply);
        break;
    case Start::SupplyLostLong:
        reach(chart, Start::SupplyLost);
        // Adds kLongLossTicks to the one loss tick of SupplyLost, so 90001 ticks without supply in
        // total.
        for (int i = 0; i < kLongLossTicks; ++i)
            tick(chart, 0, NoSupply);
        break;
    case Start::Restart:
        reach(chart, Start::Ventilating);
        // A pause above the limit leaves Standby with no activity and the ventilation request
        // kept. Restart is that state.
        tick(chart, 0, PauseOverLimit);
        break;
    case Start::Resume:
        reach(chart, Start::SupplyLostLong);
        // Supply back after the long loss gives mode Ventilating, but the activity is
        // recalibration.
        tick(chart);
        break;
    }
}

// Pairs a label with a pointer to an Activities member, so running() can loop over the flags
// instead of naming each one.
struct ActivityName {
    const char* name;
    uint8_t Activities::*flag;
};

// This order is the order in which running() joins names, so any expected string listing two
// activities must follow it.
constexpr std::array<ActivityName, 7> kActivityNames{{
    {"selfTest", &Activities::selfTest},
    {"calibration", &Activities::calibration},
    {"standby", &Activities::standby},
    {"recalibration", &Activities::recalibration},
    {"service", &Activities::service},
    {"functionCheck", &Activities::functionCheck},
    {"ventilation", &Activities::ventilation},
}};

// The names of the running activities, "" for none.
QString running(const Activities& act)
{
    // Every set flag contributes its name, e.g. standby and ventilation give
    // "standby+ventilation". With no flag set the join gives the empty string, which the table
    // expects in the supply-loss rows.
    QStringList names;
    for (const ActivityName& a : kActivityNames) {
        if (act.*a.flag)
            names << QLatin1String(a.name);
    }
    return names.join(QLatin1Char('+'));
}

// One table row: a start state, the commands and input bits of a single tick, and the expected
// mode, activity string and request afterwards.
struct Transition {
    const char* name;
    Start start;
    std::array<int, 2> commands;
    unsigned inputs;
    uint8_t mode;
    const char* activity;
    Request request;
};

constexpr int kVent = XE::StartVentilation;       // 51
constexpr int kService = XE::ServiceIdle;         // 52
constexpr int kCheck = XE::StartFunctionCheck;    // 53
constexpr int kStopCheck = XE::StopFunctionCheck; // 54
constexpr int kStop = XE::Idle;                   // 55
constexpr int kStandby = XE::EnterStandby;        // 56
// Row names use these event numbers and call ReservedMode "mode 6".
constexpr int kMode6 = XE::EnterReservedMode;     // 11

using DM = XE::DeviceMode;
// Short names so the table rows fit on one line.
constexpr Request kNone = Request::None;
constexpr Request kVentReq = Request::Ventilation;
constexpr Request kCheckReq = Request::FunctionCheck;

// One tick from each start: its commands and inputs, then the device mode, the running activity and
// the request remembered.
constexpr Transition kTransitions[] = {
    {"reset: the first tick only arms", Start::Reset, {kVent, 0}, 0, DM::SelfTest, "", kNone},
    {"armed: enters self-test", Start::Armed, {}, 0, DM::SelfTest, "selfTest", kNone},

    {"self-test: waits", Start::SelfTest, {}, 0, DM::SelfTest, "selfTest", kNone},
    {"self-test: done", Start::SelfTest, {}, SelfTestDone, DM::Calibration, "calibration", kNone},
    {"self-test: done, supply lost", Start::SelfTest, {}, SelfTestDone | NoSupply, DM::SelfTest, "selfTest", kNone},
    {"self-test: 51 is remembered", Start::SelfTest, {kVent, 0}, 0, DM::SelfTest, "selfTest", kVentReq},
    {"self-test: 11", Start::SelfTest, {kMode6, 0}, 0, DM::ReservedMode, "standby", kNone},
    {"self-test: 11 under 55", Start::SelfTest, {kMode6, kStop}, SelfTestDone, DM::Calibration, "calibration", kNone},
    {"calibration: waits", Start::Calibration, {}, 0, DM::Calibration, "calibration", kNone},
    {"calibration: done", Start::Calibration, {}, CalibrationDone, DM::Standby, "standby", kNone},
    {"calibration: supply lost", Start::Calibration, {}, CalibrationDone | NoSupply, DM::SelfTest, "selfTest", kNone},
    {"calibration: 51 is remembered", Start::Calibration, {kVent, 0}, 0, DM::Calibration, "calibration", kVentReq},
    {"calibration: 52", Start::Calibration, {kService, 0}, CalibrationDone, DM::ServiceAndTest, "service", kNone},
    {"calibration: 52 under 55", Start::Calibration, {kService, kStop}, 0, DM::Calibration, "calibration", kNone},
    {"ready: waits", Start::Ready, {}, 0, DM::Standby, "standby", kNone},
    {"ready: 55 changes nothing", Start::Ready, {kStop, 0}, 0, DM::Standby, "standby", kNone},
    {"ready: 51 is remembered", Start::Ready, {kVent, 0}, 0, DM::Standby, "standby", kVentReq},
    {"ready: 53 is remembered", Start::Ready, {kCheck, 0}, 0, DM::Standby, "standby", kCheckReq},
    {"ready: ventilation requested", Start::ReadyVentilationRequested, {}, 0, DM::Ventilating, "ventilation", kVentReq},
    {"ready: function check requested", Start::ReadyFunctionCheckRequested, {}, 0, DM::FunctionCheck, "functionCheck", kCheckReq},
    {"ready: supply lost keeps the request", Start::ReadyVentilationRequested, {}, NoSupply, DM::SelfTest, "selfTest", kVentReq},

    {"function check: runs", Start::FunctionCheck, {}, 0, DM::FunctionCheck, "functionCheck", kCheckReq},
    {"function check: 11", Start::FunctionCheck, {kMode6, 0}, 0, DM::ReservedMode, "standby", kNone},
    {"function check: 52", Start::FunctionCheck, {kService, 0}, 0, DM::ServiceAndTest, "service", kCheckReq},
    {"function check: 55", Start::FunctionCheck, {kStop, 0}, FunctionCheckDone, DM::SelfTest, "selfTest", kNone},
    {"function check: supply lost", Start::FunctionCheck, {}, NoSupply, DM::SelfTest, "selfTest", kCheckReq},
    {"function check: 54", Start::FunctionCheck, {kStopCheck, 0}, 0, DM::Standby, "standby", kNone},
    {"function check: done before 51", Start::FunctionCheck, {kVent, 0}, FunctionCheckDone, DM::Standby, "standby", kNone},
    {"function check: 51", Start::FunctionCheck, {kVent, 0}, 0, DM::Ventilating, "ventilation", kVentReq},

    {"mode 6: holds", Start::ReservedMode, {kVent, 0}, NoSupply, DM::ReservedMode, "standby", kVentReq},
    {"mode 6: 52", Start::ReservedMode, {kService, 0}, 0, DM::ServiceAndTest, "service", kNone},
    {"mode 6: 52 under 11", Start::ReservedMode, {kService, kMode6}, 0, DM::ReservedMode, "standby", kNone},
    {"mode 6: 55", Start::ReservedMode, {kStop, 0}, 0, DM::SelfTest, "selfTest", kNone},
    {"service: holds", Start::Service, {kCheck, 0}, NoSupply, DM::ServiceAndTest, "service", kCheckReq},
    {"service: 11", Start::Service, {kMode6, 0}, 0, DM::ReservedMode, "standby", kNone},
    {"service: 11 under 52", Start::Service, {kMode6, kService}, 0, DM::ServiceAndTest, "service", kNone},
    {"service: 55", Start::Service, {kStop, 0}, 0, DM::SelfTest, "selfTest", kNone},

    {"ventilating: runs", Start::Ventilating, {kStopCheck, 0}, PauseAtLimit, DM::Ventilating, "ventilation", kVentReq},
    {"ventilating: 11", Start::Ventilating, {kMode6, 0}, 0, DM::ReservedMode, "standby", kNone},
    {"ventilating: 52", Start::Ventilating, {kService, 0}, 0, DM::ServiceAndTest, "service", kNone},
    {"ventilating: 55 keeps the request", Start::Ventilating, {kStop, 0}, 0, DM::SelfTest, "selfTest", kVentReq},
    {"ventilating: 53", Start::Ventilating, {kCheck, 0}, 0, DM::FunctionCheck, "functionCheck", kCheckReq},
    {"ventilating: 56", Start::Ventilating, {kStandby, 0}, 0, DM::Standby, "standby", kNone},
    {"ventilating: 11 before 52", Start::Ventilating, {kService, kMode6}, 0, DM::ReservedMode, "standby", kNone},
    {"ventilating: supply lost", Start::Ventilating, {}, NoSupply, DM::Standby, "", kVentReq},
    {"ventilating: long breath pause", Start::Ventilating, {}, PauseOverLimit, DM::Standby, "", kVentReq},
    {"supply lost: waits", Start::SupplyLost, {}, NoSupply, DM::Standby, "", kVentReq},
    {"supply lost: back", Start::SupplyLost, {}, 0, DM::Ventilating, "ventilation", kVentReq},
    {"supply lost: 56", Start::SupplyLost, {kStandby, 0}, NoSupply, DM::Standby, "standby", kNone},
    {"supply lost 180 s: waits", Start::SupplyLostLong, {}, NoSupply, DM::Standby, "", kVentReq},
    {"supply lost 180 s: back", Start::SupplyLostLong, {}, 0, DM::Ventilating, "recalibration", kVentReq},
    {"restart: ventilates again", Start::Restart, {}, NoSupply | PauseOverLimit, DM::Ventilating, "ventilation", kVentReq},
    {"restart: 55", Start::Restart, {kStop, 0}, 0, DM::SelfTest, "selfTest", kVentReq},
    {"resume: waits", Start::Resume, {}, 0, DM::Ventilating, "recalibration", kVentReq},
    {"resume: done", Start::Resume, {}, RecalibrationDone | NoSupply, DM::Ventilating, "ventilation", kVentReq},
    {"resume: supply lost", Start::Resume, {}, NoSupply, DM::Standby, "standby", kVentReq},
    {"resume: 53", Start::Resume, {kCheck, 0}, 0, DM::FunctionCheck, "functionCheck", kCheckReq},
};

} // namespace

// Each *_data slot fills a table, and QtTest runs the matching slot once per row.
class TestDeviceModeChart : public QObject
{
    Q_OBJECT

private slots:
    void decoding_data();
    void decoding();
    void transitions_data();
    void transitions();
    void startUpAndRestart();
    void longSupplyLossNeedsRecalibration_data();
    void longSupplyLossNeedsRecalibration();
};

void TestDeviceModeChart::decoding_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<QString>("flag");
    QTest::newRow("51") << 51 << "ventilate";
    QTest::newRow("52") << 52 << "service";
    QTest::newRow("53") << 53 << "functionCheck";
    QTest::newRow("54") << 54 << "stopFunctionCheck";
    QTest::newRow("55") << 55 << "idle";
    QTest::newRow("56") << 56 << "standby";
    QTest::newRow("11") << 11 << "reservedMode";
    // Only the low byte is decoded: 0x133 & 0xFF is 0x33, which is 51, so the ventilate flag is
    // set.
    QTest::newRow("low byte of 0x133") << 0x133 << "ventilate";
    // An event outside the command set raises no flag, so the row expects the empty name.
    QTest::newRow("2") << 2 << "";
}

void TestDeviceModeChart::decoding()
{
    QFETCH(int, event);
    QFETCH(QString, flag);
    const CommandRequests r = CommandRequests::decode(event);
    const QList<QPair<QString, int>> flags{{"ventilate", r.ventilate}, {"service", r.service},
                                           {"functionCheck", r.functionCheck}, {"stopFunctionCheck", r.stopFunctionCheck},
                                           {"idle", r.idle}, {"standby", r.standby}, {"reservedMode", r.reservedMode}};
    // The named flag must be exactly 1 and every other flag 0. With an empty name, all seven must
    // be 0.
    for (const auto& f : flags)
        QCOMPARE(f.second, f.first == flag ? 1 : 0);
}

void TestDeviceModeChart::transitions_data()
{
    QTest::addColumn<int>("row");
    // Each row carries only its index into kTransitions, and its name is the row's description.
    for (std::size_t i = 0; i < std::size(kTransitions); ++i)
        QTest::newRow(kTransitions[i].name) << int(i);
}

void TestDeviceModeChart::transitions()
{
    QFETCH(int, row);
    const Transition& t = kTransitions[row];
    // A fresh chart per row, so no state leaks between rows. Both commands of the row go into one
    // run() call.
    DeviceModeChart chart;
    reach(chart, t.start);
    chart.run(requests(t.commands), inputs(t.inputs));
    QCOMPARE(int(chart.deviceMode()), int(t.mode));
    QCOMPARE(running(chart.activities()), QString::fromLatin1(t.activity));
    QCOMPARE(int(chart.request()), int(t.request));
}

// The wrapper's start-up commands 55 then 51, and a later 55 that ventilation survives: the mode of
// every tick, with self-test and calibration done as soon as they are asked.
void TestDeviceModeChart::startUpAndRestart()
{
    DeviceModeChart chart;
    chart.reset();
    // Self-test and calibration finish on the first tick that asks for them. The 51 given during
    // self-test is remembered through calibration and Standby, so ventilation starts at tick 4
    // without a further command. After the 55 at tick 6 the request survives, and ventilation
    // returns at tick 9 with no new 51.
    const unsigned done = SelfTestDone | CalibrationDone;
    const struct {
        int command;
        uint8_t mode;
    } ticks[] = {
        {0, DM::SelfTest},      {kStop, DM::SelfTest}, {kVent, DM::Calibration}, {0, DM::Standby},
        {0, DM::Ventilating},   {0, DM::Ventilating},  {kStop, DM::SelfTest},    {0, DM::Calibration},
        {0, DM::Standby},       {0, DM::Ventilating},
    };
    int n = 0;
    for (const auto& t : ticks) {
        tick(chart, t.command, done);
        // On failure, the message shows the tick index and the mode reached.
        QVERIFY2(chart.deviceMode() == t.mode, qPrintable(QString("tick %1: mode %2").arg(n).arg(chart.deviceMode())));
        ++n;
    }
}

// Where a supply loss starts: from plain ventilation, from ventilation resumed after a long loss,
// or during the re-calibration of that resume. Each loss counts afresh.
enum class LossFrom { Ventilating, Resumed, Recalibrating };

void TestDeviceModeChart::longSupplyLossNeedsRecalibration_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("lostTicks");
    QTest::addColumn<QString>("activity");
    // Loss ticks total 1 plus lostTicks, counting the first NoSupply tick in the test. The first
    // row therefore has 90000 loss ticks and keeps plain ventilation, while 90001 needs
    // recalibration.
    QTest::newRow("one tick short of 180 s") << int(LossFrom::Ventilating) << kLongLossTicks - 1 << "ventilation";
    QTest::newRow("180 s") << int(LossFrom::Ventilating) << kLongLossTicks << "recalibration";
    // Short losses of 11 ticks each, starting after a resume or during its recalibration. Both
    // must come back to plain ventilation, since each loss is counted afresh.
    QTest::newRow("short, after a long one") << int(LossFrom::Resumed) << 10 << "ventilation";
    QTest::newRow("short, during re-calibration") << int(LossFrom::Recalibrating) << 10 << "ventilation";
}

void TestDeviceModeChart::longSupplyLossNeedsRecalibration()
{
    QFETCH(int, from);
    QFETCH(int, lostTicks);
    QFETCH(QString, activity);
    DeviceModeChart chart;
    switch (LossFrom(from)) {
    case LossFrom::Ventilating:
        reach(chart, Start::Ventilating);
        break;
    case LossFrom::Resumed:
        reach(chart, Start::Resume);
        // RecalibrationDone finishes the resume, so the chart is back in plain ventilation before
        // the loss.
        tick(chart, 0, RecalibrationDone);
        break;
    case LossFrom::Recalibrating:
        reach(chart, Start::Resume);
        break;
    }
    // The first tick without supply must already drop the mode to Standby.
    tick(chart, 0, NoSupply);
    QCOMPARE(int(chart.deviceMode()), int(DM::Standby));
    for (int i = 0; i < lostTicks; ++i)
        tick(chart, 0, NoSupply);
    // One tick with supply back decides between plain ventilation and recalibration.
    tick(chart);
    QCOMPARE(int(chart.deviceMode()), int(DM::Ventilating));
    QCOMPARE(running(chart.activities()), activity);
}

// Runs the tests without creating a QApplication. The moc include is needed because Q_OBJECT is
// declared in this .cpp file.
QTEST_APPLESS_MAIN(TestDeviceModeChart)
#include "tst_devicemodechart.moc"
