#include "core/io/SensorName.h"
#include "core/io/XE.h"
#include "core/settings/VentilationSettings.h"
#include "sim/model/ModelTables.h"
#include "tests/sim/SimDevice.h"
#include "tests/support/PressureSwing.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

// Seeded random ventilation through the simulation wrapper, faster than real time: random modes,
// lungs and settings, changed while ventilating at any phase, with the accuracy asked of a
// ventilator checked on every millisecond and every breath. A fault names its seed and the time
// since switch-on, so that it can be replayed (CORVEX_SWEEP_FIRST=seed CORVEX_SWEEP_SEEDS=1);
// CORVEX_SWEEP_TRACE=from,to (ms since switch-on) prints every sample and change in between (with
// -maxwarnings 0 for more than 2000 lines).
// CORVEX_SWEEP_RANGES=device draws from every setting and lung the device accepts instead of the
// ranges ventilators are commonly measured over.
// scripts/sweep.sh runs many seeds.

namespace {

constexpr int defaultSeeds = 6;
constexpr int changesPerRun = 8;
constexpr qint64 tickMs = 2; // the phase is known to within 2 ms

// The accuracy asked of a ventilator on a test lung: volume within 4 ml + 15 %, pressures within
// 2 hPa + 4 % of their settings; the airway pressure never below ambient by more than the sensor's
// 0.2 hPa.
double volumeTolerance(double vt) { return 4 + 0.15 * vt; }
double pressureTolerance(double p) { return 2 + 0.04 * p; }
constexpr double belowAmbient = -0.2;
// The inspiratory flow the valve can deliver (l/min), less a margin: a volume that would need more
// within the flow time cannot be given at all.
constexpr double deliverableFlow = 90;
constexpr double exhalationResistance = 6; // hPa/(l/s), the exhalation valve fully open
// PRVC's largest step of its pressure from one breath to the next is 3 hPa; a rise of the airway's
// peak by this much is that step.
constexpr double prvcStepRise = 2.5;
constexpr double hoseCompliance = corvex::model::tables::kHoseComplianceTenths / 10.0; // ml/hPa

// The ranges settings and lungs are drawn from.
struct Ranges
{
    int cMin, rMin;       // the lung: C cMin-100 ml/hPa, R rMin-50 hPa/(l/s)
    int freqMin, freqMax; // 1/min
    int i2eMin;           // I:E index, up to 60
    int peepMax;          // hPa
    int pInspMin, pInspMax;
    int pMaxMin, pMaxMax;
};
// Those a ventilator is commonly measured over, and every value the device accepts.
constexpr Ranges measuredRanges{5, 5, 6, 40, 10, 15, 10, 40, 25, 60};
constexpr Ranges deviceRanges{1, 1, 5, 50, 0, 20, 3, 60, 10, 65};

enum class Kind { BelowAmbient, AbovePMax, Volume, Plateau, Peep, Oscillation, BreathMissing };

const char* kindName(Kind k)
{
    switch (k) {
    case Kind::BelowAmbient: return "below ambient";
    case Kind::AbovePMax: return "above pMax";
    case Kind::Volume: return "volume";
    case Kind::Plateau: return "plateau";
    case Kind::Peep: return "PEEP";
    case Kind::Oscillation: return "oscillation";
    case Kind::BreathMissing: return "breath missing";
    }
    return "";
}

struct Mode
{
    XE::VentilationMode mode;
    const char* name;
    bool pressureControlled;
    int settleBreaths; // after a change, the breaths the mode may take to reach its accuracy
};

// PRVC gives three volume-controlled breaths, then closes about half of the pressure the last
// breath's compliance says it lacks in each breath, at most 3 hPa.
constexpr Mode modes[] = {
    {XE::VentilationMode::IPPV, "IPPV", false, 6},      {XE::VentilationMode::SIMV, "SIMV", false, 6},
    {XE::VentilationMode::SIPPV, "S-IPPV", false, 6},   {XE::VentilationMode::RSI_CONT, "RSI_CONT", false, 6},
    {XE::VentilationMode::PCV, "PCV", true, 3},         {XE::VentilationMode::BiLevel, "BiLevel", true, 3},
    {XE::VentilationMode::PRVC, "PRVC", false, 16},
};

struct Settings
{
    int mode = 0; // index into modes
    int c = 50;
    int r = 5;
    int vt = 500;
    int freq = 12;
    int i2e = 40;
    int peep = 5;
    int pInsp = 20;
    int pMax = 40;

    const Mode& m() const { return modes[mode]; }
    QString describe() const
    {
        return QStringLiteral("%1 C %2 R %3 vt %4 f %5 i2e %6 PEEP %7 pInsp %8 pMax %9")
            .arg(QString::fromLatin1(m().name)).arg(c).arg(r).arg(vt).arg(freq).arg(i2e).arg(peep).arg(pInsp).arg(pMax);
    }
};

struct Sample
{
    double airway = 0; // hPa
    double lung = 0;   // hPa
    bool inspiration = false;
};

struct Fault
{
    Kind kind;
    int lung; // lungClass()
    QString text;
};

// Lungs in classes of compliance (up to 10, 30, 60, 100 ml/hPa) and resistance (up to 15, 35, 50
// hPa/(l/s)) for the table the long run prints.
constexpr int lungClasses = 12;
int lungClass(int c, int r)
{
    const int ci = c <= 10 ? 0 : c <= 30 ? 1 : c <= 60 ? 2 : 3;
    const int ri = r <= 15 ? 0 : r <= 35 ? 1 : 2;
    return ci * 3 + ri;
}
const char* lungClassName(int i)
{
    static const char* const names[lungClasses] = {"C 1-10 R 1-15",    "C 1-10 R 16-35",   "C 1-10 R 36-50",
                                                    "C 11-30 R 1-15",   "C 11-30 R 16-35",  "C 11-30 R 36-50",
                                                    "C 31-60 R 1-15",   "C 31-60 R 16-35",  "C 31-60 R 36-50",
                                                    "C 61-100 R 1-15",  "C 61-100 R 16-35", "C 61-100 R 36-50"};
    return names[i];
}

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

Ranges sweepRanges()
{
    return qEnvironmentVariable("CORVEX_SWEEP_RANGES") == QLatin1String("device") ? deviceRanges : measuredRanges;
}

// The window CORVEX_SWEEP_TRACE names, empty without it.
struct TraceWindow
{
    qint64 from = 1;
    qint64 to = 0;
    TraceWindow()
    {
        const QStringList w = qEnvironmentVariable("CORVEX_SWEEP_TRACE").split(QLatin1Char(','));
        if (w.size() == 2) {
            from = w[0].toLongLong();
            to = w[1].toLongLong();
        }
    }
    bool contains(qint64 t) const { return t >= from && t <= to; }
};

class Sweep
{
public:
    explicit Sweep(uint32_t seed) : seed(seed), rng(seed)
    {
        QObject::connect(device.io.get(), &IoManager::newSensorData, [this](const InputDataHdr& data) {
            const SensorDataHdr& b = *data.blocks;
            if (b.channel != PAW)
                return;
            const double lung = device.wrapper().modelProbe().lungPressure / 256.0;
            for (int i = 0; i < b.count; ++i)
                add(Sample{b.samples[i] / 128.0, lung, inspiration});
        });
        QObject::connect(&device.wrapper(), &SimWrapper::ventilationphaseChanged, [this](bool insp) { inspiration = insp; });
    }

    // Ventilates with random settings and changes them while ventilating; returns the number of
    // settings combinations that ran without a fault.
    int run()
    {
        now = randomSettings();
        apply(now, true);
        device.io->settingsReady();
        advance(3000);
        device.io->sendXECommand(XE::StartVentilation);
        ventilating = true;
        lastBreathAt = elapsed;
        for (int i = 0; i < changesPerRun; ++i) {
            runSettled();
            change();
        }
        runSettled();
        if (faults.size() == std::size_t(faultsBefore))
            ++clean;
        return clean;
    }

    std::vector<Fault> faults;
    int combinations = 0;
    int perLung[lungClasses] = {}; // settings combinations by lung class

private:
    int pick(int lo, int hi) { return lo + int(rng() % uint32_t(hi - lo + 1)); }

    Settings randomSettings()
    {
        Settings s;
        s.mode = pick(0, int(std::size(modes)) - 1);
        randomLung(s);
        randomVt(s);
        randomTiming(s);
        s.peep = pick(0, ranges.peepMax);
        randomPressures(s);
        return s;
    }
    // Half of the time one of the test lungs ventilators are measured on, else any.
    void randomLung(Settings& s)
    {
        constexpr int compliances[] = {5, 10, 20, 50, 100};
        constexpr int resistances[] = {5, 20, 50};
        const bool testLung = pick(0, 1) == 0;
        s.c = testLung ? compliances[pick(0, 4)] : pick(ranges.cMin, 100);
        s.r = testLung ? resistances[pick(0, 2)] : pick(ranges.rMin, 50);
    }
    void randomTiming(Settings& s)
    {
        s.freq = pick(ranges.freqMin, ranges.freqMax);
        s.i2e = pick(ranges.i2eMin, 60);
    }
    void randomPressures(Settings& s)
    {
        s.pInsp = pick(std::max(ranges.pInspMin, s.peep + 5), ranges.pInspMax);
        s.pMax = pick(std::max(s.pInsp + 5, ranges.pMaxMin), ranges.pMaxMax);
    }
    // Mostly a volume the lung takes at a plateau of 5 to 25 hPa, at times any.
    void randomVt(Settings& s)
    {
        s.vt = pick(0, 3) == 0 ? pick(50, 2000) : std::clamp(s.c * pick(5, 25), 50, 2000);
    }

    void set(const char* name, int value)
    {
        QVERIFY2(device[name].set(value), qPrintable(QStringLiteral("%1 %2").arg(name).arg(value)));
    }
    void apply(const Settings& s, bool all)
    {
        // The controller's setpoints as one, beyond what the panel's limits would leave them.
        const VentilationSettings::Batch batch(device.settings.ventilation(), VentilationSettings::Batch::Kind::AsSet);
        if (all || s.m().mode != last.m().mode)
            set("ventilationMode", int(s.m().mode));
        const QPair<const char*, int> values[] = {{"patsimC", s.c}, {"patsimR", s.r}, {"vt", s.vt}, {"freq", s.freq},
                                                   {"i2e", s.i2e},   {"peep", s.peep}, {"pInsp", s.pInsp}, {"pMax", s.pMax}};
        const int before[] = {last.c, last.r, last.vt, last.freq, last.i2e, last.peep, last.pInsp, last.pMax};
        // pMax first when it rises, last when it falls, so that no pressure is ever above it.
        if (s.pMax > last.pMax || all)
            set("pMax", s.pMax);
        for (std::size_t i = 0; i + 1 < std::size(values); ++i) {
            if (all || values[i].second != before[i])
                set(values[i].first, values[i].second);
        }
        set("pMax", s.pMax);
        if (trace.contains(elapsed))
            qInfo("%lld change to %s", elapsed, qPrintable(s.describe()));
        last = s;
        ++perLung[lungClass(s.c, s.r)];
        pMaxBound = std::max(pMaxBound, s.pMax);
        ++combinations;
        breathsSinceChange = 0;
        faultsBefore = int(faults.size());
        changedAt = elapsed;
    }

    void change()
    {
        Settings s = now;
        switch (pick(0, 6)) {
        case 0:
        case 1: {
            int m = s.mode;
            while (m == s.mode)
                m = pick(0, int(std::size(modes)) - 1);
            s.mode = m;
            break;
        }
        case 2:
            randomLung(s);
            break;
        case 3:
            randomVt(s);
            break;
        case 4:
            randomTiming(s);
            break;
        case 5:
            s.peep = pick(0, std::min(ranges.peepMax, s.pInsp - 5));
            break;
        default:
            randomPressures(s);
            break;
        }
        // At any phase of the breath.
        advance(pick(0, 60000 / now.freq));
        if (faults.size() == std::size_t(faultsBefore))
            ++clean;
        now = s;
        apply(now, false);
    }

    // Runs until the mode has had its breaths to settle and three more were measured.
    void runSettled()
    {
        const int want = now.m().settleBreaths + 3;
        const qint64 limit = elapsed + qint64(want + 2) * 60000 / now.freq + 5000;
        while (breathsSinceChange < want && elapsed < limit)
            advance(200);
    }

    void advance(qint64 ms)
    {
        for (qint64 t = 0; t < ms; t += tickMs)
            device.tick(tickMs);
    }

    void fault(Kind kind, const QString& what)
    {
        // One of each kind per settings combination is enough to replay it.
        for (int i = faultsBefore; i < int(faults.size()); ++i) {
            if (faults[std::size_t(i)].kind == kind)
                return;
        }
        faults.push_back(Fault{kind, lungClass(now.c, now.r), QStringLiteral("seed %1 at %2 ms (%3 ms after the change to %4): %5: %6")
                                         .arg(seed).arg(elapsed).arg(elapsed - changedAt).arg(now.describe())
                                         .arg(QString::fromLatin1(kindName(kind))).arg(what)});
    }

    void add(const Sample& s)
    {
        ++elapsed;
        if (trace.contains(elapsed))
            qInfo("%lld %c airway %.2f lung %.2f", elapsed, s.inspiration ? 'I' : 'E', s.airway, s.lung);
        if (!ventilating)
            return;
        if (s.airway < belowAmbient)
            fault(Kind::BelowAmbient, QStringLiteral("%1 hPa").arg(s.airway, 0, 'f', 1));
        const int bound = std::max(pMaxBound, now.pMax);
        if (s.airway > bound + pressureTolerance(bound))
            fault(Kind::AbovePMax, QStringLiteral("%1 hPa over pMax %2").arg(s.airway, 0, 'f', 1).arg(bound));
        const bool rose = s.inspiration && (samples.empty() || !samples.back().inspiration);
        if (rose) {
            if (breathStart >= 0 && expirationStart > breathStart)
                breathDone(breathStart, expirationStart, int(samples.size()));
            samples.clear();
            breathStart = 0;
            expirationStart = -1;
            lastBreathAt = elapsed;
            // A pMax that fell bounds the pressure from the breath after the one it fell in.
            pMaxBound = now.pMax;
        } else if (!s.inspiration && !samples.empty() && samples.back().inspiration) {
            expirationStart = int(samples.size());
        }
        samples.push_back(s);
        // Two periods of the frequency in force, counted from the last breath or from the last
        // change, whichever came later: a frequency raised late in a long period is not owed a
        // breath for the time before it was raised.
        const qint64 since = std::max(lastBreathAt, changedAt);
        if (elapsed - since > 2 * 60000 / now.freq + 2000) {
            fault(Kind::BreathMissing, QStringLiteral("none for %1 ms").arg(elapsed - lastBreathAt));
            lastBreathAt = elapsed;
        }
    }

    // The largest swing in both directions within any 50 ms of [from, to): a ramp or a single step
    // gives 0, a ringing its peak-to-peak.
    double oscillation(int from, int to) const
    {
        constexpr int window = 50;
        double worst = 0;
        for (int i = from; i + window <= to; i += 10) {
            worst = std::max(worst, pressureSwing(std::size_t(i), std::size_t(i + window),
                                                  [this](std::size_t k) { return double(samples[k].airway); }));
        }
        return worst;
    }

    void breathDone(int start, int expiration, int end)
    {
        ++breathsSinceChange;
        double peakAirway = -1e9;
        double peakLung = -1e9;
        double lowLung = 1e9;
        for (int i = start; i < expiration; ++i) {
            peakAirway = std::max(peakAirway, samples[std::size_t(i)].airway);
            peakLung = std::max(peakLung, samples[std::size_t(i)].lung);
            lowLung = std::min(lowLung, samples[std::size_t(i)].lung);
        }
        const double rise = peakAirway - lastPeakAirway;
        lastPeakAirway = peakAirway;
        if (breathsSinceChange <= now.m().settleBreaths)
            return;
        const Settings& s = now;
        const double endInspiration = samples[std::size_t(expiration - 1)].airway;
        const bool pressureControlled = s.m().pressureControlled;
        const double pTol = pressureTolerance(pressureControlled ? s.pInsp : endInspiration);
        // PRVC keeps its pressure 5 hPa below pMax and 5 hPa above PEEP.
        const bool prvc = s.m().mode == XE::VentilationMode::PRVC;
        const double ceiling = prvc ? s.pMax - 5 : s.pMax;
        const bool limited = peakAirway >= ceiling - pressureTolerance(ceiling);
        const bool floored = prvc && peakAirway <= s.peep + 5 + pressureTolerance(s.peep + 5);
        const double inspirationS = (expiration - start) / 1000.0;
        // A lung that would take more than the valve gives within the inspiration ends it low.
        const bool fillable = s.c * (std::min(s.pInsp, s.pMax) - s.peep) * 60 / 1000.0 / inspirationS <= deliverableFlow;

        if (!pressureControlled) {
            const double volume = (peakLung - lowLung) * s.c;
            const double tol = volumeTolerance(s.vt);
            // The flow time: PRVC pauses for half the inspiration. The valve fills the hose as well
            // as the lung.
            const double flowS = inspirationS * (prvc ? 0.5 : 1.0);
            const double hoseVolume = hoseCompliance * std::max(peakAirway - s.peep, 0.0);
            const bool deliverable = (s.vt + hoseVolume) * 60 / 1000.0 / flowS <= deliverableFlow;
            // A PRVC breath whose pressure rose by the adaptation's full step is still on its way
            // up: from PEEP + 5 to pMax - 5 takes up to 19 breaths of 3 hPa, more than it settles in.
            const bool climbing = prvc && rise >= prvcStepRise;
            if ((volume > s.vt + tol && !floored) || (volume < s.vt - tol && !limited && deliverable && !climbing))
                fault(Kind::Volume, QStringLiteral("%1 ml, peak %2 hPa").arg(volume, 0, 'f', 0).arg(peakAirway, 0, 'f', 1));
        } else if (qAbs(endInspiration - std::min(s.pInsp, s.pMax)) > pTol && fillable) {
            fault(Kind::Plateau, QStringLiteral("end-inspiratory %1 hPa").arg(endInspiration, 0, 'f', 1));
        }
        const double ringing = oscillation(start + 150, expiration);
        if (ringing > pTol)
            fault(Kind::Oscillation, QStringLiteral("%1 hPa in the inspiration").arg(ringing, 0, 'f', 1));

        const double peepTol = pressureTolerance(s.peep);
        double sum = 0;
        const int last = std::max(expiration, end - 100);
        for (int i = last; i < end; ++i)
            sum += samples[std::size_t(i)].airway;
        const double endExpiration = sum / std::max(end - last, 1);
        double lowest = 1e9;
        double runningMin = 1e9;
        double reRise = 0;
        for (int i = expiration; i < end; ++i) {
            const double p = samples[std::size_t(i)].airway;
            lowest = std::min(lowest, p);
            runningMin = std::min(runningMin, p);
            reRise = std::max(reRise, p - runningMin);
        }
        // The lung and the hose beside it empty through the lung's resistance and the open
        // exhalation valve's (about 6 hPa/(l/s)): an expiration shorter than three time constants
        // ends above PEEP, and so does one too short for the lung's fall from the end of the
        // inspiration to die away within the tolerance.
        const double timeConstant = (s.c + hoseCompliance) / 1000.0 * (s.r + exhalationResistance);
        const double fall = samples[std::size_t(expiration - 1)].lung - s.peep;
        const double timeConstants = std::max(3.0, std::log(std::max(fall, 0.0) / peepTol));
        const bool emptied = (end - expiration) / 1000.0 >= timeConstants * timeConstant;
        if ((emptied && qAbs(endExpiration - s.peep) > peepTol) || s.peep - lowest > peepTol || reRise > peepTol)
            fault(Kind::Peep, QStringLiteral("end-expiratory %1, lowest %2, re-rise %3 hPa")
                                  .arg(endExpiration, 0, 'f', 1).arg(lowest, 0, 'f', 1).arg(reRise, 0, 'f', 1));
    }

    const uint32_t seed;
    const TraceWindow trace;
    const Ranges ranges = sweepRanges();
    std::mt19937 rng;
    SimDevice device;
    Settings now;
    Settings last;
    bool inspiration = false;
    bool ventilating = false;
    qint64 elapsed = 0; // ms since switch-on
    qint64 changedAt = 0;
    qint64 lastBreathAt = 0;
    int pMaxBound = 0;
    int breathsSinceChange = 0;
    double lastPeakAirway = 0; // the airway's peak in the breath before
    int faultsBefore = 0;
    int clean = 0;
    std::vector<Sample> samples; // from the current breath's start
    int breathStart = -1;
    int expirationStart = -1;
};

} // namespace

class TestSimSweep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void invariant_data();
    void invariant();

private:
    std::map<Kind, QStringList> found;
};

void TestSimSweep::initTestCase()
{
    const int first = envInt("CORVEX_SWEEP_FIRST", 1);
    const int seeds = envInt("CORVEX_SWEEP_SEEDS", defaultSeeds);
    int combinations = 0;
    int clean = 0;
    int perLung[lungClasses] = {};
    int table[lungClasses][int(Kind::BreathMissing) + 1] = {};
    for (int seed = first; seed < first + seeds; ++seed) {
        Sweep sweep{uint32_t(seed)};
        clean += sweep.run();
        combinations += sweep.combinations;
        for (int i = 0; i < lungClasses; ++i)
            perLung[i] += sweep.perLung[i];
        for (const Fault& f : sweep.faults) {
            found[f.kind].append(f.text);
            ++table[f.lung][int(f.kind)];
        }
    }
    qInfo("%d seeds, %d settings combinations, %d of them clean", seeds, combinations, clean);
    if (envInt("CORVEX_SWEEP_TABLE", 0)) {
        // Settings combinations with a fault of each kind, by the lung they ran on.
        QString head = QStringLiteral("%1 %2").arg(QStringLiteral("lung"), -18).arg(QStringLiteral("runs"), 5);
        for (int k = 0; k <= int(Kind::BreathMissing); ++k)
            head += QStringLiteral(" | %1").arg(QString::fromLatin1(kindName(Kind(k))), 14);
        qInfo("%s", qPrintable(head));
        for (int i = 0; i < lungClasses; ++i) {
            QString row = QStringLiteral("%1 %2").arg(QString::fromLatin1(lungClassName(i)), -18).arg(perLung[i], 5);
            for (int k = 0; k <= int(Kind::BreathMissing); ++k)
                row += QStringLiteral(" | %1").arg(table[i][k], 14);
            qInfo("%s", qPrintable(row));
        }
    }
}

void TestSimSweep::invariant_data()
{
    QTest::addColumn<int>("kind");
    for (const Kind k : {Kind::BelowAmbient, Kind::AbovePMax, Kind::Volume, Kind::Plateau, Kind::Peep, Kind::Oscillation,
                         Kind::BreathMissing})
        QTest::newRow(kindName(k)) << int(k);
}

// Every sample never below ambient nor above pMax; once a change has settled, every breath within
// the volume, plateau and PEEP accuracy and free of ringing; no mandatory breath left out. Every
// fault is printed with its seed, so a long run (scripts/sweep.sh) lists them all.
void TestSimSweep::invariant()
{
    QFETCH(int, kind);
    const QStringList faults = found[Kind(kind)];
    for (const QString& f : faults)
        qInfo("%s", qPrintable(f));
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults, the first: %2").arg(faults.size()).arg(faults.value(0))));
}

QTEST_MAIN(TestSimSweep)
#include "tst_simsweep.moc"
