/*
 * Drives the alarm and metronome simulations with a player that only records the paths handed to
 * it, so the tests see which sound file each request picked without any audio. The alarm tests
 * first play tones 1 to 3 to learn the three local copies, then compare later requests against
 * them. Further tests check the copies' lifetime, and the removal of leftover directories, against
 * the temporary directory. The metronome tests spy on playDone, whose first argument is the
 * remaining count, and call the tick slot by name instead of waiting for the timer, so every tick
 * runs synchronously and in order.
 */
#include "sim/AlarmSimulation.h"
#include "sim/MetronomeSimulation.h"
#include "sim/SoundPlayer.h"
#include "resources/Path.h"
#include "tests/core/settings/SettingsFixture.h"
#include "tests/support/LeftoverDirs.h"
#include "tests/support/RecordingIoManager.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

// Remembers which of the sound files was played, by the resource it was copied from.
class RecordingPlayer : public SoundPlayer
{
public:
    // Records instead of sounding, keeping the order of calls, so tests can compare the list with
    // the files they expect.
    void play(const QString& localFile) override { played.append(localFile); }
    QStringList played;
};

} // namespace

// Alarm tones and the CPR metronome, with a recording player; the metronome's ticks are invoked.
class TestSounds : public QObject
{
    Q_OBJECT

private slots:
    void alarmSounds_data();
    void alarmSounds();
    void copiesAreRealFiles();
    void copiesOfEndedProgramsGo();
    void countedSeries();
    void rateFollowsTheSetting();
    void endlessThenCounted();
    void mutedTicksGoOn();
    void stopAtOnce();

private:
    // Calls the slot by name through the meta-object system, which reaches it although it is not
    // public. QVERIFY fails the test if no slot of that name exists.
    static void tick(MetronomeSimulation& metronome) { QVERIFY(QMetaObject::invokeMethod(&metronome, "tick")); }
    static QList<int> counts(const QSignalSpy& spy);
};

// Collects the first argument of each recorded emission, in emission order. For playDone that is
// the remaining count, where -1 marks an endless series.
QList<int> TestSounds::counts(const QSignalSpy& spy)
{
    QList<int> result;
    for (const QList<QVariant>& arguments : spy)
        result.append(arguments.at(0).toInt());
    return result;
}

void TestSounds::alarmSounds_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("file"); // index into low, medium, high; -1 none
    QTest::addColumn<bool>("warned");
    QTest::newRow("low") << 1 << 0 << false;
    QTest::newRow("medium") << 2 << 1 << false;
    QTest::newRow("high") << 3 << 2 << false;
    // Id 4 has no file of its own: it plays the same copy as id 1.
    QTest::newRow("test tone sounds low") << 4 << 0 << false;
    // Id 5 plays nothing and is not warned about, unlike ids 6 and 0, which each log one message
    // naming the id.
    QTest::newRow("silence") << 5 << -1 << false;
    QTest::newRow("unknown") << 6 << -1 << true;
    QTest::newRow("zero") << 0 << -1 << true;
}

void TestSounds::alarmSounds()
{
    QFETCH(int, id);
    QFETCH(int, file);
    QFETCH(bool, warned);
    RecordingIoManager io;
    RecordingPlayer player;
    AlarmSimulation alarms(&player);
    // Learn which local copy belongs to which tone.
    QStringList copies;
    // Playing 1, 2 and 3 first yields the paths of the low, medium and high copies in that order,
    // so the `file` column can index them.
    for (const int tone : {1, 2, 3})
        alarms.play(tone);
    copies = player.played;
    player.played.clear();
    // The three copies must differ, or a row could pass while playing the wrong tone.
    QCOMPARE(QSet<QString>(copies.begin(), copies.end()).size(), 3);

    alarms.play(id);
    // Only the request under test is in the list, because the list was cleared after the copies
    // were learned.
    QCOMPARE(player.played, file < 0 ? QStringList() : QStringList{copies.at(file)});
    // An unknown id gives exactly one quoted message with the id; known ids and silence give none.
    QCOMPARE(io.messages(3), warned ? QByteArrayList{"\"ignoring request to play unknown alarm sound "
                                                     + QByteArray::number(id) + "\""}
                                    : QByteArrayList());
}

void TestSounds::copiesAreRealFiles()
{
    RecordingPlayer player;
    QString copy;
    {
        AlarmSimulation alarms(&player);
        alarms.play(3);
        // value(0) yields an empty path instead of asserting when nothing was played; the size
        // check below then fails.
        copy = player.played.value(0);
        QVERIFY(QFileInfo(copy).size() > 44); // a WAV header and samples
    }
    QVERIFY(!QFileInfo::exists(copy)); // removed with the simulation
    QVERIFY(!QFileInfo::exists(QFileInfo(copy).path())); // and its directory
}

// A killed simulator leaves its copies; the next one's removes them, but not those of a simulator
// that still runs on the same temporary directory, nor anything that only looks like them.
void TestSounds::copiesOfEndedProgramsGo()
{
    const QString temp = QDir::tempPath();
    // The guard removes everything planted under the prefix even when a QVERIFY returns early, so
    // a failed run leaves nothing behind for the next one.
    const auto removePlanted = qScopeGuard([&temp] { LeftoverDirs::removePlanted(temp, "corvex-sounds-"); });
    // An ended child supplies a pid that no running program holds; the directory names embed it as
    // prefix, pid and dash.
    const LeftoverDirs::EndedChild endedProgram;
    const QString ended = "corvex-sounds-" + QString::number(endedProgram.pid()) + '-';
    const QStringList alarms{"alarm_high.wav", "alarm_low.wav", "alarm_medium.wav"};
    // Two directories of the ended program, one with the alarm names and one with metronome names:
    // both must be removed.
    QVERIFY(LeftoverDirs::plant(temp, ended + "AbCdEf", 0700, alarms));
    QVERIFY(LeftoverDirs::plant(temp, ended + "GhIjKl", 0700, {"metronome_0.wav", "metronome_3.wav"}));
    // Kept: one named for this still-running process, one of the ended program that holds a file
    // the simulator does not write, and one whose name carries no pid.
    const QStringList kept{"corvex-sounds-" + QString::number(LeftoverDirs::runningPid()) + "-AbCdEf", ended + "Mixedd",
                           "corvex-sounds-User12"};
    QVERIFY(LeftoverDirs::plant(temp, kept[0], 0700, alarms)); // a simulator that still runs
    QVERIFY(LeftoverDirs::plant(temp, kept[1], 0700, {"alarm_low.wav", "mine.wav"}));
    QVERIFY(LeftoverDirs::plant(temp, kept[2], 0700, alarms));

    RecordingPlayer player;
    // Constructing the simulation is what sweeps the leftovers; no tone is played here.
    AlarmSimulation simulation(&player);
    QVERIFY(!QFileInfo::exists(temp + '/' + ended + "AbCdEf"));
    QVERIFY(!QFileInfo::exists(temp + '/' + ended + "GhIjKl"));
    // Each kept directory still holds its alarm_low.wav, so neither it nor that content was
    // touched.
    for (const QString& name : kept)
        QVERIFY2(LeftoverDirs::contents(temp, name).contains("alarm_low.wav"), qPrintable(name));
}

void TestSounds::countedSeries()
{
    RecordingPlayer player;
    MetronomeSimulation metronome(&player);
    QSignalSpy done(&metronome, &MetronomeSimulation::playDone);
    // start(3) clicks at once and emits 3; each tick then counts down, giving 2, 1 and 0. The tick
    // that reaches 0 plays nothing and stops the timer, hence three sounds for four emissions.
    metronome.start(3); // the first click at once
    QVERIFY(metronome.isRunning());
    // 60000 ms / 100 clicks per minute = 600 ms between ticks.
    QCOMPARE(metronome.interval(), 600); // 100 per minute
    tick(metronome);
    tick(metronome);
    tick(metronome);
    QCOMPARE(counts(done), (QList<int>{3, 2, 1, 0}));
    QVERIFY(!metronome.isRunning());
    QCOMPARE(player.played.size(), 3);
    QCOMPARE(QSet<QString>(player.played.begin(), player.played.end()).size(), 3); // files 1, 2, 3
}

void TestSounds::rateFollowsTheSetting()
{
    // The fixture provides the global setting manager, and the rate is set there before the
    // metronome is built.
    SettingsFixture settings;
    global::settingManager->getSetting(PATH::settings_cprTickFreq)->set(120);
    RecordingPlayer player;
    MetronomeSimulation metronome(&player);
    // -1 starts an endless series.
    metronome.start(-1);
    QCOMPARE(metronome.interval(), 500); // 60000 / 120
}

void TestSounds::endlessThenCounted()
{
    RecordingPlayer player;
    MetronomeSimulation metronome(&player);
    QSignalSpy done(&metronome, &MetronomeSimulation::playDone);
    metronome.start(-1);
    tick(metronome);
    tick(metronome);
    // start and both ticks emit -1: in endless mode the count never falls.
    QCOMPARE(counts(done), (QList<int>{-1, -1, -1}));
    QCOMPARE(QSet<QString>(player.played.begin(), player.played.end()).size(), 1); // file 0 only
    const QString first = player.played.at(0);

    metronome.start(15); // no restart, no extra click
    // Still three emissions: switching to a count only changes what later ticks report.
    QCOMPARE(done.count(), 3);
    tick(metronome);
    tick(metronome);
    // The new count is reported from the next tick on, 15 and then 14.
    QCOMPARE(counts(done).mid(3), (QList<int>{15, 14}));
    QCOMPARE(player.played.constLast(), first); // still file 0 far from the end
}

void TestSounds::mutedTicksGoOn()
{
    RecordingPlayer player;
    MetronomeSimulation metronome(&player);
    QSignalSpy done(&metronome, &MetronomeSimulation::playDone);
    // Muting before start silences the player but not the counting or the signals.
    metronome.setMute(true);
    metronome.start(2);
    tick(metronome);
    QCOMPARE(counts(done), (QList<int>{2, 1}));
    QVERIFY(player.played.isEmpty());
    metronome.setMute(false);
    tick(metronome);
    QCOMPARE(player.played.size(), 0); // the count had reached 0: nothing sounds, the timer stops
    QVERIFY(!metronome.isRunning());
}

void TestSounds::stopAtOnce()
{
    RecordingPlayer player;
    MetronomeSimulation metronome(&player);
    QSignalSpy done(&metronome, &MetronomeSimulation::playDone);
    metronome.start(-1);
    // start(0) on a running metronome stops it at once and reports 0, without a click.
    metronome.start(0);
    QVERIFY(!metronome.isRunning());
    QCOMPARE(counts(done), (QList<int>{-1, 0}));
}

QTEST_MAIN(TestSounds)
#include "tst_sounds.moc"
