#include "core/io/SensorName.h"
#include "core/io/XE.h"
#include "sim/SampleCounters.h"
#include "tests/sim/SimDevice.h"
#include "tests/support/PressureSwing.h"

#include <QSet>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {

constexpr int airwayPressureLow = 0x1000; // controller alarm word
constexpr qint64 tickMs = 2; // short ticks: the phase is known to within 2 ms

// One millisecond of the running simulation as the device software and the model see it.
struct Sample
{
    double airway = 0;  // hPa, from the airway-pressure packets
    bool inspiration = false;
    double lung = 0;    // hPa, the model's lung pressure at the end of the sample's tick
    int alarms = 0;
};

// One breath: an inspiration and the expiration after it, as sample index ranges.
struct Breath
{
    int start = 0;
    int expiration = 0;
    int end = 0; // the next inspiration's start
};

// Runs a switched-on simulation and records every millisecond of it.
struct Ventilation
{
    SimDevice device;
    std::vector<Sample> samples;
    bool inspiration = false;
    int alarms = 0;

    Ventilation()
    {
        QObject::connect(device.io.get(), &IoManager::newSensorData, [this](const InputDataHdr& data) {
            const SensorDataHdr& b = *data.blocks;
            if (b.channel != PAW)
                return;
            const double lung = device.wrapper().modelProbe().lungPressure / 256.0;
            for (int i = 0; i < b.count; ++i)
                samples.push_back(Sample{b.samples[i] / 128.0, inspiration, lung, alarms});
        });
        QObject::connect(&device.wrapper(), &SimWrapper::ventilationphaseChanged,
                         [this](bool insp) { inspiration = insp; });
        QObject::connect(&device.wrapper(), &SimWrapper::alarmsChanged, [this](int word) { alarms = word; });
    }

    // Settings, then ventilation from standby (the controller's self-test takes about 2.5 s).
    void start(const QList<QPair<const char*, int>>& settings)
    {
        for (const auto& s : settings)
            QVERIFY2(device[s.first].set(s.second), s.first);
        device.io->settingsReady();
        run(3000);
        device.io->sendXECommand(XE::StartVentilation);
    }

    void run(qint64 ms)
    {
        for (qint64 t = 0; t < ms; t += tickMs)
            device.tick(tickMs);
    }

    // Complete breaths whose inspiration starts at or after sample `from`.
    std::vector<Breath> breaths(int from = 0) const
    {
        std::vector<Breath> result;
        Breath b;
        bool open = false;
        for (int i = std::max(from, 1); i < int(samples.size()); ++i) {
            const bool rose = samples[i].inspiration && !samples[i - 1].inspiration;
            const bool fell = !samples[i].inspiration && samples[i - 1].inspiration;
            if (rose) {
                if (open && b.expiration > b.start) {
                    b.end = i;
                    result.push_back(b);
                }
                b = Breath{i, 0, 0};
                open = true;
            } else if (fell && open) {
                b.expiration = i;
            }
        }
        return result;
    }

    // Peak-to-peak, mean and the highest rise above the lowest pressure before it, in hPa.
    struct Spread
    {
        double peakToPeak;
        double mean;
        double reRise;
    };
    Spread spread(int from, int to) const
    {
        double lo = 1e9;
        double hi = -1e9;
        double sum = 0;
        double runningMin = 1e9;
        double reRise = 0;
        for (int i = from; i < to; ++i) {
            const double p = samples[i].airway;
            lo = std::min(lo, p);
            hi = std::max(hi, p);
            sum += p;
            runningMin = std::min(runningMin, p);
            reRise = std::max(reRise, p - runningMin);
        }
        return Spread{hi - lo, sum / std::max(to - from, 1), reRise};
    }
};

QString describe(const Ventilation::Spread& s)
{
    return QStringLiteral("p-p %1, mean %2, re-rise %3").arg(s.peakToPeak).arg(s.mean).arg(s.reRise);
}

} // namespace

// The running simulation, wrapper and model together, measured as the operator would: the airway
// pressure the device software receives every millisecond.
class TestSimVentilation : public QObject
{
    Q_OBJECT

private slots:
    void init() { SampleCounters::process() = SampleCounters(); }

    void lungReceivesTheVolume_data();
    void lungReceivesTheVolume();
    void expirationHoldsPeep_data();
    void expirationHoldsPeep();
    void pressurePlateau_data();
    void pressurePlateau();
    void cprBreathPerPress_data();
    void cprBreathPerPress();
    void pMaxBoundsThePressureTarget_data();
    void pMaxBoundsThePressureTarget();
    void testLungGrid_data();
    void testLungGrid();
    void lungChangeKeepsTheAirwayInBounds_data();
    void lungChangeKeepsTheAirwayInBounds();
    void stoppedControllerStaysStill_data();
    void stoppedControllerStaysStill();
};

void TestSimVentilation::lungReceivesTheVolume_data()
{
    QTest::addColumn<int>("compliance");
    QTest::addColumn<int>("resistance");
    for (const int c : {20, 50, 100}) {
        for (const int r : {5, 20})
            QTest::addRow("C %d, R %d", c, r) << c << r;
    }
}

// Volume control: once the flow has adapted (three breaths), the lung pressure rises by vt / C in
// each breath, within 5 %; the airway pressure at the end of the inspiration lies above it by the
// resistive drop.
void TestSimVentilation::lungReceivesTheVolume()
{
    QFETCH(int, compliance);
    QFETCH(int, resistance);
    constexpr int vt = 500;
    constexpr int peep = 5;
    Ventilation v;
    v.start({{"vt", vt}, {"peep", peep}, {"pMax", 45}, {"patsimC", compliance}, {"patsimR", resistance}});
    v.run(15000);
    const int from = int(v.samples.size());
    v.run(11000);
    const std::vector<Breath> breaths = v.breaths(from);
    QCOMPARE(int(breaths.size()), 2);
    const double expected = double(vt) / compliance;
    for (const Breath& b : breaths) {
        double peak = 0;
        for (int i = b.start; i < b.end; ++i)
            peak = std::max(peak, v.samples[i].lung);
        const double rise = peak - v.samples[b.start].lung;
        QVERIFY2(qAbs(rise - expected) <= 0.05 * expected,
                 qPrintable(QStringLiteral("lung rise %1 hPa, vt/C %2").arg(rise).arg(expected)));
        const double endInspiration = v.samples[b.expiration - 1].airway;
        QVERIFY2(endInspiration > peep + 0.95 * expected, qPrintable(QString::number(endInspiration)));
    }
    QCOMPARE(v.device.io->fatalStops, 0);
}

void TestSimVentilation::expirationHoldsPeep_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("compliance");
    QTest::addColumn<int>("resistance");
    QTest::addColumn<int>("peep");
    QTest::addColumn<int>("newPeep"); // set after the first breaths, 0: unchanged
    QTest::newRow("IPPV") << int(XE::VentilationMode::IPPV) << 50 << 5 << 5 << 0;
    QTest::newRow("IPPV, stiff lung, R 20") << int(XE::VentilationMode::IPPV) << 20 << 20 << 5 << 0;
    QTest::newRow("IPPV, C 100, R 20") << int(XE::VentilationMode::IPPV) << 100 << 20 << 5 << 0;
    QTest::newRow("IPPV, PEEP raised") << int(XE::VentilationMode::IPPV) << 50 << 5 << 5 << 8;
    QTest::newRow("SIMV, PEEP 10") << int(XE::VentilationMode::SIMV) << 50 << 5 << 10 << 0;
    QTest::newRow("PCV, C 100") << int(XE::VentilationMode::PCV) << 100 << 5 << 5 << 0;
    QTest::newRow("PCV, R 20") << int(XE::VentilationMode::PCV) << 50 << 20 << 5 << 0;
    // The first breath leaves the lung below these PEEPs; the valve chatters while the expiration
    // fills it, which must not reopen the valve early in the next expiration.
    QTest::newRow("IPPV, PEEP 15") << int(XE::VentilationMode::IPPV) << 50 << 5 << 15 << 0;
    QTest::newRow("IPPV, C 100, PEEP 10") << int(XE::VentilationMode::IPPV) << 100 << 5 << 10 << 0;
}

// From the second breath on (the first starts from an empty lung), the last second of every
// expiration lies steady at the PEEP, and no expiration sees the pressure rise again: the valve
// neither chatters nor kicks when the controller starts its pressure regulation in the expiration.
void TestSimVentilation::expirationHoldsPeep()
{
    QFETCH(int, mode);
    QFETCH(int, compliance);
    QFETCH(int, resistance);
    QFETCH(int, peep);
    QFETCH(int, newPeep);
    Ventilation v;
    v.start({{"ventilationMode", mode}, {"pInsp", 20}, {"vt", 500}, {"peep", peep}, {"pMax", 40},
             {"patsimC", compliance}, {"patsimR", resistance}});
    v.run(4000);
    if (newPeep) {
        v.run(4000);
        QVERIFY(v.device["peep"].set(newPeep));
        peep = newPeep;
        v.run(5000);
    }
    const int from = int(v.samples.size());
    v.run(23000);
    const std::vector<Breath> breaths = v.breaths(from);
    QCOMPARE(int(breaths.size()), 4);
    for (const Breath& b : breaths) {
        const Ventilation::Spread last = v.spread(b.end - 1000, b.end);
        QVERIFY2(last.peakToPeak <= 0.6 && qAbs(last.mean - peep) <= 0.4, qPrintable(describe(last)));
        const Ventilation::Spread whole = v.spread(b.expiration, b.end);
        QVERIFY2(whole.reRise <= 1.0, qPrintable(describe(whole)));
    }
}

void TestSimVentilation::pressurePlateau_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("compliance");
    QTest::addColumn<int>("resistance");
    QTest::newRow("PCV") << int(XE::VentilationMode::PCV) << 50 << 5;
    QTest::newRow("PCV, R 20") << int(XE::VentilationMode::PCV) << 50 << 20;
    QTest::newRow("PCV, C 100, R 20") << int(XE::VentilationMode::PCV) << 100 << 20;
    QTest::newRow("BiLevel") << int(XE::VentilationMode::BiLevel) << 50 << 5;
}

// A pressure-controlled breath holds its plateau within 1 hPa of pInsp from 300 ms after its onset.
void TestSimVentilation::pressurePlateau()
{
    QFETCH(int, mode);
    QFETCH(int, compliance);
    QFETCH(int, resistance);
    constexpr int pInsp = 20;
    Ventilation v;
    v.start({{"ventilationMode", mode}, {"pInsp", pInsp}, {"peep", 5}, {"pMax", 40}, {"patsimC", compliance},
             {"patsimR", resistance}});
    v.run(4000);
    const int from = int(v.samples.size());
    v.run(17000);
    const std::vector<Breath> breaths = v.breaths(from);
    QCOMPARE(int(breaths.size()), 3);
    for (const Breath& b : breaths) {
        double lo = 1e9;
        double hi = -1e9;
        for (int i = b.start + 300; i < b.expiration; ++i) {
            lo = std::min(lo, v.samples[i].airway);
            hi = std::max(hi, v.samples[i].airway);
        }
        QVERIFY2(lo >= pInsp - 1 && hi <= pInsp + 1, qPrintable(QStringLiteral("plateau %1..%2 hPa").arg(lo).arg(hi)));
    }
}

void TestSimVentilation::cprBreathPerPress_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("pressMs");
    QTest::newRow("30:2, 0.2 s") << int(XE::VentilationMode::CPR302) << 200;
    QTest::newRow("30:2, 0.5 s") << int(XE::VentilationMode::CPR302) << 500;
    QTest::newRow("30:2, 2 s") << int(XE::VentilationMode::CPR302) << 2000;
    QTest::newRow("15:2, 0.2 s") << int(XE::VentilationMode::CPR152) << 200;
    QTest::newRow("15:2, 1 s") << int(XE::VentilationMode::CPR152) << 1000;
    QTest::newRow("15:2, 2 s") << int(XE::VentilationMode::CPR152) << 2000;
}

// Each press of the trigger accessory's button gives one mandatory breath of the set inspiration
// time, which fills the lung; no press leaves the airway pressure low.
void TestSimVentilation::cprBreathPerPress()
{
    QFETCH(int, mode);
    QFETCH(int, pressMs);
    constexpr int peep = 5;
    Ventilation v;
    v.start({{"ventilationMode", mode}, {"peep", peep}});
    v.run(3000);
    const int ti = v.device.inputs().ti;
    constexpr int presses = 3;
    const int from = int(v.samples.size());
    std::vector<int> pressedAt;
    for (int i = 0; i < presses; ++i) {
        pressedAt.push_back(int(v.samples.size()));
        v.device.wrapper().setTriggerInputs(true, true);
        v.run(pressMs);
        v.device.wrapper().setTriggerInputs(true, false);
        v.run(6000 - pressMs);
    }
    const std::vector<Breath> breaths = v.breaths(from);
    QCOMPARE(int(breaths.size()), presses - 1); // the last one has no next inspiration
    for (int i = 0; i < presses - 1; ++i) {
        const Breath& b = breaths[i];
        // The button's debounce and the controller's delays: about 190 ms.
        QVERIFY2(b.start > pressedAt[i] && b.start < pressedAt[i] + 250,
                 qPrintable(QString::number(b.start - pressedAt[i])));
        QVERIFY2(qAbs(b.expiration - b.start - ti) <= 20, qPrintable(QString::number(b.expiration - b.start)));
        double peak = 0;
        for (int k = b.start; k < b.expiration; ++k)
            peak = std::max(peak, v.samples[k].airway);
        QVERIFY2(peak > peep + 8, qPrintable(QString::number(peak)));
    }
    for (int k = from; k < int(v.samples.size()); ++k)
        QVERIFY2(!(v.samples[k].alarms & airwayPressureLow), qPrintable(QString::number(k - from)));
}

void TestSimVentilation::pMaxBoundsThePressureTarget_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("pInsp");
    QTest::addColumn<int>("peep");
    QTest::addColumn<int>("pAsb");
    QTest::addColumn<int>("pMax");
    QTest::addColumn<int>("targetInsp"); // what the model is handed
    QTest::addColumn<int>("targetPeep");
    QTest::addColumn<int>("targetAsb");
    QTest::newRow("PCV above pMax") << int(XE::VentilationMode::PCV) << 35 << 5 << 10 << 30 << 30 << 5 << 10;
    QTest::newRow("PCV below pMax") << int(XE::VentilationMode::PCV) << 25 << 5 << 10 << 30 << 25 << 5 << 10;
    QTest::newRow("BiLevel above pMax") << int(XE::VentilationMode::BiLevel) << 40 << 8 << 0 << 25 << 25 << 8 << 0;
    QTest::newRow("support above pMax") << int(XE::VentilationMode::IPPV) << 20 << 10 << 30 << 30 << 30 << 10 << 20;
    QTest::newRow("PEEP above pMax") << int(XE::VentilationMode::PCV) << 20 << 20 << 5 << 15 << 15 << 15 << 0;
}

// Whatever path set the values (here the settings directly, as the service line may), no pressure
// the model aims at exceeds pMax; in a pressure-controlled breath the airway pressure stays near it.
void TestSimVentilation::pMaxBoundsThePressureTarget()
{
    QFETCH(int, mode);
    QFETCH(int, pInsp);
    QFETCH(int, pMax);
    Ventilation v;
    v.start({{"ventilationMode", mode}, {"pMax", pMax}, {"pInsp", pInsp}});
    QFETCH(int, peep);
    QFETCH(int, pAsb);
    QVERIFY(v.device["peep"].set(peep));
    QVERIFY(v.device["pAsb"].set(pAsb));
    const corvex::model::VentModelInputs& in = v.device.inputs();
    QTEST(int(in.pInsp), "targetInsp");
    QTEST(int(in.peep), "targetPeep");
    QTEST(int(in.pAsb), "targetAsb");
    QCOMPARE(int(in.pMax), pMax);

    v.run(12000);
    double peak = 0;
    for (const Sample& s : v.samples)
        peak = std::max(peak, s.airway);
    QVERIFY2(peak < pMax + 1, qPrintable(QString::number(peak)));
}

namespace {

// The accuracy asked of a ventilator on a test lung: volume within 4 ml + 15 %, pressures within
// 2 hPa + 4 % of their settings.
double volumeTolerance(double vt) { return 4 + 0.15 * vt; }
double pressureTolerance(double p) { return 2 + 0.04 * p; }

// The largest swing in both directions within any 50 ms of [from, to): a ramp or a single step
// gives 0, a ringing its peak-to-peak.
double oscillation(const Ventilation& v, int from, int to)
{
    constexpr int window = 50;
    double worst = 0;
    for (int i = from; i + window <= to; i += 10) {
        worst = std::max(worst, pressureSwing(std::size_t(i), std::size_t(i + window),
                                              [&v](std::size_t k) { return double(v.samples[k].airway); }));
    }
    return worst;
}

// The test lungs ventilators are measured on, with what each one is given.
constexpr int gridCompliances[] = {10, 20, 50};
constexpr int gridResistances[] = {5, 20, 50};
constexpr int gridPInsp = 20;
constexpr int gridPeep = 5;
constexpr int gridPMax = 60;
int gridVt(int compliance) { return compliance == 10 ? 200 : compliance == 20 ? 400 : 500; }

} // namespace

void TestSimVentilation::testLungGrid_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("compliance");
    QTest::addColumn<int>("resistance");
    QTest::addColumn<bool>("pressureControlled");
    QTest::addColumn<int>("pInsp");
    QTest::addColumn<int>("settleMs"); // until the mode has adapted to the lung
    struct Mode
    {
        const char* name;
        int mode;
        bool pressureControlled;
        int settleMs;
    };
    // PRVC starts with three volume-controlled breaths and then closes about half of the pressure
    // the last breath's compliance says it lacks in each breath, at most 3 hPa: a lung that does
    // not empty between breaths takes the longest.
    constexpr Mode modes[] = {
        {"IPPV", int(XE::VentilationMode::IPPV), false, 15000},   {"SIMV", int(XE::VentilationMode::SIMV), false, 15000},
        {"S-IPPV", int(XE::VentilationMode::SIPPV), false, 15000}, {"PCV", int(XE::VentilationMode::PCV), true, 10000},
        {"BiLevel", int(XE::VentilationMode::BiLevel), true, 10000}, {"PRVC", int(XE::VentilationMode::PRVC), false, 75000},
        {"CPR 30:2", int(XE::VentilationMode::CPR302), false, 15000}, {"RSI_CONT", int(XE::VentilationMode::RSI_CONT), false, 15000},
    };
    for (const Mode& m : modes) {
        for (const int c : gridCompliances) {
            for (const int r : gridResistances) {
                QTest::addRow("%s, C %d, R %d", m.name, c, r)
                    << m.mode << c << r << m.pressureControlled << gridPInsp << m.settleMs;
            }
        }
    }
    // High plateaus through R 20, where the chamber and its orifice used to ring.
    for (const int pInsp : {35, 40})
        QTest::addRow("PCV %d hPa, C 20, R 20", pInsp) << int(XE::VentilationMode::PCV) << 20 << 20 << true << pInsp << 10000;
}

// Every mode on every test lung: the volume (from the model's lung) in the volume modes, the
// end-inspiratory pressure in the pressure modes and the end-expiratory pressure everywhere within
// the accuracy asked of a ventilator; no ringing in the inspiration after its first 150 ms, no dip
// below PEEP or re-rise in the expiration beyond the PEEP's tolerance, never a pressure below
// ambient.
void TestSimVentilation::testLungGrid()
{
    QFETCH(int, mode);
    QFETCH(int, compliance);
    QFETCH(int, resistance);
    QFETCH(bool, pressureControlled);
    QFETCH(int, pInsp);
    QFETCH(int, settleMs);
    const int vt = gridVt(compliance);
    Ventilation v;
    v.start({{"ventilationMode", mode}, {"pMax", gridPMax}, {"pInsp", pInsp}, {"vt", vt}, {"peep", gridPeep},
             {"patsimC", compliance}, {"patsimR", resistance}});
    // CPR breathes on the trigger accessory's presses.
    const bool pressed = mode == int(XE::VentilationMode::CPR302);
    const auto run = [&](int ms) {
        for (int t = 0; t < ms; t += 6000) {
            if (pressed) {
                v.device.wrapper().setTriggerInputs(true, true);
                v.run(200);
                v.device.wrapper().setTriggerInputs(true, false);
                v.run(5800);
            } else {
                v.run(6000);
            }
        }
    };
    run(settleMs);
    const int from = int(v.samples.size());
    run(18000);
    const std::vector<Breath> breaths = v.breaths(from);
    QVERIFY(breaths.size() >= 2);

    const double peepTol = pressureTolerance(gridPeep);
    QStringList faults;
    for (const Breath& b : breaths) {
        double peak = 0;
        for (int i = b.start; i < b.end; ++i)
            peak = std::max(peak, v.samples[i].lung);
        const double volume = (peak - v.samples[b.start].lung) * compliance;
        const double endInspiration = v.samples[b.expiration - 1].airway;
        const double endExpiration = v.spread(b.end - 100, b.end).mean;
        const double ringing = oscillation(v, b.start + 150, b.expiration);
        const Ventilation::Spread expiration = v.spread(b.expiration, b.end);
        double lowest = 1e9;
        for (int i = b.expiration; i < b.end; ++i)
            lowest = std::min(lowest, v.samples[i].airway);
        const double pTol = pressureTolerance(pressureControlled ? pInsp : endInspiration);

        if (!pressureControlled && qAbs(volume - vt) > volumeTolerance(vt))
            faults << QStringLiteral("volume %1 ml").arg(volume, 0, 'f', 0);
        if (pressureControlled && qAbs(endInspiration - pInsp) > pTol)
            faults << QStringLiteral("end-inspiratory %1 hPa").arg(endInspiration, 0, 'f', 1);
        if (qAbs(endExpiration - gridPeep) > peepTol)
            faults << QStringLiteral("end-expiratory %1 hPa").arg(endExpiration, 0, 'f', 1);
        if (ringing > pTol)
            faults << QStringLiteral("ringing %1 hPa").arg(ringing, 0, 'f', 1);
        if (gridPeep - lowest > peepTol || expiration.reRise > peepTol)
            faults << QStringLiteral("expiration dips to %1, re-rises %2 hPa").arg(lowest, 0, 'f', 1).arg(expiration.reRise, 0, 'f', 1);
    }
    double lowest = 1e9;
    for (const Sample& s : v.samples)
        lowest = std::min(lowest, s.airway);
    if (lowest < -0.2)
        faults << QStringLiteral("airway pressure %1 hPa").arg(lowest, 0, 'f', 1);
    faults.removeDuplicates();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    QCOMPARE(v.device.io->fatalStops, 0);
}

namespace {

// Where in the breath the lung changes.
enum class Phase { Onset, MidInspiration, Plateau, EarlyExpiration };

// A simulated lung before and after its change, with the settings it is ventilated with.
struct LungChange
{
    int mode;
    int compliance;
    int resistance;
    int newCompliance;
    int newResistance;
    int vt;
    int freq;
    int peep;
    int pInsp;
    int pMax;
};

} // namespace

Q_DECLARE_METATYPE(Phase)
Q_DECLARE_METATYPE(LungChange)

void TestSimVentilation::lungChangeKeepsTheAirwayInBounds_data()
{
    QTest::addColumn<LungChange>("change");
    QTest::addColumn<Phase>("phase");
    constexpr int pcv = int(XE::VentilationMode::PCV);
    constexpr int ippv = int(XE::VentilationMode::IPPV);
    // mode, C, R, new C, new R, vt, f, PEEP, pInsp, pMax
    // A higher resistance while the valve delivers its flow.
    QTest::newRow("PCV, R 8 to 50, onset") << LungChange{pcv, 46, 8, 67, 50, 600, 20, 10, 24, 40} << Phase::Onset;
    QTest::newRow("PCV, C 100 to 67, R 8 to 50, mid-inspiration") << LungChange{pcv, 100, 8, 67, 50, 600, 20, 10, 24, 40} << Phase::MidInspiration;
    QTest::newRow("PCV, C 20, R 5 to 50, onset") << LungChange{pcv, 20, 5, 20, 50, 600, 20, 0, 35, 40} << Phase::Onset;
    QTest::newRow("BiLevel, C 100, R 5 to 50, mid-inspiration")
        << LungChange{int(XE::VentilationMode::BiLevel), 100, 5, 100, 50, 600, 12, 5, 30, 40} << Phase::MidInspiration;
    QTest::newRow("IPPV, C 20, R 5 to 50, mid-inspiration") << LungChange{ippv, 20, 5, 20, 50, 600, 20, 5, 40, 40} << Phase::MidInspiration;
    QTest::newRow("PRVC, C 100, R 5 to 50, onset")
        << LungChange{int(XE::VentilationMode::PRVC), 100, 5, 100, 50, 1500, 20, 5, 30, 40} << Phase::Onset;
    QTest::newRow("SIMV, C 100, R 5 to 50, mid-inspiration")
        << LungChange{int(XE::VentilationMode::SIMV), 100, 5, 100, 50, 1500, 20, 5, 30, 40} << Phase::MidInspiration;
    QTest::newRow("RSI_CONT, C 47, R 5 to 20, at pMax")
        << LungChange{int(XE::VentilationMode::RSI_CONT), 47, 5, 47, 20, 1200, 20, 4, 16, 40} << Phase::Plateau;
    // Lower resistances, other compliances and the other phases.
    QTest::newRow("PCV, R 50 to 5, plateau") << LungChange{pcv, 50, 50, 50, 5, 600, 12, 5, 30, 40} << Phase::Plateau;
    QTest::newRow("PCV, R 50 to 5, early expiration") << LungChange{pcv, 50, 50, 50, 5, 600, 12, 5, 30, 40} << Phase::EarlyExpiration;
    QTest::newRow("PCV, C 100 R 50 to C 5 R 5, plateau") << LungChange{pcv, 100, 50, 5, 5, 600, 12, 5, 30, 40} << Phase::Plateau;
    QTest::newRow("IPPV, C 5 R 50 to C 100 R 5, mid-inspiration") << LungChange{ippv, 5, 50, 100, 5, 600, 12, 5, 40, 40} << Phase::MidInspiration;
    QTest::newRow("IPPV, C 20 R 20 to C 50 R 50, early expiration") << LungChange{ippv, 20, 20, 50, 50, 500, 12, 0, 40, 40} << Phase::EarlyExpiration;
}

// The simulated lung may change at any moment: from then on the airway pressure stays between
// ambient and pMax, within the pressure tolerance, and the model ends on the lung set.
void TestSimVentilation::lungChangeKeepsTheAirwayInBounds()
{
    QFETCH(LungChange, change);
    QFETCH(Phase, phase);
    Ventilation v;
    v.start({{"ventilationMode", change.mode}, {"pMax", change.pMax}, {"pInsp", change.pInsp}, {"vt", change.vt},
             {"freq", change.freq}, {"peep", change.peep}, {"patsimC", change.compliance},
             {"patsimR", change.resistance}});
    if (QTest::currentTestFailed())
        return;
    v.run(10000);
    // To the next inspiration's (or expiration's) start, then into the phase.
    const bool inExpiration = phase == Phase::EarlyExpiration;
    for (int t = 0; t < 10000 && v.inspiration != inExpiration; t += tickMs)
        v.run(tickMs);
    for (int t = 0; t < 10000 && v.inspiration == inExpiration; t += tickMs)
        v.run(tickMs);
    QVERIFY(v.inspiration != inExpiration);
    const int ti = v.device.inputs().ti;
    const int intoPhase[] = {40, ti / 2, ti - 100, 30};
    v.run(intoPhase[int(phase)]);

    const int from = int(v.samples.size());
    QVERIFY(v.device["patsimC"].set(change.newCompliance));
    QVERIFY(v.device["patsimR"].set(change.newResistance));
    v.run(4000);
    const double highest = change.pMax + pressureTolerance(change.pMax);
    for (int i = from; i < int(v.samples.size()); ++i) {
        const double p = v.samples[i].airway;
        QVERIFY2(p >= -0.2 && p <= highest, qPrintable(QStringLiteral("%1 hPa %2 ms after the change").arg(p).arg(i - from)));
    }
    QCOMPARE(int(v.device.inputs().patsimC), change.newCompliance);
    QCOMPARE(int(v.device.inputs().patsimR), change.newResistance);
}

void TestSimVentilation::stoppedControllerStaysStill_data()
{
    QTest::addColumn<QList<int>>("commands"); // sent while the controller ventilates
    QTest::addColumn<int>("deviceMode"); // the last one answered, and the model's own
    const int standby = XE::Standby;
    QTest::newRow("standby") << QList<int>{XE::EnterStandby} << standby;
    QTest::newRow("idle") << QList<int>{XE::Idle} << standby;
    QTest::newRow("idle, then standby") << QList<int>{XE::Idle, XE::EnterStandby} << standby;
    QTest::newRow("function check") << QList<int>{XE::StartFunctionCheck} << standby;
    QTest::newRow("function check stopped") << QList<int>{XE::StopFunctionCheck} << standby;
    QTest::newRow("service idle") << QList<int>{XE::ServiceIdle} << int(XE::ServiceAndTest);
}

// A command that stops the ventilation leaves the controller still, in the mode it answered, for as
// long as nobody starts ventilation again: the device is never told standby over a controller that
// breathes on. Started again, it ventilates.
void TestSimVentilation::stoppedControllerStaysStill()
{
    QFETCH(QList<int>, commands);
    QFETCH(int, deviceMode);
    constexpr double stillSwing = 1.0; // hPa
    constexpr double breathSwing = 4.0;
    Ventilation v;
    int answered = -1;
    QObject::connect(&v.device.wrapper(), &SimWrapper::deviceModeChanged,
                     [&answered](XE::DeviceMode mode) { answered = mode; });
    v.start({{"vt", 500}, {"peep", 5}, {"pMax", 40}});
    v.run(8000);
    for (const int command : commands)
        v.device.io->sendXECommand(XE::Command(command));
    v.run(2000); // the breath under way ends
    const int from = int(v.samples.size());
    QSet<int> modelModes;
    for (int t = 0; t < 12000; t += 100) {
        v.run(100);
        modelModes.insert(v.device.wrapper().modelProbe().deviceMode);
    }
    const Ventilation::Spread still = v.spread(from, int(v.samples.size()));
    QVERIFY2(!modelModes.contains(XE::Ventilating), qPrintable(describe(still)));
    QVERIFY2(still.peakToPeak < stillSwing && still.mean < stillSwing, qPrintable(describe(still)));
    QVERIFY(!(v.alarms & XE::AlarmBit::AirwayPressureHigh));
    QCOMPARE(answered, deviceMode);
    QCOMPARE(int(v.device.wrapper().modelProbe().deviceMode), deviceMode);

    v.device.io->sendXECommand(XE::StartVentilation);
    v.run(5000); // the controller's restart out of its service mode
    const int again = int(v.samples.size());
    v.run(6000);
    const Ventilation::Spread breathing = v.spread(again, int(v.samples.size()));
    QVERIFY2(breathing.peakToPeak >= breathSwing, qPrintable(describe(breathing)));
    QCOMPARE(answered, int(XE::Ventilating));
}

QTEST_MAIN(TestSimVentilation)
#include "tst_simventilation.moc"
