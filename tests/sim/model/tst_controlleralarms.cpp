#include "core/io/ControllerProtocol.h"
#include "sim/model/ControllerAlarms.h"
#include "sim/model/VentModel.h"
#include "tests/sim/model/ModelTrace.h"

#include <QtTest>

using namespace corvex::model;
using corvex::model::test::ModelTrace;
using corvex::model::test::TraceSample;

namespace {

namespace Bit = XE::AlarmBit;

constexpr uint16_t kNeverSet = Bit::SupplyPressureLow | Bit::SupplyPressureHigh | Bit::TemperatureHigh
                                | Bit::TemperatureCritical | Bit::TemperatureLow | Bit::SupplyPressureCritical | Bit::Unused;

struct Scenario {
    int mode = 2;
    int peep = 5;
    int pInsp = 25; // the client writes pMax here in volume modes
    int pMax = 40;
    int freq = 12;
    int ti = 2000;
    int r = 5;
    int c = 50;
    int vt = 600;
};

// Ventilates a scenario for `ms` after the controller has started; samples every 2 ms.
struct AlarmRig {
    VentModel model;
    ModelTrace trace{model};
    int64_t ventilationStart = 0;

    AlarmRig(const Scenario& s, int64_t ms)
    {
        VentModelInputs& in = model.inputs();
        in.command = 0;
        in.mode = s.mode;
        in.peep = uint16_t(s.peep);
        in.pInsp = uint16_t(s.pInsp);
        in.pMax = uint16_t(s.pMax);
        in.freq = uint16_t(s.freq);
        in.ti = uint16_t(s.ti);
        in.patsimR = int16_t(s.r);
        in.patsimC = int16_t(s.c);
        in.vt = uint16_t(s.vt);
        model.initialize();
        trace.runUntil([](const VentModelProbe& p, const TraceSample&) { return p.deviceMode == DeviceMode::Standby; }, 5000);
        in.command = 51;
        trace.runUntil([](const VentModelProbe& p, const TraceSample&) { return p.deviceMode == DeviceMode::Ventilating; }, 100);
        in.command = 0;
        ventilationStart = trace.elapsedMs();
        trace.run(ms);
    }

    // Time of the first sample with the bit set, -1 if none.
    int64_t firstSet(uint16_t bit) const
    {
        for (const TraceSample& s : trace.samples())
            if (s.alarms & bit)
                return s.timeMs;
        return -1;
    }

    // Inspirations that had begun by time t.
    int inspirationsBefore(int64_t t) const
    {
        int n = 0;
        uint8_t prev = 0;
        for (const TraceSample& s : trace.samples()) {
            if (s.timeMs > t)
                break;
            if (s.inspiration && !prev)
                ++n;
            prev = s.inspiration;
        }
        return n;
    }

    uint16_t everSet() const
    {
        uint16_t w = 0;
        for (const TraceSample& s : trace.samples())
            w = static_cast<uint16_t>(w | s.alarms);
        return w;
    }
};

} // namespace

class TestControllerAlarms : public QObject
{
    Q_OBJECT

private slots:
    void breathConfirmation();
    void strictConfirmation();
    void quietInNormalVentilation_data();
    void quietInNormalVentilation();
    void highPressureAfterTwoBreaths();
    void highPressureAfterOneBreathInMode10();
    void volumeNotAchievable_data();
    void volumeNotAchievable();
    void breathCutByInhalationIsNoCprBreath();
    void breathCutByCprIsNoCprBreath();
    void pMaxBeyondInt16RaisesNothing_data();
    void pMaxBeyondInt16RaisesNothing();
    void apnoeaAfter45Seconds();
    void peepHigh();
    void alarmHeldAtLeastThreeSeconds();
    void soakOverLungCorners_data();
    void soakOverLungCorners();
    void wordIsZeroAfterInitialize();
    void breathCountLatchesSummary();
    void pressureLatchUntilNextVentilation();
};

void TestControllerAlarms::breathConfirmation()
{
    BreathConfirmation c;
    c.bad(false);
    QCOMPARE(int(c.ok()), 1); // one bad breath is not enough
    c.good();
    c.bad(false);
    QCOMPARE(int(c.ok()), 1);
    c.bad(false);
    QCOMPARE(int(c.ok()), 0);
    c.bad(false);
    QCOMPARE(int(c.ok()), 0);
    c.good();
    QCOMPARE(int(c.ok()), 1);
    c.bad(true); // mode 10: one breath
    QCOMPARE(int(c.ok()), 0);
    c.longExpiration();
    QCOMPARE(int(c.ok()), 1);
}

void TestControllerAlarms::strictConfirmation()
{
    BreathConfirmation c(true);
    c.bad(false);
    c.bad(false);
    QCOMPARE(int(c.ok()), 1); // two bad breaths without a good one between
    c.good();
    c.bad(false);
    QCOMPARE(int(c.ok()), 0);
    c.good();
    QCOMPARE(int(c.ok()), 0); // clearing
    c.good();
    QCOMPARE(int(c.ok()), 1);
}

void TestControllerAlarms::quietInNormalVentilation_data()
{
    QTest::addColumn<int>("mode");
    for (int m : {2, 4, 6, 7, 8, 9, 10, 12})
        QTest::newRow(qPrintable(QString("mode %1").arg(m))) << m;
}

void TestControllerAlarms::quietInNormalVentilation()
{
    QFETCH(int, mode);
    Scenario s;
    s.mode = mode;
    AlarmRig rig(s, 50000);
    QCOMPARE(rig.everSet(), uint16_t(0));
}

void TestControllerAlarms::highPressureAfterTwoBreaths()
{
    // The volume needs about 17 hPa; the limit is 15 hPa.
    Scenario s;
    s.pInsp = 15;
    s.pMax = 15;
    AlarmRig rig(s, 20000);
    const int64_t t = rig.firstSet(Bit::AirwayPressureHigh);
    QVERIFY(t > 0);
    // The first breath starts from an empty lung and stays below the limit; the second and third
    // reach it, and the bit shows one 100 ms debouncing period later.
    QCOMPARE(rig.inspirationsBefore(t), 3);
    QCOMPARE(rig.everSet() & ~Bit::AirwayPressureHigh, 0);
}

void TestControllerAlarms::highPressureAfterOneBreathInMode10()
{
    Scenario s;
    s.mode = 10;
    s.pInsp = 15;
    s.pMax = 15;
    AlarmRig rig(s, 12000);
    const int64_t t = rig.firstSet(Bit::AirwayPressureHigh);
    QVERIFY(t > 0);
    QCOMPARE(rig.inspirationsBefore(t), 2);
}

void TestControllerAlarms::volumeNotAchievable_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("breaths"); // begun when the bit shows: it shows before the next begins
    QTest::newRow("IPPV") << 2 << 2;
    QTest::newRow("CPR") << 10 << 1;
}

// 2000 ml in 0.6 s needs more flow than the valve gives; the pressure stays far below the limit.
void TestControllerAlarms::volumeNotAchievable()
{
    QFETCH(int, mode);
    QFETCH(int, breaths);
    Scenario s;
    s.mode = mode;
    s.vt = 2000;
    s.ti = 600;
    s.c = 100;
    s.pMax = 60;
    s.pInsp = 60;
    AlarmRig rig(s, 20000);
    const int64_t t = rig.firstSet(Bit::TidalVolumeNotAchievable);
    QVERIFY(t > 0);
    QCOMPARE(rig.inspirationsBefore(t), breaths);
}

// A volume breath cut short by the change to inhalation: the next volume mode judges its own
// breaths, not that one, so CPR starts without the alarm.
void TestControllerAlarms::breathCutByInhalationIsNoCprBreath()
{
    AlarmRig rig(Scenario{}, 0);
    VentModelInputs& in = rig.model.inputs();
    rig.trace.runUntil([](const VentModelProbe&, const TraceSample& s) { return s.inspiration != 0; }, 6000);
    rig.trace.run(500);
    in.mode = 12;
    rig.trace.run(20000);
    in.mode = 10;
    rig.trace.run(12000);
    QVERIFY(rig.inspirationsBefore(rig.trace.elapsedMs()) >= 3);
    QCOMPARE(rig.everSet(), uint16_t(0));
}

// A volume breath cut short by the change to CPR within its inspiration, at any point of it, is no
// CPR breath either.
void TestControllerAlarms::breathCutByCprIsNoCprBreath()
{
    Scenario s;
    s.c = 20;
    s.peep = 0;
    s.ti = 1667;
    s.pInsp = 40;
    for (int ms = 5000; ms <= 6600; ms += 100) {
        AlarmRig rig(s, ms); // the second inspiration begins about 5 s in
        VentModelInputs& in = rig.model.inputs();
        in.mode = 10;
        in.freq = 24;
        in.ti = 1000;
        in.pInsp = 30;
        in.pMax = 30;
        rig.trace.run(6000);
        QVERIFY2((rig.everSet() & Bit::TidalVolumeNotAchievable) == 0, qPrintable(QString::number(ms)));
    }
}

void TestControllerAlarms::pMaxBeyondInt16RaisesNothing_data()
{
    QTest::addColumn<int>("pMax");
    QTest::newRow("64") << 64;
    QTest::newRow("65") << 65;
    QTest::newRow("127") << 127;
}

void TestControllerAlarms::pMaxBeyondInt16RaisesNothing()
{
    // pMax x 512 does not fit int16 from 64 hPa on; as int16 it would read negative and every
    // sample would count as above the limit.
    QFETCH(int, pMax);
    Scenario s;
    s.pInsp = pMax;
    s.pMax = pMax;
    AlarmRig rig(s, 20000);
    QCOMPARE(rig.everSet(), uint16_t(0));
}

void TestControllerAlarms::apnoeaAfter45Seconds()
{
    Scenario s;
    s.freq = 0;
    AlarmRig rig(s, 50000);
    const int64_t after = rig.firstSet(Bit::Apnoea) - rig.ventilationStart;
    // 450 periods of 100 ms, the alarm period, and the debouncer's period.
    QVERIFY2(after >= 45000 && after <= 45400, qPrintable(QString::number(after)));
    QCOMPARE(rig.everSet(), uint16_t(Bit::Apnoea));
}

void TestControllerAlarms::peepHigh()
{
    // 60 breaths a minute into a large compliance: the lung cannot empty in 0.5 s and the airway
    // pressure stays above PEEP + 5 hPa through every expiration.
    Scenario s;
    s.peep = 0;
    s.pInsp = 50;
    s.pMax = 50;
    s.freq = 60;
    s.ti = 500;
    s.c = 100;
    AlarmRig rig(s, 12000);
    QVERIFY(rig.firstSet(Bit::PeepHigh) > 0);
    QCOMPARE(rig.everSet(), uint16_t(Bit::PeepHigh));
}

void TestControllerAlarms::alarmHeldAtLeastThreeSeconds()
{
    Scenario s;
    s.pInsp = 15;
    s.pMax = 15;
    AlarmRig rig(s, 15000);
    const int64_t set = rig.firstSet(Bit::AirwayPressureHigh);
    QVERIFY(set > 0);
    // Remove the cause at once: the bit stays for the debouncer's 3 s, then clears.
    rig.model.inputs().pInsp = 60;
    rig.model.inputs().pMax = 60;
    rig.trace.clear();
    rig.trace.run(12000);
    int64_t cleared = -1;
    for (const TraceSample& x : rig.trace.samples()) {
        if (!(x.alarms & Bit::AirwayPressureHigh)) {
            cleared = x.timeMs;
            break;
        }
    }
    QVERIFY(cleared > 0);
    QVERIFY2(cleared - set >= 3000, qPrintable(QString::number(cleared - set)));
}

void TestControllerAlarms::soakOverLungCorners_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("c");
    for (int mode : {2, 6})
        for (int r : {1, 50})
            for (int c : {1, 100})
                QTest::newRow(qPrintable(QString("mode %1 R %2 C %3").arg(mode).arg(r).arg(c))) << mode << r << c;
}

void TestControllerAlarms::soakOverLungCorners()
{
    QFETCH(int, mode);
    QFETCH(int, r);
    QFETCH(int, c);
    Scenario s;
    s.mode = mode;
    s.r = r;
    s.c = c;
    AlarmRig rig(s, 60000);
    const uint16_t seen = rig.everSet();
    QCOMPARE(seen & kNeverSet, 0);
    QCOMPARE(seen & Bit::ControllerSummary, 0); // no controller-summary fault latches
    QCOMPARE(int(rig.model.probe().deviceMode), int(DeviceMode::Ventilating));
}

void TestControllerAlarms::wordIsZeroAfterInitialize()
{
    ControllerAlarms a;
    a.reset();
    QCOMPARE(a.word(), uint16_t(0));
    QCOMPARE(int(a.supplyOk()), 1);
    QCOMPARE(int(a.summaryOk()), 1);
}

// Drives the monitors directly: n samples of 5 ms, with the 10 ms and 100 ms groups at their rates.
static void feed(ControllerAlarms& a, const AlarmInputs& in, int samples, int& clock)
{
    for (int i = 0; i < samples; ++i, ++clock) {
        a.run5ms(in);
        if (clock % 2 == 0)
            a.run10ms(in);
        if (clock % 20 == 0) {
            a.run100ms(in);
            a.holdDebounced();
        }
    }
}

void TestControllerAlarms::breathCountLatchesSummary()
{
    ControllerAlarms a;
    a.reset();
    AlarmInputs in;
    in.ventilating = 1;
    int clock = 0;
    // Breaths whose expiration check ran its full time (the flag stays up until the next check
    // begins): four are tolerated, the fifth latches the fault.
    in.checkDone = 1;
    for (int breath = 0; breath < 5; ++breath) {
        in.insp = 0;
        feed(a, in, 10, clock);
        QCOMPARE(int(a.rawOk(Bit::ControllerSummary)), 1);
        in.insp = 1;
        feed(a, in, 10, clock);
    }
    QCOMPARE(int(a.rawOk(Bit::ControllerSummary)), 0);
    // Latched: good breaths and a long time later the bit is still set.
    in.checkDone = 0;
    feed(a, in, 20 * 60, clock);
    QCOMPARE(int(a.rawOk(Bit::ControllerSummary)), 0);
    QVERIFY(a.word() & Bit::ControllerSummary);
    QCOMPARE(int(a.summaryOk()), 0);
    a.reset();
    QCOMPARE(a.word(), uint16_t(0));
}

void TestControllerAlarms::pressureLatchUntilNextVentilation()
{
    ControllerAlarms a;
    a.reset();
    AlarmInputs in;
    in.ventilating = 1;
    in.pChHalf = 11776; // above 92 hPa
    int clock = 0;
    feed(a, in, 599, clock);
    QCOMPARE(int(a.rawOk(Bit::ControllerSummary)), 1);
    feed(a, in, 2, clock);
    QCOMPARE(int(a.rawOk(Bit::ControllerSummary)), 0);
    in.pChHalf = 0;
    feed(a, in, 100, clock);
    QCOMPARE(int(a.rawOk(Bit::ControllerSummary)), 0); // stays until ventilation starts again
    in.ventilating = 0;
    feed(a, in, 2, clock);
    in.ventilating = 1;
    feed(a, in, 2, clock);
    QCOMPARE(int(a.rawOk(Bit::ControllerSummary)), 1);
}

QTEST_APPLESS_MAIN(TestControllerAlarms)
#include "tst_controlleralarms.moc"
