/*
 * Runs the sound generator into a temporary directory and checks the seven WAV files it writes.
 * Each file gets a strict header parse, a duration window, and a peak between audible and clipped.
 * For the three alarms, pulse count, pitch and peak must rise from low to high. A second run must
 * give byte-identical files, and bad arguments must give non-zero exit codes. peak feeds the
 * threshold that pulseCount and firstPulseHz use to tell sound from silence.
 */
#include "tests/tools/GeneratorRun.h"

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Result of readWav. valid is set only once every header check has passed and all samples are
// read. Otherwise problem names the first failed check and samples stays empty.
struct Wav
{
    bool valid = false;
    QString problem;
    quint32 rate = 0;
    std::vector<qint16> samples;

    // For example, 22050 samples at 22050 Hz give 1000 ms; a zero rate gives 0 instead of a
    // division by zero.
    double durationMs() const { return rate ? samples.size() * 1000.0 / rate : 0.0; }
};

// Little-endian fields read through a stream rather than a raw pointer into the array: the
// optimiser cannot see the length check and warns about reading past an empty array.
template <typename T>
T littleEndian(const QByteArray& b, int at)
{
    // Every caller reads within the first 44 bytes, after readWav has made sure the file holds at
    // least that many.
    QDataStream in(b.mid(at, int(sizeof(T))));
    in.setByteOrder(QDataStream::LittleEndian);
    T value = 0;
    in >> value;
    return value;
}

quint32 le32(const QByteArray& b, int at)
{
    return littleEndian<quint32>(b, at);
}

quint16 le16(const QByteArray& b, int at)
{
    return littleEndian<quint16>(b, at);
}

// Parses a canonical 44-byte-header PCM WAV file and checks every header field.
Wav readWav(const QString& path)
{
    Wav w;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        w.problem = QStringLiteral("cannot open");
        return w;
    }
    const QByteArray b = f.readAll();
    // The length test comes first so that every later fixed offset, up to byte 44, lies inside the
    // file.
    if (b.size() < 44 || b.left(4) != "RIFF" || b.mid(8, 4) != "WAVE" || b.mid(12, 4) != "fmt ") {
        w.problem = QStringLiteral("no RIFF/WAVE/fmt header");
        return w;
    }
    // The RIFF size counts everything after its own 8-byte header, so a 1044-byte file must store
    // 1036.
    if (le32(b, 4) != quint32(b.size() - 8)) {
        w.problem = QStringLiteral("RIFF size does not match the file");
        return w;
    }
    const quint16 format = le16(b, 20), channels = le16(b, 22), blockAlign = le16(b, 32), bits = le16(b, 34);
    w.rate = le32(b, 24);
    // Every format field must describe 16-bit mono PCM. The byte rate at offset 28 must equal the
    // rate times the 2-byte block, so 44100 Hz needs 88200.
    if (le32(b, 16) != 16 || format != 1 || channels != 1 || bits != 16 || blockAlign != 2
        || le32(b, 28) != w.rate * 2 || (w.rate != 22050 && w.rate != 44100)) {
        w.problem = QStringLiteral("not 16-bit PCM mono at 22050/44100 Hz");
        return w;
    }
    // The data chunk must start right at byte 44 and fill the rest of the file with whole 2-byte
    // samples, so an odd byte count or a trailing chunk fails.
    if (b.mid(36, 4) != "data" || le32(b, 40) != quint32(b.size() - 44) || (b.size() - 44) % 2) {
        w.problem = QStringLiteral("data chunk size does not match the file");
        return w;
    }
    QDataStream data(b.mid(44));
    data.setByteOrder(QDataStream::LittleEndian);
    while (!data.atEnd()) {
        qint16 sample = 0;
        data >> sample;
        w.samples.push_back(sample);
    }
    w.valid = true;
    return w;
}

// Largest absolute sample value, or 0 for no samples. Widening to int lets -32768 become 32768
// without overflow.
int peak(const Wav& w)
{
    int m = 0;
    for (const qint16 s : w.samples)
        m = std::max(m, std::abs(int(s)));
    return m;
}

// Tone pulses: stretches of sound separated by at least 20 ms of near silence.
int pulseCount(const Wav& w)
{
    // A sample above a tenth of the peak counts as sound. gap is 20 ms in samples: 441 at 22050
    // Hz, 882 at 44100 Hz.
    const int threshold = peak(w) / 10;
    const int gap = int(w.rate / 50);
    int pulses = 0;
    // quiet starts at gap, so sound at the very first sample already counts as the first pulse.
    int quiet = gap;
    for (const qint16 s : w.samples) {
        if (std::abs(int(s)) > threshold) {
            if (quiet >= gap)
                ++pulses;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return pulses;
}

// Pitch of the first pulse: the lag of the strongest autocorrelation within 200..2000 Hz.
double firstPulseHz(const Wav& w)
{
    const int threshold = peak(w) / 10;
    std::size_t start = 0;
    // start becomes the first sample above a tenth of the peak, the onset of the first pulse, or
    // the end when nothing is that loud.
    while (start < w.samples.size() && std::abs(int(w.samples[start])) <= threshold)
        ++start;
    const std::size_t window = w.rate / 25; // 40 ms
    // At 44100 Hz the window is 1764 samples and the lags run from 22 to 220, about 2005 down to
    // 200 Hz. Without window plus maxLag samples after the onset, the pitch is reported as 0.
    const std::size_t minLag = w.rate / 2000, maxLag = w.rate / 200;
    if (start + window + maxLag > w.samples.size())
        return 0.0;
    std::vector<double> corr(maxLag + 1, 0.0);
    double best = 0.0;
    for (std::size_t lag = minLag; lag <= maxLag; ++lag) {
        for (std::size_t i = start; i < start + window; ++i)
            corr[lag] += double(w.samples[i]) * w.samples[i + lag];
        best = std::max(best, corr[lag]);
    }
    // The first lag near the maximum is the period; multiples of it correlate as well.
    std::size_t bestLag = 0;
    // Takes the first lag that reaches 90% of the best correlation and is not below the next lag;
    // the lag == maxLag test keeps corr[lag + 1] inside the vector. A 441 Hz tone at 44100 Hz
    // correlates near lag 100 and again near 200, and the loop stops at 100, giving 441 Hz.
    for (std::size_t lag = minLag; lag <= maxLag && !bestLag; ++lag)
        if (corr[lag] >= 0.9 * best && (lag == maxLag || corr[lag] >= corr[lag + 1]))
            bestLag = lag;
    return bestLag ? double(w.rate) / bestLag : 0.0;
}

} // namespace

class TestSoundGen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void files_data();
    void files();
    void alarmsRiseInUrgency();
    void outputIsDeterministic();
    void usageErrors();

private:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
};

void TestSoundGen::initTestCase()
{
    QVERIFY(dir.isValid());
    QString errors;
    QCOMPARE(runGenerator(QStringLiteral(CORVEX_SOUNDGEN), {dir.path()}, &errors), 0);
    // The generator must also write nothing to standard error.
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
}

void TestSoundGen::files_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("minMs");
    QTest::addColumn<double>("maxMs");
    // Each alarm must last between 300 ms and 5 s.
    QTest::newRow("alarm low") << "alarm_low.wav" << 300.0 << 5000.0;
    QTest::newRow("alarm medium") << "alarm_medium.wav" << 300.0 << 5000.0;
    QTest::newRow("alarm high") << "alarm_high.wav" << 300.0 << 5000.0;
    // Clicks must end before the next one at the fastest metronome rate.
    QTest::newRow("metronome 0") << "metronome_0.wav" << 10.0 << 499.0;
    QTest::newRow("metronome 1") << "metronome_1.wav" << 10.0 << 499.0;
    QTest::newRow("metronome 2") << "metronome_2.wav" << 10.0 << 499.0;
    QTest::newRow("metronome 3") << "metronome_3.wav" << 10.0 << 499.0;
}

void TestSoundGen::files()
{
    QFETCH(QString, name);
    QFETCH(double, minMs);
    QFETCH(double, maxMs);
    const Wav w = readWav(dir.filePath(name));
    QVERIFY2(w.valid, qPrintable(w.problem));
    QVERIFY2(w.durationMs() >= minMs && w.durationMs() <= maxMs, qPrintable(QString::number(w.durationMs())));
    // Audible, and not clipped.
    QVERIFY(peak(w) > 8000);
    QVERIFY(peak(w) < 32767);
}

void TestSoundGen::alarmsRiseInUrgency()
{
    const Wav low = readWav(path("alarm_low.wav"));
    const Wav medium = readWav(path("alarm_medium.wav"));
    const Wav high = readWav(path("alarm_high.wav"));
    QVERIFY(low.valid && medium.valid && high.valid);
    // The inequalities are strict, so equal counts or pitches on neighbouring levels fail.
    QVERIFY2(pulseCount(low) < pulseCount(medium), "medium needs more pulses than low");
    QVERIFY2(pulseCount(medium) < pulseCount(high), "high needs more pulses than medium");
    QVERIFY2(firstPulseHz(low) < firstPulseHz(medium), "medium must sound higher than low");
    QVERIFY2(firstPulseHz(medium) < firstPulseHz(high), "high must sound higher than medium");
    QVERIFY(peak(low) < peak(high));
}

void TestSoundGen::outputIsDeterministic()
{
    QTemporaryDir second;
    QVERIFY(second.isValid());
    // A second run into a fresh directory. Comparing whole files byte for byte, headers included,
    // makes any run-to-run variation fail.
    QCOMPARE(runGenerator(QStringLiteral(CORVEX_SOUNDGEN), {second.path()}), 0);
    for (const char* name : {"alarm_low.wav", "alarm_medium.wav", "alarm_high.wav", "metronome_0.wav",
                             "metronome_1.wav", "metronome_2.wav", "metronome_3.wav"}) {
        QFile a(path(name)), b(second.filePath(QLatin1String(name)));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QVERIFY2(a.readAll() == b.readAll(), name);
    }
}

void TestSoundGen::usageErrors()
{
    // No arguments must give exit code 2. An output directory that does not exist only has to give
    // some non-zero code.
    QCOMPARE(runGenerator(QStringLiteral(CORVEX_SOUNDGEN), {}), 2);
    QVERIFY(runGenerator(QStringLiteral(CORVEX_SOUNDGEN), {dir.filePath(QStringLiteral("missing/dir"))}) != 0);
}

QTEST_GUILESS_MAIN(TestSoundGen)
#include "tst_soundgen.moc"
