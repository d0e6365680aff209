#include "core/io/ControllerProtocol.h"
#include "sim/model/VentModel.h"
#include "tests/sim/model/ModelTrace.h"
#include "tests/support/PressureSwing.h"

#include <QtTest>

#include <algorithm>
#include <vector>

using namespace corvex::model;
using corvex::model::test::ModelTrace;
using corvex::model::test::TraceSample;

namespace {

constexpr int kStandbyBoundMs = 5000; // calibration: flush, settle and two ramps take about 2.5 s

// A model as the client sets it up: command 0, the given settings, initialised.
struct Rig {
    VentModel model;
    ModelTrace trace{model};

    explicit Rig(int mode = 2)
    {
        model.inputs().command = 0;
        model.inputs().mode = mode;
        model.initialize();
    }

    bool reachStandby()
    {
        return trace.runUntil([](const VentModelProbe& p, const TraceSample&) { return p.deviceMode == DeviceMode::Standby; },
                              kStandbyBoundMs);
    }

    // Standby, then command 51 for 100 ms; returns once the controller ventilates.
    bool startVentilation()
    {
        if (!reachStandby())
            return false;
        model.inputs().command = 51;
        const bool ok = trace.runUntil([](const VentModelProbe& p, const TraceSample&) { return p.deviceMode == DeviceMode::Ventilating; }, 100);
        model.inputs().command = 0;
        return ok;
    }
};

// Airway pressure (hPa) at the last sample of each inspiration and each expiration.
struct BreathEnds {
    std::vector<double> inspiration;
    std::vector<double> expiration;
};

// Settings of one stretch of ventilation, as the client writes them (ti in ms, pInsp carrying pMax
// in the volume modes).
struct Stretch {
    int mode;
    int compliance;
    int resistance;
    int vt;
    int freq;
    int ti;
    int peep;
    int pInsp;
    int pMax;
    int ms;
};

void apply(VentModelInputs& in, const Stretch& s)
{
    in.mode = s.mode;
    in.patsimC = int16_t(s.compliance);
    in.patsimR = int16_t(s.resistance);
    in.vt = uint16_t(s.vt);
    in.freq = uint16_t(s.freq);
    in.ti = uint16_t(s.ti);
    in.peep = uint16_t(s.peep);
    in.pInsp = uint16_t(s.pInsp);
    in.pMax = uint16_t(s.pMax);
}

// The stretch's settings, ventilation started, then the stretch run; false if it did not start.
bool ventilate(Rig& rig, const Stretch& s)
{
    apply(rig.model.inputs(), s);
    if (!rig.startVentilation())
        return false;
    rig.trace.run(s.ms);
    return true;
}

// Volume of each complete breath in [from, samples' end): C times the lung pressure's rise.
std::vector<double> breathVolumes(const std::vector<TraceSample>& s, std::size_t from, int compliance)
{
    std::vector<double> volumes;
    double low = 1e9;
    double peak = -1e9;
    bool open = false;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < s.size(); ++i) {
        const double lung = s[i].probe.lungPressure / 256.0;
        if (s[i].inspiration && !s[i - 1].inspiration) {
            if (open)
                volumes.push_back((peak - low) * compliance);
            open = true;
            low = lung;
            peak = lung;
        }
        low = std::min(low, lung);
        peak = std::max(peak, lung);
    }
    return volumes;
}

// The first breath from the fourth on whose volume misses vt by more than 4 ml + 15 %, as text;
// empty when every one is within.
QString volumeMissFromTheFourthBreath(const std::vector<double>& volumes, int vt)
{
    for (std::size_t i = 3; i < volumes.size(); ++i) {
        if (qAbs(volumes[i] - vt) > 4 + 0.15 * vt)
            return QStringLiteral("%1 ml in breath %2").arg(volumes[i]).arg(i + 1);
    }
    return {};
}

// Ventilates the stretch; from the fourth of at least six breaths on each gives vt within 4 ml + 15 %.
void verifyVtFromTheFourthBreath(const Stretch& stretch)
{
    Rig rig(stretch.mode);
    QVERIFY(ventilate(rig, stretch));
    const std::vector<double> volumes = breathVolumes(rig.trace.samples(), 0, stretch.compliance);
    QVERIFY(volumes.size() >= 6);
    const QString miss = volumeMissFromTheFourthBreath(volumes, stretch.vt);
    QVERIFY2(miss.isEmpty(), qPrintable(miss));
}

// One complete inspiration or expiration of a trace: the samples [first, end) between its two edges.
struct Phase {
    std::size_t first;
    std::size_t end;
};

std::vector<Phase> phases(const std::vector<TraceSample>& s, bool inspiration)
{
    std::vector<Phase> found;
    std::size_t first = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (bool(s[i].inspiration) == bool(s[i - 1].inspiration))
            continue;
        if (bool(s[i].inspiration) == inspiration)
            first = i;
        else if (first != 0)
            found.push_back({first, i});
    }
    return found;
}

// The lowest airway pressure (hPa) of a phase, and its largest rise above the lowest before it.
struct Dip {
    double lowest = 1e9;
    double reRise = 0;
};

Dip dipOf(const std::vector<TraceSample>& s, const Phase& phase)
{
    Dip d;
    for (std::size_t k = phase.first; k < phase.end; ++k) {
        const double p = s[k].pressure / 128.0;
        d.lowest = std::min(d.lowest, p);
        d.reRise = std::max(d.reRise, p - d.lowest);
    }
    return d;
}

// Runs the stretches one after the other from the start of ventilation; the trace keeps the last
// one. False if ventilation did not start.
bool ventilateStretches(Rig& rig, const std::vector<Stretch>& stretches)
{
    apply(rig.model.inputs(), stretches.front());
    if (!rig.startVentilation())
        return false;
    for (const Stretch& s : stretches) {
        apply(rig.model.inputs(), s);
        rig.trace.clear();
        rig.trace.run(s.ms);
    }
    return true;
}

// The first swing up and down within 50 ms beyond `tolerance` (hPa) from 150 ms after the onset
// of each complete inspiration, as text; empty when there is none.
QString ringingInInspirations(const std::vector<TraceSample>& s, double tolerance)
{
    constexpr std::size_t window = 25; // 50 ms of 2 ms samples
    for (const Phase& breath : phases(s, true)) {
        for (std::size_t a = breath.first + 75; a + window <= breath.end; ++a) {
            const double swing = pressureSwing(a, a + window, [&s](std::size_t k) { return s[k].pressure / 128.0; });
            if (swing > tolerance)
                return QStringLiteral("%1 hPa at %2 ms").arg(swing).arg(s[a].timeMs);
        }
    }
    return {};
}

// Steps until the model's inspiration flag is `inspiration` (at most 10 s); false if it never was.
bool reachPhase(Rig& rig, uint8_t inspiration)
{
    return rig.trace.runUntil([inspiration](const VentModelProbe&, const TraceSample& s) { return s.inspiration == inspiration; },
                              10000);
}

BreathEnds breathEnds(const std::vector<TraceSample>& s)
{
    BreathEnds e;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i].inspiration == s[i - 1].inspiration)
            continue;
        const double p = s[i - 1].pressure / 128.0;
        (s[i - 1].inspiration ? e.inspiration : e.expiration).push_back(p);
    }
    return e;
}

// The highest airway pressure of a trace.
const TraceSample& highestPressure(const std::vector<TraceSample>& s)
{
    return *std::max_element(s.begin(), s.end(), [](const TraceSample& a, const TraceSample& b) { return a.pressure < b.pressure; });
}

// A trace held at the pressure limit: within its tolerance (2 hPa + 4 %) of pMax at every sample,
// without ringing, and every inspiration from `firstBreath` on ending at pMax.
void verifyHeldAtTheLimit(const std::vector<TraceSample>& s, int pMax, std::size_t firstBreath)
{
    const double tolerance = 2 + 0.04 * pMax;
    const TraceSample& peak = highestPressure(s);
    QVERIFY2(peak.pressure / 128.0 <= pMax + tolerance,
             qPrintable(QStringLiteral("%1 hPa at %2 ms").arg(peak.pressure / 128.0).arg(peak.timeMs)));
    const QString ringing = ringingInInspirations(s, tolerance);
    QVERIFY2(ringing.isEmpty(), qPrintable(ringing));
    const std::vector<double> ends = breathEnds(s).inspiration;
    QVERIFY(ends.size() >= firstBreath + 2);
    for (std::size_t i = firstBreath; i < ends.size(); ++i)
        QVERIFY2(qAbs(ends[i] - pMax) <= tolerance, qPrintable(QString::number(ends[i])));
}

} // namespace

Q_DECLARE_METATYPE(Stretch)
Q_DECLARE_METATYPE(std::vector<Stretch>)

class TestVentModel : public QObject
{
    Q_OBJECT

private slots:
    void firstStepRunsEveryGroup();
    void outputsChangeOnlyAtTheirRate();
    void calibrationReachesStandby();
    void calibrationWithoutFlowGivesUp();
    void command51Ventilates();
    void breathTiming();
    void firstRiseAfterStart();
    void noScheduledBreathsAtFreqZero();
    void stopCommandRecalibratesAndResumes();
    void instancesAreIndependent();
    void lungInputsActAtOnce();
    void leavingVentilationKeepsInspiration();
    void pressureControl_data();
    void pressureControl();
    void pressurePlateauHeld_data();
    void pressurePlateauHeld();
    void volumeControlDeliversVt_data();
    void volumeControlDeliversVt();
    void timeConstantSlowsTheLung();
    void functionCheckRunsAndReturnsToStandby();
    void everyModeStaysBounded_data();
    void everyModeStaysBounded();
    void airwayPressureWithinAmbientAndPMax_data();
    void airwayPressureWithinAmbientAndPMax();
    void loweredPMaxHoldsAFullLung_data();
    void loweredPMaxHoldsAFullLung();
    void raisedPMaxFillsASmallLung_data();
    void raisedPMaxFillsASmallLung();
    void volumeAfterPressureModes_data();
    void volumeAfterPressureModes();
    void smallBreathsAtHighPeepGetVt_data();
    void smallBreathsAtHighPeepGetVt();
    void lungsBesideTheHoseGetVt_data();
    void lungsBesideTheHoseGetVt();
    void lungsLeftFullGetVt_data();
    void lungsLeftFullGetVt();
    void pressureBreathsDoNotRing_data();
    void pressureBreathsDoNotRing();
    void stiffLungHeldAtTheLimit_data();
    void stiffLungHeldAtTheLimit();
    void fullFlowHeldAtTheLimit_data();
    void fullFlowHeldAtTheLimit();
    void adaptivePressureStartsFromThePlateau_data();
    void adaptivePressureStartsFromThePlateau();
    void adaptivePressureSettles_data();
    void adaptivePressureSettles();
    void adaptivePressureHoldsSteady_data();
    void adaptivePressureHoldsSteady();
    void adaptivePressureComesDownToACompliantLung_data();
    void adaptivePressureComesDownToACompliantLung();
    void volumeBreathsBetweenAdaptiveRestartsGetVt_data();
    void volumeBreathsBetweenAdaptiveRestartsGetVt();
    void expirationHoldsPeep_data();
    void expirationHoldsPeep();
    void lungBelowPeepFillsSteadily_data();
    void lungBelowPeepFillsSteadily();
    void peepHeldWhileTheLungFills_data();
    void peepHeldWhileTheLungFills();
};

void TestVentModel::firstStepRunsEveryGroup()
{
    VentModel m;
    m.inputs().command = 0;
    m.initialize();
    int16_t p = 99;
    uint8_t insp = 9;
    uint16_t alarms = 9;
    uint16_t trig = 9;
    m.step(&p, &insp, &alarms, &trig);
    QCOMPARE(int(p), 0);
    QCOMPARE(int(insp), 0);
    QCOMPARE(int(alarms), 0);
    QCOMPARE(int(trig), 0);
    QCOMPARE(int(m.probe().deviceMode), int(DeviceMode::SelfTest));
}

void TestVentModel::outputsChangeOnlyAtTheirRate()
{
    Rig rig;
    QVERIFY(rig.startVentilation());
    VentModel& m = rig.model;
    int16_t prevP = m.outputs().pressure;
    uint8_t prevI = m.outputs().inspiration;
    int changes = 0;
    for (int i = 0; i < 25 * 3000; ++i) {
        int16_t p;
        uint8_t insp;
        uint16_t a;
        uint16_t t;
        const int64_t stepIndex = rig.trace.steps() + i;
        m.step(&p, &insp, &a, &t);
        if (p != prevP || insp != prevI) {
            QCOMPARE(stepIndex % 50, int64_t(0));
            ++changes;
        }
        prevP = p;
        prevI = insp;
    }
    QVERIFY(changes > 100);
}

void TestVentModel::calibrationReachesStandby()
{
    Rig rig;
    QVERIFY(rig.reachStandby());
    QVERIFY(rig.trace.elapsedMs() > 200);
    // The offset is the valve's opening point: between the flush value 50 and the start 130 plus
    // the distance to the characteristic's first breakpoint; never negative.
    const int offset = rig.model.probe().valveOffset;
    QVERIFY2(offset > 50 && offset < 160, qPrintable(QString::number(offset)));
    QCOMPARE(int(rig.model.probe().valveCommand), 0);
    rig.trace.run(4000);
    QCOMPARE(int(rig.model.probe().deviceMode), int(DeviceMode::Standby));
    // What the calibration's flushes left in the lung has gone out through the exhalation valve,
    // whose outflow rounds to 0 below about 0.07 hPa.
    QVERIFY2(rig.model.outputs().pressure >= 0 && rig.model.outputs().pressure < 13,
             qPrintable(QString::number(rig.model.outputs().pressure)));
}

void TestVentModel::calibrationWithoutFlowGivesUp()
{
    Rig rig;
    rig.model.setCalibrationFlowBlind(true);
    QVERIFY(!rig.reachStandby());
    rig.trace.run(3000, false); // 11 attempts of flush and wait take about 2.6 s
    QCOMPARE(int(rig.model.probe().calibrationState), 4);
    QCOMPARE(int(rig.model.probe().deviceMode), int(DeviceMode::Calibration));
}

void TestVentModel::command51Ventilates()
{
    Rig rig;
    QVERIFY(rig.reachStandby());
    const int64_t at = rig.trace.elapsedMs();
    rig.model.inputs().command = 51;
    QVERIFY(rig.trace.runUntil([](const VentModelProbe& p, const TraceSample&) { return p.deviceMode == DeviceMode::Ventilating; }, 100));
    // Conditioning, the record's delay and the request's delay: about 20 ms.
    QVERIFY(rig.trace.elapsedMs() - at <= 40);
    rig.trace.run(4);
    QCOMPARE(int(rig.model.outputs().inspiration), 1);
}

void TestVentModel::breathTiming()
{
    Rig rig;
    QVERIFY(rig.startVentilation());
    rig.trace.run(16000);
    // Run lengths of the inspiration flag in 2 ms samples, the first (cut) run dropped.
    std::vector<std::pair<int, int>> runs;
    const auto& s = rig.trace.samples();
    for (const TraceSample& x : s) {
        if (runs.empty() || runs.back().first != x.inspiration)
            runs.push_back({x.inspiration, 0});
        ++runs.back().second;
    }
    QVERIFY(runs.size() >= 6);
    for (std::size_t i = 1; i + 1 < runs.size(); ++i)
        QCOMPARE(runs[i].second, runs[i].first ? 1002 : 1503);
    // One cycle lasts 2505 ticks, 5.01 s.
    QCOMPARE(runs[1].second + runs[2].second, 2505);
}

void TestVentModel::firstRiseAfterStart()
{
    Rig rig;
    QVERIFY(rig.startVentilation());
    rig.trace.run(400);
    const auto& s = rig.trace.samples();
    const int rest = s.front().pressure; // below 0.1 hPa after the calibration (see above)
    auto firstRise = std::find_if(s.begin(), s.end(), [rest](const TraceSample& x) { return x.pressure > rest + 6; });
    QVERIFY(firstRise != s.end());
    const int64_t riseAfter = firstRise->timeMs - s.front().timeMs;
    QVERIFY2(riseAfter >= 198 && riseAfter <= 230, qPrintable(QString::number(riseAfter)));
    QCOMPARE(int(s.front().inspiration), 1);
}

void TestVentModel::noScheduledBreathsAtFreqZero()
{
    Rig rig;
    rig.model.inputs().freq = 0;
    QVERIFY(rig.startVentilation());
    rig.trace.run(20000);
    for (const TraceSample& x : rig.trace.samples())
        QCOMPARE(int(x.inspiration), 0);
}

void TestVentModel::stopCommandRecalibratesAndResumes()
{
    Rig rig;
    QVERIFY(rig.startVentilation());
    rig.trace.run(1000, false);
    rig.model.inputs().command = 55;
    QVERIFY(rig.trace.runUntil([](const VentModelProbe& p, const TraceSample&) { return p.deviceMode == DeviceMode::Calibration; }, 100));
    rig.model.inputs().command = 0;
    QVERIFY(rig.trace.runUntil([](const VentModelProbe& p, const TraceSample&) { return p.deviceMode == DeviceMode::Ventilating; }, kStandbyBoundMs));
}

void TestVentModel::instancesAreIndependent()
{
    Rig a;
    Rig b;
    b.model.inputs().freq = 0;
    QVERIFY(a.startVentilation());
    QVERIFY(b.startVentilation());
    a.trace.run(1500, false);
    b.trace.run(1500, false);
    QVERIFY(a.model.outputs().pressure > 5 * 128);
    QVERIFY(b.model.outputs().pressure < 2 * 128);
    // Re-initialising one leaves the other untouched.
    const int16_t before = a.model.outputs().pressure;
    b.model.initialize();
    QCOMPARE(a.model.outputs().pressure, before);
}

void TestVentModel::lungInputsActAtOnce()
{
    Rig rig;
    QVERIFY(rig.startVentilation());
    rig.trace.run(1000, false); // in the flow delivery
    int16_t p;
    uint8_t i;
    uint16_t a;
    uint16_t t;
    rig.model.step(&p, &i, &a, &t);
    const VentModelProbe before = rig.model.probe();
    QVERIFY(before.lungFlow > 100);
    rig.model.inputs().patsimR = 20;
    rig.model.step(&p, &i, &a, &t);
    const VentModelProbe after = rig.model.probe();
    // The resistive drop follows the new resistance in the very next base step.
    QCOMPARE(after.airwayPressure - after.lungPressure, (20 * after.lungFlow) >> 2);
}

void TestVentModel::leavingVentilationKeepsInspiration()
{
    Rig rig;
    QVERIFY(rig.startVentilation());
    rig.trace.run(500, false);
    QCOMPARE(int(rig.model.outputs().inspiration), 1);
    rig.model.inputs().command = 56; // back to standby during the inspiration
    QVERIFY(rig.trace.runUntil([](const VentModelProbe& p, const TraceSample&) { return p.deviceMode == DeviceMode::Standby; }, 100));
    rig.model.inputs().command = 0;
    rig.trace.run(6000, false);
    QCOMPARE(int(rig.model.outputs().inspiration), 1);
    QCOMPARE(int(rig.model.probe().valveCommand), 0);
}

void TestVentModel::pressureControl_data()
{
    QTest::addColumn<int>("pInsp");
    QTest::addColumn<int>("peep");
    QTest::addColumn<int>("resistance");
    QTest::addColumn<int>("compliance");
    QTest::newRow("20/5") << 20 << 5 << 5 << 50;
    QTest::newRow("30/8") << 30 << 8 << 5 << 50;
    QTest::newRow("25/0 stiff lung") << 25 << 0 << 5 << 20;
    // Lungs filled to pInsp before the plateau's regulation takes over from the settling.
    QTest::newRow("40/5 C 10, R 20") << 40 << 5 << 20 << 10;
    QTest::newRow("40/5 C 5, R 50") << 40 << 5 << 50 << 5;
}

void TestVentModel::pressureControl()
{
    QFETCH(int, pInsp);
    QFETCH(int, peep);
    QFETCH(int, resistance);
    QFETCH(int, compliance);
    Rig rig(6);
    VentModelInputs& in = rig.model.inputs();
    in.pInsp = uint16_t(pInsp);
    in.peep = uint16_t(peep);
    in.patsimR = int16_t(resistance);
    in.patsimC = int16_t(compliance);
    QVERIFY(rig.startVentilation());
    rig.trace.run(31000);
    const BreathEnds ends = breathEnds(rig.trace.samples());
    QVERIFY(ends.inspiration.size() >= 5);
    // Band: R x C is at most 0.25 s here, so 2 s of inspiration and 3 s of expiration are eight
    // time constants or more: the lung is in equilibrium with the target at each phase's end,
    // within the regulator's residual error.
    for (std::size_t i = 1; i < ends.inspiration.size(); ++i)
        QVERIFY2(qAbs(ends.inspiration[i] - pInsp) <= 3.0, qPrintable(QString::number(ends.inspiration[i])));
    for (std::size_t i = 1; i < ends.expiration.size(); ++i)
        QVERIFY2(qAbs(ends.expiration[i] - peep) <= 2.0, qPrintable(QString::number(ends.expiration[i])));
}

void TestVentModel::pressurePlateauHeld_data()
{
    QTest::addColumn<Stretch>("stretch");
    // mode, C, R, vt, f, ti, PEEP, pInsp, pMax, ms
    QTest::newRow("PCV 20/5, C 5, R 5") << Stretch{6, 5, 5, 500, 12, 1852, 5, 20, 40, 21000};
    // The setpoint correction started from the chamber at the target, not the resting ratio, held
    // the onset's overshoot: 22.3 hPa for 0.7 s.
    QTest::newRow("PCV 20/5, C 10, R 5, f 20") << Stretch{6, 10, 5, 500, 20, 1111, 5, 20, 40, 21000};
    QTest::newRow("BiLevel 30/5, C 5, R 5") << Stretch{4, 5, 5, 500, 12, 1852, 5, 30, 40, 21000};
    // A small lung behind a low resistance goes on filling once the airway has reached pInsp.
    QTest::newRow("PCV 25/5, C 10, R 5") << Stretch{6, 10, 5, 500, 12, 1852, 5, 25, 40, 21000};
    // Where the support regulator fed its demand back whole above the target, the valve stayed open
    // 150 ms past pInsp, and the excess stood until the plateau's regulation let it out about
    // 300 ms after the onset: 3.4 hPa above pInsp here, 4.2 in the next row.
    QTest::newRow("PCV 30/5, C 10, R 5") << Stretch{6, 10, 5, 500, 12, 1852, 5, 30, 40, 21000};
    QTest::newRow("PCV 40/5, C 5, R 5") << Stretch{6, 5, 5, 500, 12, 1852, 5, 40, 60, 21000};
    // The plateau's regulation starts from the level that held the last one.
    // Where the plateau's level was taken at its very end, after a step that regulated the
    // expiration's target (its integrator down from 530 to 47), the next plateau began with the
    // airway let down by 5 hPa.
    QTest::newRow("PCV 40/5, C 5, R 20") << Stretch{6, 5, 20, 500, 12, 1852, 5, 40, 60, 21000};
    QTest::newRow("PCV 30/5, C 10, R 10") << Stretch{6, 10, 10, 500, 12, 1852, 5, 30, 40, 21000};
}

// A stiff lung overshoots at the onset of a pressure breath; from 250 ms on, the plateau holds
// pInsp within the pressure tolerance (2 hPa + 4 %) to the breath's end.
void TestVentModel::pressurePlateauHeld()
{
    QFETCH(Stretch, stretch);
    Rig rig(stretch.mode);
    QVERIFY(ventilate(rig, stretch));
    const auto& s = rig.trace.samples();
    const double tolerance = 2 + 0.04 * stretch.pInsp;
    int breaths = 0;
    std::size_t start = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i].inspiration && !s[i - 1].inspiration)
            start = i;
        if (!s[i].inspiration || start == 0 || s[i].timeMs - s[start].timeMs < 250)
            continue;
        if (!s[i - 1].inspiration || s[i - 1].timeMs - s[start].timeMs < 250)
            ++breaths;
        const double p = s[i].pressure / 128.0;
        QVERIFY2(qAbs(p - stretch.pInsp) <= tolerance, qPrintable(QStringLiteral("%1 hPa at %2 ms").arg(p).arg(s[i].timeMs)));
    }
    QVERIFY(breaths >= 3);
}

void TestVentModel::volumeControlDeliversVt_data()
{
    QTest::addColumn<int>("vt");
    QTest::newRow("600 ml") << 600;
    QTest::newRow("400 ml") << 400;
}

void TestVentModel::volumeControlDeliversVt()
{
    QFETCH(int, vt);
    Rig rig(2);
    VentModelInputs& in = rig.model.inputs();
    in.vt = uint16_t(vt);
    in.peep = 5;
    in.pInsp = 60; // the client writes pMax here in volume modes
    in.pMax = 60;
    QVERIFY(rig.startVentilation());
    rig.trace.run(41000);
    // Delivered volume from the lung pressure swing: C x (end-inspiratory - end-expiratory).
    const auto& s = rig.trace.samples();
    std::vector<double> volumes;
    double lastExp = -1;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i].inspiration && !s[i - 1].inspiration)
            lastExp = s[i - 1].probe.lungPressure / 256.0;
        if (!s[i].inspiration && s[i - 1].inspiration && lastExp >= 0)
            volumes.push_back(50.0 * (s[i - 1].probe.lungPressure / 256.0 - lastExp));
    }
    QVERIFY(volumes.size() >= 6);
    // Band: the flow adapts breath by breath; from the fourth breath on the volume lies within
    // 15 % of vt (the lung's share of the valve flow varies with the chamber leak).
    for (std::size_t i = 3; i < volumes.size(); ++i)
        QVERIFY2(qAbs(volumes[i] - vt) <= 0.15 * vt, qPrintable(QString::number(volumes[i])));
}

void TestVentModel::timeConstantSlowsTheLung()
{
    // Time for the airway pressure to reach 63 % of pInsp in the second pressure-controlled breath.
    auto riseTime = [](int r, int c) {
        Rig rig(6);
        VentModelInputs& in = rig.model.inputs();
        in.pInsp = 20;
        in.peep = 0;
        in.patsimR = int16_t(r);
        in.patsimC = int16_t(c);
        rig.startVentilation();
        rig.trace.run(5010 + 300, false);
        rig.trace.clear();
        rig.trace.run(4000);
        const auto& s = rig.trace.samples();
        auto start = std::find_if(s.begin(), s.end(), [](const TraceSample& x) { return x.inspiration == 1; });
        auto reach = std::find_if(start, s.end(), [](const TraceSample& x) { return x.probe.lungPressure >= int(0.63 * 20 * 256); });
        return reach == s.end() ? 1e9 : double(reach->timeMs - start->timeMs);
    };
    const double fast = riseTime(5, 20);   // 0.1 s
    const double slow = riseTime(20, 50);  // 1.0 s
    QVERIFY2(slow > 2 * fast, qPrintable(QString("%1 %2").arg(fast).arg(slow)));
}

void TestVentModel::functionCheckRunsAndReturnsToStandby()
{
    Rig rig;
    QVERIFY(rig.reachStandby());
    rig.model.inputs().command = 53;
    QVERIFY(rig.trace.runUntil([](const VentModelProbe& p, const TraceSample&) { return p.deviceMode == DeviceMode::FunctionCheck; }, 100));
    rig.model.inputs().command = 0;
    rig.trace.run(40000);
    const auto& s = rig.trace.samples();
    // Four fill cycles and the long fill: five rises of the fill flag, each with rising pressure.
    int fills = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i].inspiration && !s[i - 1].inspiration) {
            ++fills;
            QCOMPARE(int(s[i].probe.deviceMode), int(DeviceMode::FunctionCheck));
        }
        if (!s[i].inspiration && s[i - 1].inspiration)
            QVERIFY(s[i].pressure > 10 * 128); // filled to more than 10 hPa
    }
    QCOMPARE(fills, 5);
    QCOMPARE(int(s.back().probe.deviceMode), int(DeviceMode::Standby));
    QCOMPARE(int(s.back().inspiration), 0);
}

void TestVentModel::everyModeStaysBounded_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("cycles");
    QTest::newRow("2 IPPV") << 2 << true;
    QTest::newRow("4 BiLevel") << 4 << true;
    QTest::newRow("5 CPAP") << 5 << false;
    QTest::newRow("6 PCV") << 6 << true;
    QTest::newRow("7 SIMV") << 7 << true;
    QTest::newRow("8 S-IPPV") << 8 << true;
    QTest::newRow("9 PRVC") << 9 << true;
    QTest::newRow("10 CPR") << 10 << true;
    QTest::newRow("12 inhalation") << 12 << false;
}

void TestVentModel::everyModeStaysBounded()
{
    QFETCH(int, mode);
    QFETCH(bool, cycles);
    Rig rig(mode);
    VentModelInputs& in = rig.model.inputs();
    in.peep = 5;
    in.pInsp = 25;
    QVERIFY(rig.startVentilation());
    rig.trace.run(30000);
    int changes = 0;
    const auto& s = rig.trace.samples();
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Never above the inspiration pressure (the volume modes' limit) by more than its overshoot.
        QVERIFY2(s[i].pressure >= 0 && s[i].pressure <= 30 * 128, qPrintable(QString::number(s[i].pressure / 128.0)));
        if (i > 0 && s[i].inspiration != s[i - 1].inspiration)
            ++changes;
    }
    QCOMPARE(changes >= 10, cycles);
    // The last breaths settle near PEEP in expiration (mode 12 keeps its valve idle: no pressure).
    if (mode != 12)
        QVERIFY(qAbs(s.back().probe.lungPressure / 256.0 - 5.0) < 1.5 || s.back().inspiration);
}

void TestVentModel::airwayPressureWithinAmbientAndPMax_data()
{
    QTest::addColumn<std::vector<Stretch>>("stretches");
    // mode, C, R, vt, f, ti, PEEP, pInsp, pMax, ms
    // With the exhalation valve's lagging outflow unbounded, an emptied lung went on exhaling:
    // -1 hPa here, -6 hPa and more in the next row.
    // This row now passes without that mend alone.
    QTest::newRow("PEEP 0, small lung empties") << std::vector<Stretch>{{2, 10, 5, 200, 8, 1875, 0, 45, 45, 30000}};
    QTest::newRow("lung changed in an expiration")
        << std::vector<Stretch>{{2, 20, 20, 400, 12, 1852, 5, 45, 45, 12300}, {2, 50, 50, 400, 12, 1852, 5, 45, 45, 10000}};
    // Where the flow's filtered setpoint started from the full setpoint, the first 2 ms ran the
    // valve to full demand, and chamber and airway jumped by up to 70 hPa above pMax.
    // This row now passes without that mend alone.
    QTest::newRow("IPPV R 50, f 40") << std::vector<Stretch>{{2, 50, 50, 500, 40, 556, 5, 60, 60, 10000}};
    QTest::newRow("IPPV R 50, f 30") << std::vector<Stretch>{{2, 50, 50, 500, 30, 741, 5, 45, 45, 10000}};
    // On the pressure's last sample alone, the support regulator's demand flipped by 2000 in
    // alternate steps, the airway between 52 and 62 hPa.
    // This row now passes without that mend alone.
    QTest::newRow("S-IPPV R 48 at pMax with the valve open") << std::vector<Stretch>{{8, 41, 48, 544, 38, 395, 9, 57, 57, 5000}};
    // On the flow's last sample alone, the flow regulator's demand flipped between 13000 and full
    // in alternate steps, the airway between 40 and 52 hPa.
    // This row now passes without that mend alone.
    QTest::newRow("IPPV flow near the valve's, C 10, R 20") << std::vector<Stretch>{{2, 10, 20, 888, 33, 699, 12, 46, 46, 6000}};
    // Where the limit let a flow that overshot within the first tenth of the flow time run on, the
    // airway reached 53 hPa here (57 with pMax 53 at C 47, R 34).
    // This row now passes without that mend alone.
    QTest::newRow("IPPV vt raised fourfold, C 10, R 20")
        << std::vector<Stretch>{{2, 10, 20, 230, 33, 699, 12, 46, 46, 15000}, {2, 10, 20, 888, 33, 699, 12, 46, 46, 3000}};
    // A small lung behind a low resistance fills faster than the pressure limit takes the valve back.
    // With the falling demand fed back through its filter, the airway ran on 4 to 6 hPa above pMax
    // for 50 to 100 ms after the hand-over: 55.7 hPa (now 52.1).
    // This row now passes without that mend alone.
    QTest::newRow("IPPV fast flow into pMax 50, C 5, R 5") << std::vector<Stretch>{{2, 5, 5, 562, 33, 600, 5, 50, 50, 6000}};
    QTest::newRow("IPPV fast flow into pMax 30, C 10, R 5") << std::vector<Stretch>{{2, 10, 5, 625, 33, 600, 5, 30, 30, 6000}};
    // vt raised threefold 223 ms into a pressure breath: its target rescales at once.
    // Rescaled without bounds, the target drove the airway to 60 hPa before the next inspiration
    // limited it.
    // This row now passes without that mend alone.
    QTest::newRow("PRVC vt raised within a breath")
        << std::vector<Stretch>{{9, 62, 40, 500, 40, 600, 8, 37, 37, 19800}, {9, 62, 40, 1550, 40, 600, 8, 37, 37, 4000}};
    // A pressure breath at 33 hPa runs on into a volume mode, whose pInsp is pMax.
    // Where the target stepped to S-IPPV's pInsp, its pMax, the regulation overshot to 56 hPa.
    // This row now passes without that mend alone.
    QTest::newRow("BiLevel into S-IPPV within a breath")
        << std::vector<Stretch>{{4, 5, 5, 299, 33, 600, 5, 33, 51, 20200}, {8, 5, 5, 299, 33, 600, 5, 51, 51, 3000}};
    // More flow than pMax allows behind a high resistance: the onset meets the limit.
    // Through one stage of filter B the flow rose fastest in its first steps, a tenth of the
    // setpoint every 2 ms, and the airway ran 4 to 9 hPa past pMax (IPPV C 64, R 46, pMax 43:
    // 47.8 hPa; C 52, R 31, pMax 47: 55.7).
    // This row now passes without that mend alone.
    QTest::newRow("IPPV onset at pMax, C 30, R 50, PEEP 14") << std::vector<Stretch>{{2, 30, 50, 900, 38, 322, 14, 33, 33, 12000}};
    QTest::newRow("PRVC test breaths at pMax, C 13, R 46") << std::vector<Stretch>{{9, 13, 46, 900, 38, 322, 14, 33, 33, 12000}};
    // With the flow regulator's gain growing above the valve table's steep top, a minute at full
    // flow left a start gain of 3, and the first breath on the next lung opened the valve three
    // times as fast: 40.9 hPa within 10 ms.
    // This row now passes without that mend alone.
    QTest::newRow("a minute at full flow, then R 30")
        << std::vector<Stretch>{{8, 94, 11, 1504, 23, 652, 13, 50, 50, 60000}, {8, 67, 30, 1504, 23, 652, 13, 36, 36, 5000}};
    // A short expiration leaves a big lung behind a high resistance nearly full: the airway rises
    // into pMax with the closing exhalation valve, several hPa per step.
    // Where the limit took the airway as it stood, a rise of 4 to 5 hPa a step ran 4 hPa and more
    // past it before the valve was back: 49.2 hPa here (52.4 at C 13, R 27, pMax 47).
    // This row now passes without that mend alone.
    QTest::newRow("IPPV full lung at the onset, C 50, R 50, pMax 45") << std::vector<Stretch>{{2, 50, 50, 1250, 30, 1474, 8, 45, 45, 15000}};
    QTest::newRow("IPPV full lung at the onset, C 99, R 26, pMax 42") << std::vector<Stretch>{{2, 99, 26, 2000, 34, 1300, 7, 42, 42, 15000}};
    // Taken over up to the regulator's demandMax, the error opened the valve further as the airway
    // climbed into the limit: 62.7 hPa (now 61.2).
    // This row now passes without that mend alone.
    QTest::newRow("IPPV full lung at the onset, C 50, R 50, pMax 57") << std::vector<Stretch>{{2, 50, 50, 1300, 38, 1163, 10, 57, 57, 15000}};
    QTest::newRow("IPPV full lung at the onset, C 100, R 50, pMax 60") << std::vector<Stretch>{{2, 100, 50, 1500, 34, 1275, 10, 60, 60, 15000}};
    // There the closing exhalation valve still lets part of the flow out when the limit takes over:
    // the airway climbs with its closing pressure and shows what the flow drives once it has shut.
    QTest::newRow("SIMV full lung at the onset, C 96, R 49, pMax 52") << std::vector<Stretch>{{7, 96, 49, 2000, 28, 1593, 2, 52, 52, 15000}};
    // Regulated on the pressure as measured, the positive error held the valve at the delivery's
    // demand for two more steps: 39.7 hPa (now 36.9; IPPV C 36, R 42, pMax 55: 59.0, now 55.8).
    // This row now passes without that mend alone.
    QTest::newRow("S-IPPV full lung at the onset, C 86, R 36, pMax 35") << std::vector<Stretch>{{8, 86, 36, 1548, 37, 1206, 5, 35, 35, 15000}};
    QTest::newRow("IPPV full lung at the onset, C 50, R 42, pMax 50") << std::vector<Stretch>{{2, 50, 42, 1600, 40, 1125, 8, 50, 50, 15000}};
    // The airway climbs with the closing pressure, pauses for a step as the regulator first takes
    // its demand back, and climbs on until the exhalation valve has shut.
    // With the foresight on the last step's fast rise alone, it ended at that pause, the error
    // opened the valve to the delivery's demand again, and the airway ran on past the limit:
    // 33.7 hPa (now 29.3; SIMV C 50, R 50, pMax 44: 49.5, now 43.8).
    // This row now passes without that mend alone.
    QTest::newRow("S-IPPV, then PRVC test breaths, C 49, R 44, pMax 29")
        << std::vector<Stretch>{{8, 49, 44, 1070, 30, 1160, 3, 29, 29, 20000}, {9, 49, 44, 1070, 30, 1160, 3, 29, 29, 6000}};
    // Behind R 50 the airway climbs about 4 hPa every 2 ms as the flow ramps up (here from a lung
    // the short expiration left far above PEEP), more than the limit, seen a step late, catches.
    QTest::newRow("IPPV flow ramp into pMax, C 38, R 50") << std::vector<Stretch>{{2, 38, 50, 1200, 40, 1125, 5, 50, 50, 8000}};
    // There the exhalation valve holds the airway at its closing pressure while it shuts: what the
    // flow drives shows 8 to 10 hPa above where the airway stood when the limit was seen.
    QTest::newRow("IPPV full flow onset from a full lung, C 50, R 50, pMax 35")
        << std::vector<Stretch>{{2, 50, 50, 2000, 30, 1000, 0, 35, 35, 12000}};
    QTest::newRow("IPPV full flow onset from a full lung, C 30, R 50, pMax 35")
        << std::vector<Stretch>{{2, 30, 50, 2000, 30, 1000, 0, 35, 35, 12000}};
    // Near the valve's full flow the demand crosses the valve table's steep top close to pMax.
    QTest::newRow("IPPV near full flow into pMax 60, C 30, R 35") << std::vector<Stretch>{{2, 30, 35, 1500, 20, 1000, 5, 60, 60, 8000}};
    QTest::newRow("IPPV near full flow into pMax 60, C 13, R 35") << std::vector<Stretch>{{2, 13, 35, 1500, 20, 1000, 5, 60, 60, 8000}};
    // The first breath's plateau at the limit starts far below pMax: the regulation that raises
    // the chamber again must not carry a small lung behind a low resistance past the limit.
    // Where the plateau's regulation at the limit ran as in a pressure breath, correction and
    // regulator wound up over the 300 to 500 ms the chamber took to rise past the airway: 43.4 hPa
    // at pMax 39 (now 40.7; IPPV at pMax 60: 65.8, now 62.0).
    // This row now passes without that mend alone.
    QTest::newRow("S-IPPV plateau at pMax after a sag, C 5, R 5") << std::vector<Stretch>{{8, 5, 5, 1060, 16, 1705, 3, 39, 39, 4000}};
    QTest::newRow("IPPV plateau at pMax 30 after a sag, C 5, R 5") << std::vector<Stretch>{{2, 5, 5, 1200, 16, 1705, 5, 30, 30, 4000}};
}

// The airway pressure of a passive exhalation never falls below ambient, and no breath's onset
// drives it beyond pMax by more than the pressure tolerance (2 hPa + 4 %).
void TestVentModel::airwayPressureWithinAmbientAndPMax()
{
    QFETCH(std::vector<Stretch>, stretches);
    Rig rig(stretches.front().mode);
    apply(rig.model.inputs(), stretches.front());
    QVERIFY(rig.startVentilation());
    for (const Stretch& s : stretches) {
        apply(rig.model.inputs(), s);
        rig.trace.clear();
        rig.trace.run(s.ms);
        const auto& samples = rig.trace.samples();
        const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end(), [](const TraceSample& a, const TraceSample& b) {
            return a.pressure < b.pressure;
        });
        QVERIFY2(lo->pressure / 128.0 >= -0.2, qPrintable(QString::number(lo->pressure / 128.0)));
        QVERIFY2(hi->pressure / 128.0 <= s.pMax * 1.04 + 2, qPrintable(QString::number(hi->pressure / 128.0)));
    }
}

void TestVentModel::loweredPMaxHoldsAFullLung_data()
{
    QTest::addColumn<Stretch>("stretch");
    QTest::addColumn<Stretch>("changed"); // the settings from the change on (ms unused)
    QTest::addColumn<int>("intoInspirationMs"); // when they change; -1: as an inspiration ends
    // A volume mode's pInsp carries pMax.
    const auto lowered = [](Stretch s, int pMax) {
        s.pInsp = pMax;
        s.pMax = pMax;
        return s;
    };
    // mode, C, R, vt, f, ti, PEEP, pInsp, pMax, ms: a short expiration leaves a big, slow lung
    // holding more than the pMax lowered after it.
    const Stretch ippv96{2, 96, 5, 1248, 37, 1115, 2, 53, 53, 15000};
    const Stretch ippv50{2, 50, 20, 1000, 37, 1115, 3, 53, 53, 15000};
    const Stretch ippv75{2, 75, 35, 1500, 37, 1115, 3, 53, 53, 15000};
    const Stretch simv75{7, 75, 35, 1500, 37, 1115, 3, 53, 53, 15000};
    const Stretch ippv75r50{2, 75, 50, 1500, 30, 1400, 3, 45, 45, 15000};
    const Stretch ippv99{2, 99, 26, 2000, 34, 1300, 7, 58, 58, 15000};
    const Stretch ippv100{2, 100, 50, 2000, 37, 1115, 3, 53, 53, 15000};
    QTest::newRow("IPPV C 96, R 5, 53 to 28 between breaths") << ippv96 << lowered(ippv96, 28) << -1;
    QTest::newRow("IPPV C 50, R 20, 53 to 28 between breaths") << ippv50 << lowered(ippv50, 28) << -1;
    // Where the delivery ran on until the airway met the limit, the chamber stood at the lung's
    // pressure, the pilot kept the exhalation valve shut another 40 to 50 ms, and the airway stood
    // at 36.5 hPa (now 28.1), 31.0 in the next breath.
    // This row now passes without that mend alone.
    QTest::newRow("IPPV C 75, R 35, 53 to 28 between breaths") << ippv75 << lowered(ippv75, 28) << -1;
    QTest::newRow("SIMV C 75, R 35, 53 to 28 between breaths") << simv75 << lowered(simv75, 28) << -1;
    QTest::newRow("IPPV C 75, R 50, 45 to 30 between breaths") << ippv75r50 << lowered(ippv75r50, 30) << -1;
    QTest::newRow("IPPV C 99, R 26, 58 to 42 between breaths") << ippv99 << lowered(ippv99, 42) << -1;
    QTest::newRow("IPPV C 75, R 50, 53 to 28 within a breath") << ippv75 << lowered(ippv75, 28) << 300;
    QTest::newRow("IPPV C 100, R 50, 53 to 28 within a breath") << ippv100 << lowered(ippv100, 28) << 300;
    // Every mode's breath begins with the chamber, the exhalation valve's pilot, filled before the
    // lung shows: the limit lets out what the lung holds above it.
    const Stretch sippv77{8, 77, 25, 1771, 35, 1100, 10, 60, 60, 15000};
    const Stretch prvc85{9, 85, 8, 1496, 36, 1147, 10, 59, 59, 30000};
    const Stretch pcv60{6, 60, 20, 1000, 45, 900, 5, 50, 55, 15000};
    const Stretch biLevel95{4, 95, 50, 1000, 40, 900, 5, 45, 55, 15000};
    const Stretch ippv85{2, 85, 20, 1500, 40, 1000, 5, 55, 55, 15000};
    // Where the exhalation valve shut at 1.7 times the chamber alone, the pilot followed the
    // chamber past the lowered limit and the airway rose to the lung's pressure for 30 to 50 ms:
    // 36.1 hPa here, 37.6 and 37.3 in the next two rows (now 28.0, 34.0 and 31.0).
    QTest::newRow("S-IPPV C 77, R 25, 60 to 27 between breaths") << sippv77 << lowered(sippv77, 27) << -1;
    // This row now passes without that mend alone.
    QTest::newRow("PRVC C 85, R 8, 59 to 33 between breaths") << prvc85 << lowered(prvc85, 33) << -1;
    QTest::newRow("PCV C 60, R 20, 55 to 30 between breaths") << pcv60 << Stretch{6, 60, 20, 1000, 45, 900, 5, 30, 30, 0} << -1;
    QTest::newRow("BiLevel C 95, R 50, 55 to 30 between breaths")
        << biLevel95 << Stretch{4, 95, 50, 1000, 40, 900, 5, 30, 30, 0} << -1;
    // Into PRVC at a lower pMax: its first pressure breath starts from the last plateau.
    QTest::newRow("S-IPPV into PRVC, C 77, R 25, 60 to 30") << sippv77 << Stretch{9, 77, 25, 1771, 35, 1100, 10, 30, 30, 0} << -1;
    QTest::newRow("IPPV into PRVC, C 85, R 20, 55 to 30") << ippv85 << Stretch{9, 85, 20, 1500, 40, 1000, 5, 30, 30, 0} << -1;
    QTest::newRow("PCV into PRVC, C 60, R 20, 55 to 30") << pcv60 << Stretch{9, 60, 20, 1000, 45, 900, 5, 30, 30, 0} << -1;
}

// pMax lowered below what the lung still holds, or the mode changed to one with a lower pMax: from
// the next breath on, the airway stays within the pressure tolerance of the new pMax (2 hPa + 4 %),
// the onset of that breath included.
void TestVentModel::loweredPMaxHoldsAFullLung()
{
    QFETCH(Stretch, stretch);
    QFETCH(Stretch, changed);
    QFETCH(int, intoInspirationMs);
    Rig rig(stretch.mode);
    QVERIFY(ventilate(rig, stretch));
    QVERIFY(reachPhase(rig, 0) && reachPhase(rig, 1));
    if (intoInspirationMs < 0)
        QVERIFY(reachPhase(rig, 0));
    else
        rig.trace.run(intoInspirationMs, false);
    apply(rig.model.inputs(), changed);
    QVERIFY(reachPhase(rig, 0) && reachPhase(rig, 1));
    rig.trace.clear();
    rig.trace.run(3 * 60000 / changed.freq);
    const double peak = highestPressure(rig.trace.samples()).pressure / 128.0;
    QVERIFY2(peak <= changed.pMax * 1.04 + 2, qPrintable(QString::number(peak)));
}

void TestVentModel::raisedPMaxFillsASmallLung_data()
{
    QTest::addColumn<Stretch>("stretch");
    QTest::addColumn<int>("raisedPMax");
    QTest::addColumn<int>("intoInspirationMs");
    // mode, C, R, vt, f, ti, PEEP, pInsp, pMax, ms: far more than the lung takes below pMax, so
    // that every breath is held at the limit when pMax rises within it.
    QTest::newRow("S-IPPV C 5, R 20, 33 to 58") << Stretch{8, 5, 20, 1197, 8, 3929, 4, 33, 33, 20000} << 58 << 1200;
    QTest::newRow("IPPV C 1, R 9, 26 to 65") << Stretch{2, 1, 9, 959, 21, 2249, 3, 26, 26, 10000} << 65 << 400;
    // Where the plateau at the limit started from the last plateau's level alone, its first step
    // gave the valve the level that had kept the lung filling, and the airway burst 8 to 10 hPa
    // past pMax: 70.6 hPa here, 74.6 in the next row (now 67.0 and 66.8).
    // These rows now pass without that mend alone.
    QTest::newRow("IPPV C 3, R 30, 25 to 65") << Stretch{2, 3, 30, 1000, 15, 2000, 5, 25, 25, 8000} << 65 << 1200;
    QTest::newRow("IPPV C 5, R 40, 25 to 65") << Stretch{2, 5, 40, 1000, 15, 2000, 5, 25, 25, 8000} << 65 << 1200;
}

// pMax raised within a breath that the limit holds: the lung fills on towards the new pMax, and
// the airway stays within the pressure tolerance (2 hPa + 4 %) of it, without swinging at the limit.
void TestVentModel::raisedPMaxFillsASmallLung()
{
    QFETCH(Stretch, stretch);
    QFETCH(int, raisedPMax);
    QFETCH(int, intoInspirationMs);
    Rig rig(stretch.mode);
    QVERIFY(ventilate(rig, stretch));
    QVERIFY(reachPhase(rig, 0) && reachPhase(rig, 1));
    rig.trace.run(intoInspirationMs, false);
    rig.model.inputs().pMax = uint16_t(raisedPMax); // pMax first, as the client raises it
    rig.model.inputs().pInsp = uint16_t(raisedPMax);
    rig.trace.clear();
    rig.trace.run(3 * 60000 / stretch.freq);
    // The breath pMax rose in may end short of it behind a high resistance; the next ones reach it.
    verifyHeldAtTheLimit(rig.trace.samples(), raisedPMax, 1);
}

void TestVentModel::volumeAfterPressureModes_data()
{
    QTest::addColumn<std::vector<Stretch>>("stretches");
    // mode, C, R, vt, f, ti, PEEP, pInsp, pMax, ms
    const Stretch ippv{2, 20, 20, 400, 12, 1852, 5, 45, 45, 30000};
    const Stretch pcv{6, 20, 20, 400, 12, 1852, 5, 25, 45, 20000};
    const Stretch prvc{9, 20, 20, 400, 12, 1852, 5, 45, 45, 30000};
    // Where the flow base was kept on the flowVt of the last volume breath's entry alone, PRVC's,
    // doubled by its pause, was kept back in IPPV, and every breath ran into the pressure limit
    // with 185 % of vt.
    QTest::newRow("IPPV, PCV, PRVC, IPPV") << std::vector<Stretch>{ippv, pcv, prvc, ippv};
    QTest::newRow("IPPV, PRVC, IPPV") << std::vector<Stretch>{ippv, prvc, ippv};
    // PRVC entered 200 ms into a volume breath and left 400 ms into one of its own.
    // With the adaptation's reference still PRVC's base, every breath back in IPPV gave about twice
    // vt: 775 ml.
    // This row now passes without that mend alone.
    QTest::newRow("IPPV, PRVC, IPPV, each left within a breath")
        << std::vector<Stretch>{{2, 30, 15, 400, 20, 1000, 5, 40, 40, 9132}, {9, 30, 15, 400, 20, 1000, 5, 40, 40, 60400},
                                {2, 30, 15, 400, 20, 1000, 5, 40, 40, 30000}};
    // vt needs nearly the valve's full flow in IPPV: a breath that opened it fully gave 740 ml.
    QTest::newRow("BiLevel, then IPPV near the valve's full flow")
        << std::vector<Stretch>{{4, 14, 8, 154, 31, 512, 5, 24, 53, 15000}, {4, 66, 38, 154, 31, 512, 5, 24, 53, 12000},
                                {4, 66, 38, 611, 31, 512, 5, 24, 53, 12000}, {4, 66, 38, 611, 31, 512, 3, 24, 53, 12000},
                                {4, 53, 5, 611, 31, 512, 3, 24, 53, 10000},  {2, 53, 5, 611, 31, 512, 3, 53, 53, 40000}};
    // vt in 0.53 s after minutes of it in 5 s: tenfold the flow the regulator last learnt on.
    // From the gain learnt on 6 l/min, the deliveries of 58 l/min overshot into the pressure limit,
    // whose regulation held pMax for the rest of the inspiration: 641 ml, breath after breath, each
    // cut before it could learn a gain of its own.
    QTest::newRow("slow IPPV, then S-IPPV at tenfold the flow, C 80, R 28, pMax 60")
        << std::vector<Stretch>{{2, 80, 28, 513, 8, 5081, 5, 60, 60, 60000}, {8, 80, 28, 513, 8, 5081, 11, 60, 60, 70000},
                                {8, 80, 28, 513, 24, 532, 11, 60, 60, 20000}};
}

// Back in volume control after the pressure modes, or at another flow, the breaths give vt again
// within 4 ml + 15 % from the fourth on.
void TestVentModel::volumeAfterPressureModes()
{
    QFETCH(std::vector<Stretch>, stretches);
    Rig rig(stretches.front().mode);
    QVERIFY(ventilateStretches(rig, stretches));
    const Stretch& last = stretches.back();
    const std::vector<double> volumes = breathVolumes(rig.trace.samples(), 0, last.compliance);
    QVERIFY(volumes.size() >= 5);
    const QString miss = volumeMissFromTheFourthBreath(volumes, last.vt);
    QVERIFY2(miss.isEmpty(), qPrintable(miss));
}

void TestVentModel::smallBreathsAtHighPeepGetVt_data()
{
    QTest::addColumn<Stretch>("stretch");
    // mode, C, R, vt, f, ti, PEEP, pInsp, pMax, ms
    QTest::newRow("vt 50, PEEP 20, C 10, R 50, f 45") << Stretch{2, 10, 50, 50, 45, 444, 20, 50, 50, 20000};
    QTest::newRow("vt 30, PEEP 20, C 10, R 20, f 20") << Stretch{2, 10, 20, 30, 20, 1000, 20, 65, 65, 30000};
}

// A small breath at a high PEEP reaches the lung whole: the exhalation valve, whose outflow still
// lags from the expiration, vents none of it once the airway is below its closing pressure. From
// the fourth breath on each gives vt.
void TestVentModel::smallBreathsAtHighPeepGetVt()
{
    QFETCH(Stretch, stretch);
    verifyVtFromTheFourthBreath(stretch);
}

void TestVentModel::lungsBesideTheHoseGetVt_data()
{
    QTest::addColumn<Stretch>("stretch");
    // mode, C, R, vt, f, ti, PEEP, pInsp, pMax, ms
    QTest::newRow("IPPV vt 60, C 2, R 5") << Stretch{2, 2, 5, 60, 20, 500, 0, 60, 60, 24000};
    QTest::newRow("IPPV vt 50, C 2, R 20") << Stretch{2, 2, 20, 50, 20, 500, 0, 60, 60, 24000};
    // Without the hose beside it in the plant, the lung got the hose's share on top of vt: 69 ml of
    // 50 at 40 hPa.
    QTest::newRow("IPPV vt 50, C 2, R 29, f 45") << Stretch{2, 2, 29, 50, 45, 400, 1, 61, 61, 15000};
    QTest::newRow("IPPV vt 60, PEEP 5, C 2, R 50") << Stretch{2, 2, 50, 60, 20, 500, 5, 60, 60, 24000};
    QTest::newRow("IPPV vt 100, PEEP 15, C 3, R 5") << Stretch{2, 3, 5, 100, 20, 500, 15, 60, 60, 24000};
    QTest::newRow("S-IPPV vt 60, PEEP 5, C 2, R 5") << Stretch{8, 2, 5, 60, 20, 500, 5, 60, 60, 24000};
    QTest::newRow("SIMV vt 60, C 3, R 20") << Stretch{7, 3, 20, 60, 20, 500, 0, 60, 60, 24000};
    // Behind R 50 the flow still runs as the inspiration ends: the airway stands far above the
    // lung, whose pressure the hose holds once the flow has stopped.
    // Judged at the end pressure without the drop across the airway, the hose's term took that drop
    // for the hose's volume: 139 ml of 115.
    QTest::newRow("IPPV vt 115, PEEP 7, C 100, R 50, f 39") << Stretch{2, 100, 50, 115, 39, 300, 7, 45, 45, 24000};
}

// A lung gets vt, not vt and the hose's share on top (a stiff lung), nor vt and what the flow
// drives across a high resistance: once the flow has stopped the hose holds what the controller
// counts as compressed at the pressure the airway settles to. From the fourth breath on each gives vt.
void TestVentModel::lungsBesideTheHoseGetVt()
{
    QFETCH(Stretch, stretch);
    verifyVtFromTheFourthBreath(stretch);
}

void TestVentModel::lungsLeftFullGetVt_data()
{
    QTest::addColumn<std::vector<Stretch>>("stretches");
    // mode, C, R, vt, f, ti, PEEP, pInsp, pMax, ms: pressure breaths fill a small lung far above
    // PEEP; it turns big, and the volume breaths after take many to empty it behind a high
    // resistance, their flow running to the end of each inspiration.
    // Compressed from PEEP, the hose's term took its volume below where the lung stood as well:
    // 99 ml of 80 with the lung at 31 hPa over a PEEP of 12.
    QTest::newRow("PCV 53/0, then S-IPPV vt 80, C 100, R 50")
        << std::vector<Stretch>{{6, 10, 50, 80, 43, 1100, 0, 53, 62, 10000}, {6, 100, 50, 80, 43, 1100, 0, 53, 62, 8700},
                                {8, 100, 50, 80, 43, 724, 0, 62, 62, 20000}};
    QTest::newRow("PCV 53/5, then S-IPPV vt 50, C 100, R 50")
        << std::vector<Stretch>{{6, 10, 50, 50, 43, 1100, 5, 53, 62, 10000}, {6, 100, 50, 50, 43, 1100, 5, 53, 62, 8700},
                                {8, 100, 50, 50, 43, 724, 5, 62, 62, 20000}};
    // A lung stiffer than the hose rises some 6 hPa while the flow comes up, before the airway
    // shows where it stands: that rise must not be taken for where the breath found it.
    // With the lung's start taken at the reading alone (6 hPa high at C 1, R 32 after 0.1 s), the
    // hose's term came out too small: 38 ml of 50.
    QTest::newRow("SIMV vt 700 at pMax, then vt 50, C 1, R 50")
        << std::vector<Stretch>{{7, 1, 50, 700, 45, 416, 5, 65, 65, 15000}, {7, 1, 50, 50, 45, 416, 5, 65, 65, 20000}};
}

// A lung that stands above PEEP as a breath begins holds the hose above it too: the hose takes
// only its swing within the breath, from where the lung stood as the breath began, and the lung gets
// vt within 4 ml + 15 % (C times its pressure's rise within each inspiration) from the seventh
// breath after the change on.
void TestVentModel::lungsLeftFullGetVt()
{
    QFETCH(std::vector<Stretch>, stretches);
    Rig rig(stretches.front().mode);
    QVERIFY(ventilateStretches(rig, stretches));
    const Stretch& last = stretches.back();
    const auto& s = rig.trace.samples();
    const std::vector<Phase> inspirations = phases(s, true);
    constexpr std::size_t settled = 6;
    QVERIFY(inspirations.size() >= settled + 4);
    for (std::size_t i = settled; i < inspirations.size(); ++i) {
        double low = 1e9;
        double peak = -1e9;
        for (std::size_t k = inspirations[i].first; k < inspirations[i].end; ++k) {
            low = std::min(low, s[k].probe.lungPressure / 256.0);
            peak = std::max(peak, s[k].probe.lungPressure / 256.0);
        }
        const double volume = (peak - low) * last.compliance;
        QVERIFY2(qAbs(volume - last.vt) <= 4 + 0.15 * last.vt,
                 qPrintable(QStringLiteral("%1 ml in breath %2 after the change").arg(volume).arg(i + 1)));
    }
}

void TestVentModel::pressureBreathsDoNotRing_data()
{
    QTest::addColumn<std::vector<Stretch>>("stretches");
    // mode, C, R, vt, f, ti, PEEP, pInsp, pMax, ms
    // With the support regulator's demand up to 16384, on the valve table's steep top, the valve
    // swung between fully open and 90 % in alternate steps: 33 to 44 hPa.
    // This row now passes without that mend alone.
    QTest::newRow("PCV 40 hPa, C 50, R 20") << std::vector<Stretch>{{6, 50, 20, 500, 12, 1852, 5, 40, 60, 21000}};
    QTest::newRow("BiLevel 40 hPa, C 50, R 20") << std::vector<Stretch>{{4, 50, 20, 500, 12, 1852, 5, 40, 60, 21000}};
    QTest::newRow("PCV 40 hPa, C 100, R 20") << std::vector<Stretch>{{6, 100, 20, 500, 12, 1852, 5, 40, 60, 21000}};
    // Volume-controlled breaths: pInsp carries pMax.
    QTest::newRow("IPPV 425 ml, C 17, R 30") << std::vector<Stretch>{{2, 17, 30, 425, 32, 417, 1, 54, 54, 10000}};
    // A flow just below what the valve gives at most (75 l/min): the demand works where the valve
    // opens steeply.
    QTest::newRow("IPPV 750 ml in 0.6 s, C 37, R 26") << std::vector<Stretch>{{2, 37, 26, 750, 20, 600, 5, 60, 60, 10000}};
    QTest::newRow("IPPV 750 ml in 0.6 s, C 100, R 20") << std::vector<Stretch>{{2, 100, 20, 750, 20, 600, 5, 60, 60, 10000}};
    QTest::newRow("IPPV 750 ml in 0.6 s, C 52, R 12") << std::vector<Stretch>{{2, 52, 12, 750, 20, 600, 5, 40, 40, 10000}};
    // With the flow regulator's proportional term at 0.8 throughout, valve and airway swung every
    // 6 ms (fully open, then back to 85 %): 34 to 45 hPa.
    // This row now passes without that mend alone; two of the rows of 750 ml above do not.
    QTest::newRow("IPPV 600 ml in 0.48 s, C 20, R 20") << std::vector<Stretch>{{2, 20, 20, 600, 28, 476, 6, 47, 47, 10000}};
    // A pMax above 60 hPa, held on a lung that takes no more flow.
    // With the pressure setpoint bounded at 60 hPa, the regulation took its demand back from a lung
    // filled to pMax, the chamber fell until the exhalation valve opened, and the plateau swung
    // from 55.4 to 60.9 hPa.
    QTest::newRow("IPPV into pMax 65, C 1, R 20") << std::vector<Stretch>{{2, 1, 20, 612, 35, 400, 0, 65, 65, 8000}};
    // Expirations too short to empty a large lung: the exhalation valve's outflow still runs on
    // into the next inspiration, with the valve shut.
    // Where the exhalation valve's bound applied only while the outflow exceeded the inflow, the
    // lagged outflow passed whole the moment it fell below it, and the airway fell by 6 hPa for a
    // few ms.
    // This row now passes without that mend alone; the PRVC row below does not.
    QTest::newRow("SIMV 1694 ml, f 49, C 77, R 15") << std::vector<Stretch>{{7, 77, 15, 1694, 49, 972, 7, 52, 52, 10000}};
    QTest::newRow("PRVC 760 ml, f 34, PEEP 19, C 95, R 40") << std::vector<Stretch>{{9, 95, 40, 760, 34, 1408, 19, 49, 49, 30000}};
    // More than the lung takes below pMax, which it never empties: it climbs towards pMax breath by
    // breath, until it stands at a breath's onset within the chamber's fill of one step below it.
    // Taken for a lung above the limit on its first fast fill past pMax, the lung at 25.4 hPa was
    // held with the chamber below the airway for about 500 ms, which then rang at the valve's
    // opening: 26.3 to 31.3 hPa in 4 ms periods (now 29.9 to 30.3).
    // This row now passes without that mend alone; the row of 1700 ml below does not.
    QTest::newRow("IPPV 1800 ml, f 33, PEEP 18, pMax 30, C 100, R 50") << std::vector<Stretch>{{2, 100, 50, 1800, 33, 1414, 18, 30, 30, 17000}};
    QTest::newRow("IPPV 1800 ml, f 33, PEEP 15, pMax 30, C 100, R 50") << std::vector<Stretch>{{2, 100, 50, 1800, 33, 1414, 15, 30, 30, 22000}};
    QTest::newRow("IPPV 1700 ml, f 35, PEEP 19, pMax 30, C 90, R 50") << std::vector<Stretch>{{2, 90, 50, 1700, 35, 1300, 19, 30, 30, 17500}};
    // A plateau reached late in the breath: the chamber, full from the rise, falls onto its setpoint
    // as the plateau's regulation begins.
    // Where the regulation's integrator met the setpoint at its start level, the chamber fell to
    // 24.7 hPa against its 35 and the airway sagged by 5 hPa in the plateau (now 34.8 and 0.1).
    QTest::newRow("BiLevel 60, PEEP 3 to 12, C 20, R 20, f 14")
        << std::vector<Stretch>{{2, 6, 41, 90, 14, 2987, 1, 60, 65, 40000}, {2, 20, 20, 90, 14, 2987, 1, 60, 65, 40000},
                                {7, 20, 20, 90, 14, 2987, 1, 60, 65, 38800}, {7, 20, 20, 90, 14, 2987, 3, 60, 65, 39400},
                                {4, 20, 20, 90, 14, 2987, 3, 60, 65, 26800}, {4, 20, 20, 90, 14, 2987, 12, 60, 65, 26000}};
    // The target raised within a long plateau, whose regulation then fills the lung: behind a high
    // resistance the next breaths settle late, at R 50 to the last steps of the inspiration.
    // Started from the last plateau's level alone, the plateau's regulation began from the top it
    // had been wound up to, and the airway jumped to the exhalation valve's closing pressure above
    // pMax and back: 65.0 hPa in alternate steps over the last 10 ms of the inspiration at R 50,
    // 65.0 as the plateau began at R 35 (now 56.0 at most).
    QTest::newRow("PCV 15 to 56 hPa within a plateau, C 20, R 50")
        << std::vector<Stretch>{{6, 20, 50, 140, 8, 5760, 6, 15, 64, 41000}, {6, 20, 50, 140, 8, 5760, 6, 56, 64, 30000}};
    QTest::newRow("PCV 15 to 56 hPa within a plateau, C 20, R 35")
        << std::vector<Stretch>{{6, 20, 35, 140, 8, 5760, 6, 15, 64, 41000}, {6, 20, 35, 140, 8, 5760, 6, 56, 64, 30000}};
}

// From 150 ms after its onset a breath of the last stretch holds its pressure without ringing: no
// swing up and down within 50 ms beyond the pressure tolerance (2 hPa + 4 %).
void TestVentModel::pressureBreathsDoNotRing()
{
    QFETCH(std::vector<Stretch>, stretches);
    Rig rig(stretches.front().mode);
    QVERIFY(ventilateStretches(rig, stretches));
    const auto& s = rig.trace.samples();
    const QString ringing = ringingInInspirations(s, 2 + 0.04 * stretches.back().pInsp);
    QVERIFY2(ringing.isEmpty(), qPrintable(ringing));
    QVERIFY(phases(s, true).size() >= 3);
}

void TestVentModel::stiffLungHeldAtTheLimit_data()
{
    QTest::addColumn<Stretch>("stretch");
    // mode, C, R, vt, f, ti, PEEP, pInsp, pMax, ms: more than the lung takes below pMax, at a flow
    // that fills it by 0.4 to 2 hPa every 2 ms.
    // With the settling run on for its 80 ms at the limit: 71.2 hPa, 52.9 for 300 ms, then 66.0 (C
    // 1, R 5, vt 500, pMax 25: 27.8, then 20.4). With the fed-back demand whole while the airway
    // overran: 71.2 (now 67.4). With the valve shut while the airway stood above pMax: 60.0 at the
    // inspiration's end (now 64.3).
    // This row now passes without any one of these mends alone.
    QTest::newRow("IPPV C 1, R 1, pMax 65") << Stretch{2, 1, 1, 1000, 20, 1000, 5, 65, 65, 11000};
    // With the settling run on: 51.2 hPa, then 38.3. With the fed-back demand whole: 51.2 (now
    // 47.1).
    // This row now passes without any one of these mends alone.
    QTest::newRow("IPPV C 2, R 1, pMax 45") << Stretch{2, 2, 1, 1000, 20, 1000, 5, 45, 45, 11000};
    QTest::newRow("IPPV C 3, R 1, pMax 25") << Stretch{2, 3, 1, 1000, 20, 1000, 5, 25, 25, 11000};
    QTest::newRow("IPPV C 1, R 5, vt 300, pMax 65") << Stretch{2, 1, 5, 300, 20, 1000, 5, 65, 65, 11000};
    QTest::newRow("S-IPPV C 1, R 1, vt 115, PEEP 8, pMax 45") << Stretch{8, 1, 1, 115, 30, 600, 8, 45, 45, 8000};
}

// A volume breath that a stiff lung cannot take meets pMax within a few ms: the limit stops it
// within the pressure tolerance (2 hPa + 4 %) of pMax, holds it there without ringing from 150 ms
// after the onset on, and, from the second breath on (the first regulates its plateau without a
// level learned), ends the inspiration there.
void TestVentModel::stiffLungHeldAtTheLimit()
{
    QFETCH(Stretch, stretch);
    Rig rig(stretch.mode);
    QVERIFY(ventilate(rig, stretch));
    // The first two breaths find the level at which the regulation holds the chamber (S-IPPV at
    // C 1, whose lung shares its flow with the hose, ends the second 4.6 hPa low).
    verifyHeldAtTheLimit(rig.trace.samples(), stretch.pMax, 2);
}

void TestVentModel::fullFlowHeldAtTheLimit_data()
{
    QTest::addColumn<Stretch>("stretch");
    // mode, C, R, vt, f, ti, PEEP, pInsp, pMax, ms: far more than the lung takes below pMax, asked
    // for at the valve's full flow, which behind the resistance brings the airway to pMax first.
    // Clamped to the regulator's demandMax at the take-over, the valve fell to about 85 % of its
    // full flow within a step, and the airway dropped from 55.6 to 51.7 hPa and climbed back as the
    // lung filled.
    QTest::newRow("IPPV C 10, R 20, pMax 56") << Stretch{2, 10, 20, 1500, 30, 667, 5, 56, 56, 8000};
    QTest::newRow("IPPV C 30, R 20, pMax 56") << Stretch{2, 30, 20, 1500, 30, 667, 5, 56, 56, 8000};
    QTest::newRow("IPPV C 15, R 10, pMax 40") << Stretch{2, 15, 10, 1500, 30, 667, 5, 40, 40, 8000};
    QTest::newRow("IPPV C 10, R 20, vt 705, PEEP 6, pMax 60") << Stretch{2, 10, 20, 705, 39, 513, 6, 60, 60, 8000};
    QTest::newRow("S-IPPV C 20, R 20, pMax 65") << Stretch{8, 20, 20, 1500, 30, 667, 5, 65, 65, 8000};
}

// When the pressure limit takes over a delivery at the valve's full flow, the airway, once it has
// met pMax (within 1 hPa), stays within 2 hPa below it to the inspiration's end and never runs
// past the pressure tolerance (2 hPa + 4 %) above it.
void TestVentModel::fullFlowHeldAtTheLimit()
{
    QFETCH(Stretch, stretch);
    Rig rig(stretch.mode);
    QVERIFY(ventilate(rig, stretch));
    const auto& s = rig.trace.samples();
    int held = 0;
    for (const Phase& breath : phases(s, true)) {
        bool met = false;
        for (std::size_t i = breath.first; i < breath.end; ++i) {
            const double p = s[i].pressure / 128.0;
            QVERIFY2(p <= stretch.pMax + 2 + 0.04 * stretch.pMax, qPrintable(QStringLiteral("%1 hPa at %2 ms").arg(p).arg(s[i].timeMs)));
            if (met)
                QVERIFY2(p >= stretch.pMax - 2, qPrintable(QStringLiteral("%1 hPa at %2 ms").arg(p).arg(s[i].timeMs)));
            met = met || p >= stretch.pMax - 1;
        }
        held += met ? 1 : 0;
    }
    QVERIFY(held >= 3);
}

void TestVentModel::adaptivePressureStartsFromThePlateau_data()
{
    QTest::addColumn<std::vector<Stretch>>("stretches");
    // mode, C, R, vt, f, ti, PEEP, pInsp, pMax, ms
    // Started from the mean early in the expiration, where the airway is back near PEEP with the
    // lung still full, the first pressure breath gave 17 ml of 500.
    QTest::newRow("C 50, R 50") << std::vector<Stretch>{{9, 50, 50, 500, 12, 1852, 5, 60, 60, 46000}};
    const Stretch prvc{9, 20, 20, 400, 12, 1852, 5, 45, 45, 46000};
    QTest::newRow("C 20, R 20") << std::vector<Stretch>{prvc};
    // Entered from another mode 60 ms into a breath, at a volume breath's end, in a pressure
    // breath's plateau; left and entered again.
    // With IPPV's breaths counted towards PRVC's start, the adaptation began at once: from the
    // running breath's pressure here (82 ml, then 142, 202, 262), from the breath's peak in the
    // next row (487 ml of 400).
    QTest::newRow("IPPV, PRVC 60 ms into a breath") << std::vector<Stretch>{{2, 20, 20, 400, 12, 1852, 5, 45, 45, 25110}, prvc};
    QTest::newRow("IPPV, PRVC at a breath's end") << std::vector<Stretch>{{2, 20, 20, 400, 12, 1852, 5, 45, 45, 26916}, prvc};
    QTest::newRow("PCV, PRVC in the plateau") << std::vector<Stretch>{{6, 20, 20, 400, 12, 1852, 5, 25, 45, 26050}, prvc};
    // Started from the running pressure breath as it stood: 347 ml of 400, then 375.
    // This row now passes without that mend alone.
    QTest::newRow("PCV, PRVC 60 ms into a breath") << std::vector<Stretch>{{6, 20, 20, 400, 12, 1852, 5, 25, 45, 25110}, prvc};
    // The volume breaths before leave the flow delivery a gain learnt on their constant flow.
    const Stretch prvcFast{9, 30, 15, 400, 20, 1000, 5, 45, 45, 36000};
    // From IPPV's learnt gain, PRVC's decelerating deliveries gave 500 ml of 400 at 39 hPa (a fresh
    // gain 370 ml at 28 hPa), and the adaptation started from that plateau.
    // This row now passes without that mend alone.
    QTest::newRow("IPPV, PRVC 200 ms into a breath, C 30, R 15")
        << std::vector<Stretch>{{2, 30, 15, 400, 20, 1000, 5, 45, 45, 9132}, prvcFast};
    QTest::newRow("S-IPPV, PRVC in the expiration, C 30, R 15")
        << std::vector<Stretch>{{8, 30, 15, 400, 20, 1000, 5, 45, 45, 10500}, prvcFast};
    QTest::newRow("PRVC, IPPV, PRVC, C 30, R 15")
        << std::vector<Stretch>{{9, 30, 15, 400, 20, 1000, 5, 45, 45, 30000}, {2, 30, 15, 400, 20, 1000, 5, 45, 45, 20500},
                                prvcFast};
    QTest::newRow("IPPV, PRVC 200 ms into a breath, C 10, R 5")
        << std::vector<Stretch>{{2, 10, 5, 250, 20, 1000, 5, 40, 40, 9132}, {9, 10, 5, 250, 20, 1000, 5, 40, 40, 36000}};
}

// In PRVC, entered afresh or from another mode at any phase of its breath, every breath gives at
// least 0.4 of vt and no more than vt and its tolerance (4 ml + 15 %), the last three within the
// tolerance, and the airway pressure never stays at pMax long enough to raise its alarm.
void TestVentModel::adaptivePressureStartsFromThePlateau()
{
    QFETCH(std::vector<Stretch>, stretches);
    const Stretch& last = stretches.back();
    Rig rig(stretches.front().mode);
    QVERIFY(ventilateStretches(rig, stretches));
    const auto& samples = rig.trace.samples();
    const std::vector<double> volumes = breathVolumes(samples, 0, last.compliance);
    QVERIFY(volumes.size() >= 5);
    const double tolerance = 4 + 0.15 * last.vt;
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const QByteArray where = QStringLiteral("%1 ml in breath %2").arg(volumes[i]).arg(i + 1).toLatin1();
        QVERIFY2(volumes[i] >= 0.4 * last.vt, where.constData());
        QVERIFY2(volumes[i] <= last.vt + tolerance, where.constData());
        QVERIFY2(i + 3 < volumes.size() || qAbs(volumes[i] - last.vt) <= tolerance, where.constData());
    }
    const auto alarm = std::find_if(samples.begin(), samples.end(), [](const TraceSample& t) {
        return (t.alarms & XE::AlarmBit::AirwayPressureHigh) != 0;
    });
    QVERIFY2(alarm == samples.end(), qPrintable(QStringLiteral("at %1 ms").arg(alarm == samples.end() ? 0 : alarm->timeMs)));
}

void TestVentModel::adaptivePressureSettles_data()
{
    QTest::addColumn<Stretch>("stretch");
    // mode, C, R, vt, f, ti, PEEP, pInsp, pMax, ms (the test breaths, 16 to settle, 4 measured)
    QTest::newRow("C 20, R 20, f 20") << Stretch{9, 20, 20, 400, 20, 1000, 5, 45, 45, 70000};
    // Lungs that do not empty between breaths: a step of the pressure moves the volume little.
    // With a fixed step, 5 hPa for the whole of vt, such lungs closed a few ml a breath: 233 of
    // 280 ml sixteen breaths after a change at C 35, R 44, f 38; 23 breaths to settle at C 30, R
    // 50, f 30 and at C 70, R 40, f 25 (10 and 12 stepping by the compliance).
    // These rows now settle with the fixed step too.
    QTest::newRow("C 20, R 50, f 38") << Stretch{9, 20, 50, 200, 38, 1184, 5, 60, 60, 38000};
    QTest::newRow("C 35, R 44, f 30") << Stretch{9, 35, 44, 350, 30, 1500, 5, 60, 60, 48000};
    QTest::newRow("C 70, R 30, f 30") << Stretch{9, 70, 30, 700, 30, 1333, 5, 60, 60, 48000};
    // Stiff lungs beside the hose, which takes as much again as the lung or more: the hose's share
    // is judged at the pressure the breath leaves the lung at, and what the chamber leaks is not
    // counted as given (short breaths, whose expiration window is no plateau; long ones, whose
    // pause holds the chamber against its leak).
    // Judged at the mean of window 2, which in a breath shorter than 0.5 s lies in the expiration,
    // such lungs got 37 ml of 50 (C 2, R 29) and 25 (C 1, R 18).
    QTest::newRow("C 1, R 10, f 40, 0.45 s") << Stretch{9, 1, 10, 50, 40, 450, 5, 65, 65, 36000};
    QTest::newRow("C 2, R 10, vt 60, f 45, 0.4 s") << Stretch{9, 2, 10, 60, 45, 400, 5, 60, 60, 32000};
    QTest::newRow("C 2, R 47, PEEP 20, f 40, 0.45 s") << Stretch{9, 2, 47, 50, 40, 450, 20, 65, 65, 36000};
    QTest::newRow("C 3, R 10, PEEP 10, f 45, 0.4 s") << Stretch{9, 3, 10, 50, 45, 400, 10, 60, 60, 32000};
    QTest::newRow("C 3, R 29, vt 60, PEEP 20, f 40, 0.45 s") << Stretch{9, 3, 29, 60, 40, 450, 20, 65, 65, 36000};
    QTest::newRow("C 1, R 20, PEEP 10, f 10, 2 s") << Stretch{9, 1, 20, 50, 10, 2000, 10, 65, 65, 144000};
    QTest::newRow("C 2, R 20, vt 60, PEEP 20, f 12, 2 s") << Stretch{9, 2, 20, 60, 12, 2000, 20, 65, 65, 120000};
    // With the chamber's leak counted as delivered, 18 ml of a breath held at 24 hPa for 3 s, the
    // lung got 31 ml of 50.
    QTest::newRow("C 4, R 14, PEEP 17, f 6, 3 s") << Stretch{9, 4, 14, 50, 6, 3000, 17, 58, 58, 240000};
}

// After the three volume-controlled test breaths, the pressure-regulated breaths give vt within
// 4 ml + 15 % from the seventeenth on, unless their pressure is held at pMax less 5 hPa.
void TestVentModel::adaptivePressureSettles()
{
    QFETCH(Stretch, stretch);
    Rig rig(stretch.mode);
    QVERIFY(ventilate(rig, stretch));
    const auto& s = rig.trace.samples();
    const std::vector<Phase> inspirations = phases(s, true);
    constexpr std::size_t settled = 3 + 16;
    QVERIFY(inspirations.size() >= settled + 3);
    const double ceiling = stretch.pMax - 5;
    const double tolerance = 4 + 0.15 * stretch.vt;
    for (std::size_t n = settled; n < inspirations.size(); ++n) {
        double lungLow = 1e9;
        double lungPeak = -1e9;
        double airwayPeak = -1e9;
        for (std::size_t k = inspirations[n].first; k < inspirations[n].end; ++k) {
            lungLow = std::min(lungLow, s[k].probe.lungPressure / 256.0);
            lungPeak = std::max(lungPeak, s[k].probe.lungPressure / 256.0);
            airwayPeak = std::max(airwayPeak, s[k].pressure / 128.0);
        }
        const double volume = (lungPeak - lungLow) * stretch.compliance;
        const bool limited = airwayPeak >= ceiling - (2 + 0.04 * ceiling);
        QVERIFY2(qAbs(volume - stretch.vt) <= tolerance || (limited && volume < stretch.vt),
                 qPrintable(QStringLiteral("%1 ml at %2 hPa in breath %3").arg(volume).arg(airwayPeak).arg(n + 1)));
    }
}

void TestVentModel::adaptivePressureHoldsSteady_data()
{
    QTest::addColumn<Stretch>("stretch");
    // mode, C, R, vt, f, ti, PEEP, pInsp, pMax, ms. Lungs that never empty within the expiration,
    // which answer a step of the pressure with more volume at first and less in the breaths after.
    // Where a step was judged on its own change alone, it fell back to the compliance's after a
    // breath that moved against it, overshot, and the volume swung between 285 and 352 ml for good,
    // the airway between 36.1 and 37.0 hPa (now 316 ml, within 1 ml).
    QTest::newRow("C 79, R 13, f 42, inverse") << Stretch{9, 79, 13, 312, 42, 1096, 9, 53, 53, 80000};
    QTest::newRow("C 20, R 50, f 38, inverse") << Stretch{9, 20, 50, 200, 38, 1184, 5, 60, 60, 80000};
    // At a high PEEP, through the expirations that learn the valve offset again (every 30 s): the
    // one at 95 s falls among the judged breaths.
    // Where the expiration's compensation waited for a rise of 0.1 hPa from its lowest point, it
    // learnt from a late dip; the raise held the airway at 15.5 hPa for most of the expirations
    // that learn the valve offset again, and the next breath gave 142 ml (now 14.0 hPa and 189 ml).
    QTest::newRow("C 68, R 7, PEEP 14, f 35, inverse") << Stretch{9, 68, 7, 189, 35, 1263, 14, 56, 56, 100000};
}

// Once settled, the pressure-regulated breaths give the same volume breath after breath: from the
// fortieth on, each within 2 ml + 2 % of vt of the one before, instead of swinging about vt.
void TestVentModel::adaptivePressureHoldsSteady()
{
    QFETCH(Stretch, stretch);
    Rig rig(stretch.mode);
    QVERIFY(ventilate(rig, stretch));
    const std::vector<double> volumes = breathVolumes(rig.trace.samples(), 0, stretch.compliance);
    constexpr std::size_t settled = 39;
    QVERIFY(volumes.size() >= settled + 6);
    const double band = 2 + 0.02 * stretch.vt;
    for (std::size_t i = settled + 1; i < volumes.size(); ++i) {
        QVERIFY2(qAbs(volumes[i] - volumes[i - 1]) <= band,
                 qPrintable(QStringLiteral("%1 ml after %2 in breath %3").arg(volumes[i]).arg(volumes[i - 1]).arg(i + 1)));
    }
}

void TestVentModel::adaptivePressureComesDownToACompliantLung_data()
{
    QTest::addColumn<std::vector<Stretch>>("stretches");
    QTest::addColumn<int>("settled");
    // mode, C, R, vt, f, ti, PEEP, pInsp, pMax, ms: a small vt on a stiff lung holds the pressure
    // high; the lung then turns compliant, and every breath is cut at 150 % of vt until the
    // pressure has come down; then the breaths the sweep checks, after 16 to settle, give vt.
    // Where a cut breath was judged as any other, the lung seemed to take 150 % of vt at any
    // pressure and the step shrank with the pressure: come down from 57 hPa, the lung got 82 ml in
    // 16 breaths (15 stepping down by the full step).
    QTest::newRow("C 2 to 75, R 28, vt 55, PEEP 8")
        << std::vector<Stretch>{{9, 2, 28, 55, 32, 495, 8, 62, 62, 30000}, {9, 75, 28, 55, 32, 495, 8, 62, 62, 30000}} << 9;
    // Lungs that do not empty within the expiration once the breaths are no longer cut: the first
    // full breath leaves the lung full for the next.
    // Stepping down by the full step alone, sixteen breaths were cut coming down from 54 hPa, from
    // the fourth on at 18.6 hPa or less (now four). The step out of the cut breaths (9 hPa cut at
    // 334 ml, then 6 hPa and 95 ml) was seen to move 80 ml per hPa instead of the lung's 56, and
    // one pair of cut breaths 237 ml per hPa, after which each step closed a few ml: 128 to 183 ml
    // of 225 in the ten breaths after (now 191 to 233 from the eleventh breath after the change).
    QTest::newRow("C 2 to 56, R 8, vt 225, f 39, inverse")
        << std::vector<Stretch>{{9, 2, 8, 225, 39, 1154, 0, 59, 65, 30000}, {9, 56, 8, 225, 39, 1154, 0, 59, 65, 30000}} << 10;
    QTest::newRow("C 5 to 100, R 20, vt 754, f 8, inverse")
        << std::vector<Stretch>{{9, 5, 20, 754, 8, 5714, 5, 56, 64, 90000}, {9, 100, 20, 754, 8, 5714, 5, 56, 64, 150000}} << 9;
}

// A breath cut at 150 % of vt tells that the pressure is too high: each such breath steps the
// pressure down, at least to what its airway peak shows the lung needs, so that from the given
// breath after the change on the lung gets vt within 4 ml + 15 %.
void TestVentModel::adaptivePressureComesDownToACompliantLung()
{
    QFETCH(std::vector<Stretch>, stretches);
    QFETCH(int, settled);
    Rig rig(stretches.front().mode);
    QVERIFY(ventilateStretches(rig, stretches));
    const Stretch& last = stretches.back();
    const std::vector<double> volumes = breathVolumes(rig.trace.samples(), 0, last.compliance);
    QVERIFY(volumes.size() >= std::size_t(settled) + 4);
    for (std::size_t i = std::size_t(settled); i < volumes.size(); ++i) {
        QVERIFY2(qAbs(volumes[i] - last.vt) <= 4 + 0.15 * last.vt,
                 qPrintable(QStringLiteral("%1 ml in breath %2 after the change").arg(volumes[i]).arg(i + 1)));
    }
}

void TestVentModel::volumeBreathsBetweenAdaptiveRestartsGetVt_data()
{
    QTest::addColumn<std::vector<Stretch>>("stretches");
    // mode, C, R, vt, f, ti, PEEP, pInsp, pMax, ms: lungs that take more than 150 % of vt at PRVC's
    // lowest pressure, PEEP + 5 hPa, and stay below the airway-pressure alarm's level at vt. Each
    // pressure breath is cut, its peak clears the alarm, and the recovery restarts the adaptation
    // with three volume-controlled breaths: after a pressure mode and after a volume mode.
    // Judged on the weighted ratio, the first volume breath after each cut, short of vt, seemed too
    // much and brought the flow base down: the volume breaths between the cuts fell from 47 ml to
    // 31 in ten cycles (now 47 to 49).
    QTest::newRow("PCV into PRVC, C 20, R 5, vt 50, PEEP 2")
        << std::vector<Stretch>{{6, 20, 5, 50, 40, 408, 2, 40, 49, 9000}, {9, 20, 5, 50, 40, 408, 2, 40, 49, 60000}};
    QTest::newRow("IPPV into PRVC, C 30, R 5, vt 90, PEEP 1")
        << std::vector<Stretch>{{2, 30, 5, 90, 40, 408, 1, 40, 49, 9000}, {9, 30, 5, 90, 40, 408, 1, 40, 49, 60000}};
}

// Cycle after cycle the volume-controlled breaths give vt within 4 ml + 15 %, the cut pressure
// breaths no more than 150 % of it: each volume breath adapts the flow on its own volume, not on
// the pressure breath's before it.
void TestVentModel::volumeBreathsBetweenAdaptiveRestartsGetVt()
{
    QFETCH(std::vector<Stretch>, stretches);
    Rig rig(stretches.front().mode);
    QVERIFY(ventilateStretches(rig, stretches));
    const Stretch& last = stretches.back();
    const std::vector<double> volumes = breathVolumes(rig.trace.samples(), 0, last.compliance);
    QVERIFY(volumes.size() >= 30);
    const double tolerance = 4 + 0.15 * last.vt;
    for (std::size_t i = 3; i < volumes.size(); ++i) {
        QVERIFY2(volumes[i] >= last.vt - tolerance && volumes[i] <= 1.5 * last.vt + tolerance,
                 qPrintable(QStringLiteral("%1 ml in breath %2 after the change").arg(volumes[i]).arg(i + 1)));
    }
}

void TestVentModel::expirationHoldsPeep_data()
{
    QTest::addColumn<std::vector<Stretch>>("stretches");
    // mode, C, R, vt, f, ti, PEEP, pInsp, pMax, ms (70 s: the valve offset is learnt again twice),
    // checked in the last stretch
    // With the valve requested closed while breath control watched the pressure fall, the chamber,
    // its pilot, emptied within about 60 ms, and the airway fell to 5 hPa before the regulation
    // refilled it.
    QTest::newRow("PCV 25/15, C 10, R 50") << std::vector<Stretch>{{6, 10, 50, 500, 12, 1667, 15, 25, 40, 70000}};
    QTest::newRow("BiLevel 25/10, C 20, R 50") << std::vector<Stretch>{{4, 20, 50, 500, 12, 1667, 10, 25, 40, 70000}};
    QTest::newRow("IPPV PEEP 10, C 50, R 50") << std::vector<Stretch>{{2, 50, 50, 500, 12, 1667, 10, 30, 30, 70000}};
    QTest::newRow("IPPV PEEP 15, C 20, R 20, f 20") << std::vector<Stretch>{{2, 20, 20, 300, 20, 1000, 15, 40, 40, 70000}};
    // With the exhalation valve's outflow bounded with the airway at ambient, not at the closing
    // pressure, the lagged outflow drained the airway to 11.3 hPa.
    QTest::newRow("IPPV PEEP 15, C 5, R 5") << std::vector<Stretch>{{2, 5, 5, 100, 12, 1667, 15, 40, 40, 70000}};
    QTest::newRow("BiLevel 30/10, C 5, R 5") << std::vector<Stretch>{{4, 5, 5, 500, 12, 1667, 10, 30, 40, 70000}};
    // A small lung filled far above a low PEEP by a short breath empties fast behind a low resistance.
    QTest::newRow("BiLevel 40/5, C 5, R 5, f 20") << std::vector<Stretch>{{4, 5, 5, 500, 20, 500, 5, 40, 40, 70000}};
    // With the expiration's correction free to pull the chamber, the exhalation valve's pilot, to
    // 0, the valve stayed open until the airway reached PEEP and shut late: the airway fell to
    // 2 hPa and rose back to the lung's pressure.
    QTest::newRow("IPPV PEEP 5, C 5, R 5") << std::vector<Stretch>{{2, 5, 5, 300, 12, 1000, 5, 40, 40, 70000}};
    QTest::newRow("PCV 30/5, C 5, R 5, f 20") << std::vector<Stretch>{{6, 5, 5, 500, 20, 500, 5, 30, 40, 70000}};
    // The chamber, full at the breath's end, falls to the expiration's target with the valve shut.
    // With the expiration's integrator winding down while the chamber fell with the valve shut, the
    // pilot emptied once the chamber reached the target, and the airway fell below PEEP and rose
    // again: by 2.5 hPa here, 3.9 in the next row after the valve offset was learnt.
    // These rows now pass without that mend alone.
    QTest::newRow("CPR PEEP 2, C 5, R 5, f 19") << std::vector<Stretch>{{10, 5, 5, 250, 19, 752, 2, 56, 56, 70000}};
    QTest::newRow("IPPV PEEP 15, C 64, R 50, f 8") << std::vector<Stretch>{{2, 64, 50, 1408, 8, 3929, 15, 55, 55, 85000}};
    // The exhalation valve opens on a lung far above a low PEEP behind a high resistance; its
    // outflow follows the airway as it falls.
    // With the exhalation valve opening over 200 ms and its outflow lagging 100 ms, the outflow ran
    // on from an airway already fallen: a re-rise of 3.3 hPa here, 2.2 in the next row (now 0.1 and
    // 0.2).
    QTest::newRow("S-IPPV PEEP 0, C 11, R 35, pMax 59, f 11") << std::vector<Stretch>{{8, 11, 35, 1254, 11, 4100, 0, 59, 59, 70000}};
    QTest::newRow("BiLevel 29/1, C 10, R 50, f 18") << std::vector<Stretch>{{4, 10, 50, 180, 18, 2400, 1, 29, 42, 70000}};
    // A small lung behind a low resistance empties within an expiration of about 200 ms.
    QTest::newRow("S-IPPV PEEP 3, C 8, R 2, f 47") << std::vector<Stretch>{{8, 8, 2, 150, 47, 1087, 3, 50, 50, 20000}};
    QTest::newRow("BiLevel 30/3, C 8, R 2, f 47") << std::vector<Stretch>{{4, 8, 2, 300, 47, 1080, 3, 30, 50, 20000}};
    // With the valve's slow opening, a short expiration ended far above PEEP: 22.8 hPa over its
    // last 100 ms at BiLevel 40/0, C 10, R 5 (now 7.6, the lung's own time constant).
    QTest::newRow("BiLevel 30/0, C 5, R 5, f 47") << std::vector<Stretch>{{4, 5, 5, 300, 47, 1050, 0, 30, 40, 20000}};
    // PEEP raised far above where the valve offset was learnt for minutes: the chamber, the
    // exhalation valve's pilot, falls onto the level that holds PEEP at the expiration's onset.
    // Where the regulation's integrator met the setpoint at its start level, the chamber fell
    // several hPa below it on the breath the valve offset is relearnt, and the airway followed it
    // down and rose again by 3.4 hPa (now 1.5).
    QTest::newRow("IPPV PEEP 0 to 17, C 100, R 20, f 6")
        << std::vector<Stretch>{{2, 30, 49, 277, 6, 2493, 9, 62, 62, 100000}, {2, 100, 20, 277, 6, 2493, 0, 62, 62, 360000},
                                {2, 100, 20, 277, 6, 2493, 17, 62, 62, 105000}};
    // Expirations shorter than the watch after the pressure's fall, at f 44: the compensation
    // learnt from a large lung below PEEP at the start, and from a small one as PEEP rises within
    // an expiration, is taken back on a small lung that then needs none.
    // With a cut-short watch dropped, the compensation learnt (2 hPa in the first breath, 2 hPa
    // more as PEEP rose) was never taken back: 12.4 to 13.0 hPa at PEEP 10 (now 9.8).
    // This row now passes without that mend alone.
    QTest::newRow("S-IPPV PEEP 10, C 5, R 1, f 44, after a start below PEEP and a rise of PEEP")
        << std::vector<Stretch>{{2, 100, 5, 1000, 44, 909, 11, 63, 63, 6000}, {6, 5, 1, 1000, 44, 909, 1, 56, 63, 6100},
                                {8, 5, 1, 1000, 44, 909, 10, 63, 63, 15000}};
}

// From the fourth breath of the last stretch on, no expiration dips below PEEP or rises again by
// more than the pressure tolerance (2 hPa + 4 %), and one that lasts three time constants (the
// lung's and the open exhalation valve's resistance, about 6 hPa/(l/s)) ends at PEEP within it.
void TestVentModel::expirationHoldsPeep()
{
    QFETCH(std::vector<Stretch>, stretches);
    Rig rig(stretches.front().mode);
    QVERIFY(ventilateStretches(rig, stretches));
    const Stretch& stretch = stretches.back();
    const auto& s = rig.trace.samples();
    const double peep = stretch.peep;
    const double tolerance = 2 + 0.04 * peep;
    const double timeConstantMs = stretch.compliance * (stretch.resistance + 6.0);
    constexpr std::size_t endWindow = 50; // the last 100 ms
    const std::vector<Phase> expirations = phases(s, false);
    for (std::size_t n = 3; n < expirations.size(); ++n) {
        const std::size_t expiration = expirations[n].first;
        const std::size_t i = expirations[n].end;
        const auto [lowest, reRise] = dipOf(s, expirations[n]);
        double endSum = 0;
        for (std::size_t k = std::max(expiration, i - std::min(endWindow, i)); k < i; ++k)
            endSum += s[k].pressure / 128.0;
        const double end = endSum / double(std::min(endWindow, i - expiration));
        const bool emptied = double(s[i].timeMs - s[expiration].timeMs) >= 3 * timeConstantMs;
        const QString at = QStringLiteral(" in the expiration at %1 ms").arg(s[expiration].timeMs);
        QVERIFY2(peep - lowest <= tolerance, qPrintable(QStringLiteral("lowest %1 hPa").arg(lowest) + at));
        QVERIFY2(reRise <= tolerance, qPrintable(QStringLiteral("re-rise %1 hPa").arg(reRise) + at));
        QVERIFY2(!emptied || qAbs(end - peep) <= tolerance, qPrintable(QStringLiteral("end-expiratory %1 hPa").arg(end) + at));
    }
    QVERIFY(expirations.size() >= 10);
}

void TestVentModel::lungBelowPeepFillsSteadily_data()
{
    QTest::addColumn<Stretch>("stretch");
    // mode, C, R, vt, f, ti, PEEP, pInsp, pMax, ms: a large, slow lung that small breaths take
    // many seconds to bring up to PEEP from the start
    // With the closing derivative in the expiration, a 4 ms cycle swung the airway by 3 hPa a
    // breath before the lung had filled, by up to 13 hPa around PEEP with the lung at 1 hPa (PEEP
    // 9).
    QTest::newRow("IPPV PEEP 13, C 100, R 50, vt 55, f 31") << Stretch{2, 100, 50, 55, 31, 414, 13, 41, 41, 20000};
    QTest::newRow("IPPV PEEP 6, C 50, R 20, vt 100, f 31") << Stretch{2, 50, 20, 100, 31, 414, 6, 41, 41, 10000};
    QTest::newRow("SIMV PEEP 15, C 64, R 50, vt 55, f 31") << Stretch{7, 64, 50, 55, 31, 414, 15, 41, 41, 20000};
    QTest::newRow("CPR PEEP 9, C 80, R 35, vt 55, f 31") << Stretch{10, 80, 35, 55, 31, 414, 9, 41, 41, 20000};
}

// While the lung is below PEEP the expiration fills it with the airway at PEEP: from the first
// breath on, no expiration rises above PEEP by more than the pressure tolerance (2 hPa + 4 %)
// once it has come down, and from 150 ms on none swings up and down by more within 50 ms.
void TestVentModel::lungBelowPeepFillsSteadily()
{
    QFETCH(Stretch, stretch);
    Rig rig(stretch.mode);
    QVERIFY(ventilate(rig, stretch));
    const auto& s = rig.trace.samples();
    const auto airway = [&s](std::size_t k) { return s[k].pressure / 128.0; };
    const double peep = stretch.peep;
    const double tolerance = 2 + 0.04 * peep;
    constexpr std::size_t window = 25; // 50 ms of 2 ms samples
    const std::vector<Phase> expirations = phases(s, false);
    for (const Phase& expiration : expirations) {
        const QString at = QStringLiteral(" in the expiration at %1 ms").arg(s[expiration.first].timeMs);
        double runningMin = 1e9;
        double rise = 0;
        for (std::size_t k = expiration.first; k < expiration.end; ++k) {
            runningMin = std::min(runningMin, airway(k));
            rise = std::max(rise, airway(k) - std::max(runningMin, peep));
        }
        QVERIFY2(rise <= tolerance, qPrintable(QStringLiteral("%1 hPa above PEEP").arg(rise) + at));
        for (std::size_t a = expiration.first + 75; a + window <= expiration.end; ++a) {
            const double swing = pressureSwing(a, a + window, airway);
            QVERIFY2(swing <= tolerance, qPrintable(QStringLiteral("swing %1 hPa at %2 ms").arg(swing).arg(s[a].timeMs) + at));
        }
    }
    // The first expiration begins with the lung well below PEEP.
    QVERIFY(expirations.size() >= 4);
    QVERIFY(s[expirations.front().first].probe.lungPressure / 256.0 < peep - tolerance);
}

void TestVentModel::peepHeldWhileTheLungFills_data()
{
    QTest::addColumn<std::vector<Stretch>>("stretches");
    // mode, C, R, vt, f, ti, PEEP, pInsp, pMax, ms: a large, slow lung that short breaths leave
    // below a high PEEP for many seconds, from the start or after PEEP rose
    // Where every expiration started from the resting ratio and the capped level, the airway fell
    // to the lung's pressure within 4 ms of the breath's end and came back to PEEP over 300 to
    // 800 ms: the fourth expiration began at 10.9 hPa here, 14.6 in the next row (now 18.9 and
    // 19.0).
    QTest::newRow("PCV 35/19, C 95, R 48, f 50, from the start") << std::vector<Stretch>{{6, 95, 48, 2000, 50, 277, 19, 35, 46, 12000}};
    QTest::newRow("BiLevel 48/19, C 100, R 50, f 41, from the start")
        << std::vector<Stretch>{{4, 100, 50, 429, 41, 357, 19, 48, 64, 12000}};
    QTest::newRow("PCV 25, PEEP 0 to 20, C 100, R 50, f 50")
        << std::vector<Stretch>{{6, 100, 50, 2000, 50, 277, 0, 25, 40, 6000}, {6, 100, 50, 2000, 50, 277, 20, 25, 40, 12000}};
    QTest::newRow("BiLevel 25, PEEP 0 to 20, C 75, R 50, f 41")
        << std::vector<Stretch>{{4, 75, 50, 500, 41, 357, 0, 25, 40, 6000}, {4, 75, 50, 500, 41, 357, 20, 25, 40, 12000}};
    QTest::newRow("SIMV vt 100, PEEP 0 to 20, C 100, R 35, f 20")
        << std::vector<Stretch>{{7, 100, 35, 100, 20, 1000, 0, 45, 45, 6000}, {7, 100, 35, 100, 20, 1000, 20, 45, 45, 20000}};
}

// A lung below PEEP fills through its resistance from the airway held at PEEP: once the
// expirations know it (from the third of the last stretch on), none starts with the airway falling
// to the lung's pressure, below PEEP by more than the pressure tolerance (2 hPa + 4 %), nor rises
// again by more. The first of them begins with the lung well below PEEP.
void TestVentModel::peepHeldWhileTheLungFills()
{
    QFETCH(std::vector<Stretch>, stretches);
    Rig rig(stretches.front().mode);
    QVERIFY(ventilateStretches(rig, stretches));
    const auto& s = rig.trace.samples();
    const double peep = stretches.back().peep;
    const double tolerance = 2 + 0.04 * peep;
    const std::vector<Phase> expirations = phases(s, false);
    QVERIFY(expirations.size() >= 5);
    QVERIFY(s[expirations[2].first].probe.lungPressure / 256.0 < peep - tolerance);
    for (std::size_t n = 2; n < expirations.size(); ++n) {
        const auto [lowest, reRise] = dipOf(s, expirations[n]);
        const QString at = QStringLiteral(" in the expiration at %1 ms").arg(s[expirations[n].first].timeMs);
        QVERIFY2(peep - lowest <= tolerance, qPrintable(QStringLiteral("lowest %1 hPa").arg(lowest) + at));
        QVERIFY2(reRise <= tolerance, qPrintable(QStringLiteral("re-rise %1 hPa").arg(reRise) + at));
    }
}

QTEST_APPLESS_MAIN(TestVentModel)
#include "tst_ventmodel.moc"
