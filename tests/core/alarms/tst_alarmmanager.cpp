/*
 * Drives the alarm manager through an AlarmFixture that supplies the alarms and a recording I/O
 * manager, checking the ranking of active alarms, the rotation timer, muting and the log entries
 * written. Each test gets a fresh fixture in init and loses it in cleanup, and some tests reset
 * the fixture or swap its manager. Steps go in through apply, which advances the fixture's uptime
 * before each change. activeIds reads the manager's ranking back as ids, and the tests compare
 * that list with the expected one.
 */
#include "core/diagnostics/Global.h"
#include "core/io/XE.h"
#include "tests/core/alarms/AlarmFixture.h"
#include "tests/support/TimerRestart.h"

#include <QSignalSpy>
#include <QTest>

// Lets a const Alarm* be carried in a QVariant, so that the alarm argument of a spied
// alarmViewChanged can be read back with value<const Alarm*>().
Q_DECLARE_METATYPE(const Alarm*)

// The alarm manager: ranking, rotation of equal priorities, mute, log entries, text-length tests.
class TestAlarmManager : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // QSignalSpy records only arguments of registered types; without this the alarm pointer in
        // the view signal would not be captured.
        qRegisterMetaType<const Alarm*>();
        fx = std::make_unique<AlarmFixture>();
        // Pending startup events are processed first and what they recorded is then cleared, so
        // each test counts only its own signals, entries and fatal stops.
        AlarmFixture::settle();
        fx->io.clear();
    }
    void cleanup() { fx.reset(); }

    void catalogue();
    void ranking_data();
    void ranking();
    void rotation();
    void rotationKeepsItsRhythm();
    void rotationWithNothingToRotate();
    void muteAndUnmute();
    void muteTimesOut();
    void logEntries();
    void noActivationDuringConstruction();
    void textLengthTests();
    void unitTestManager();
    void withoutDevice();

private:
    // Ids in the manager's ranking order, top alarm first; empty when nothing is active.
    QList<int> activeIds() const
    {
        QList<int> ids;
        for (const Alarm* a : fx->manager->activeAlarms)
            ids.append(a->getId());
        return ids;
    }
    // Positive: activate that alarm; negative: deactivate it (timed alarms long after activation).
    void apply(const QList<int>& steps)
    {
        for (const int step : steps) {
            fx->io.uptime += 10000;
            // std::abs maps a negative step to its alarm id; for example {1, -1} activates alarm 1
            // at uptime +10000 and deactivates it at +20000.
            fx->alarm(std::abs(step))->setActive(step > 0);
        }
    }

    std::unique_ptr<AlarmFixture> fx;
};

// Alarms are held in ascending id order with these priorities and text keys, and none is active
// after startup; the 19 entries match the count of text-length tests below.
void TestAlarmManager::catalogue()
{
    struct Expected
    {
        int id;
        int prio;
        const char* key;
    };
    const Expected expected[] = {
        {1, 300, "Pinput_low"}, {2, 300, "Pinput_high"}, {3, 300, "peep_high"}, {4, 300, "Paw_low"},
        {5, 300, "apnoe"}, {6, 200, "flow_unrealisable"}, {7, 100, "temp_high"}, {8, 300, "temp_crit"},
        {9, 300, "temp_low"}, {10, 300, "airwayPressureHigh"}, {11, 301, "Pinput_crit"},
        {20, 302, "device_error"}, {21, 200, "noBattery"}, {22, 200, "batteryDefective"},
        {23, 300, "batteryTempHigh"}, {24, 200, "batteryWeak"}, {25, 300, "batteryNearEmpty"},
        {26, 100, "batteryOperation"}, {27, 200, "Quilotrigger"}};
    QCOMPARE(fx->manager->alarms.size(), std::size(expected));
    // The iterator moves along with the table, so order is checked as well as membership.
    auto it = fx->manager->alarms.begin();
    for (const Expected& e : expected) {
        const Alarm* a = *it++;
        QCOMPARE(a->getId(), e.id);
        QCOMPARE(int(a->getPriority()), e.prio);
        QCOMPARE(QByteArray(a->getKey()), QByteArray(e.key));
        QVERIFY(!a->isActive());
    }
}

// Each row gives the steps for apply, the ranking expected afterwards, how many alarmViewChanged
// signals the steps cause and whether the rotation timer then runs.
void TestAlarmManager::ranking_data()
{
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<QList<int>>("active");
    QTest::addColumn<int>("viewSignals");
    QTest::addColumn<bool>("rotating");

    QTest::newRow("200 behind a 300 top") << QList<int>{1, 6} << QList<int>{1, 6} << 1 << false;
    // The newer of two equal 300s goes to the top, giving two view signals, and two equal tops
    // start rotation.
    QTest::newRow("second 300 becomes top") << QList<int>{1, 2} << QList<int>{2, 1} << 2 << true;
    QTest::newRow("300, 300 over 200") << QList<int>{6, 1, 2} << QList<int>{2, 1, 6} << 3 << true;
    QTest::newRow("rising priorities") << QList<int>{7, 6, 1, 11, 20} << QList<int>{20, 11, 1, 6, 7} << 5 << false;
    QTest::newRow("falling priorities") << QList<int>{20, 11, 1, 6, 7} << QList<int>{20, 11, 1, 6, 7} << 1 << false;
    // Alarm 11 (301) stays on top, so one view signal; the newer 300 goes first among the 300s
    // behind it, and with a single top nothing rotates.
    QTest::newRow("new alarm first among equals behind top")
        << QList<int>{11, 1, 2} << QList<int>{11, 2, 1} << 1 << false;
    QTest::newRow("two lows rotate") << QList<int>{7, 26} << QList<int>{26, 7} << 2 << true;
    // Three view signals: 1 on top, 2 on top, then 1 again once 2 ends.
    QTest::newRow("top of an equal pair ends") << QList<int>{1, 2, -2} << QList<int>{1} << 3 << false;
    QTest::newRow("alarm behind the top ends") << QList<int>{1, 6, -6} << QList<int>{1} << 1 << false;
    // Alarm 5's end also changes the view, leaving nothing active: two signals.
    QTest::newRow("last alarm ends") << QList<int>{5, -5} << QList<int>{} << 2 << false;
    // The second report of 5 and ending the never-active 6 change nothing: one view signal and one
    // log entry.
    QTest::newRow("repeated reports absorbed") << QList<int>{5, 5, -6} << QList<int>{5} << 1 << false;
}

void TestAlarmManager::ranking()
{
    QFETCH(QList<int>, steps);
    QFETCH(QList<int>, active);
    QFETCH(int, viewSignals);
    QFETCH(bool, rotating);

    QSignalSpy view(fx->manager.get(), &AlarmManager::alarmViewChanged);
    QSignalSpy muted(fx->manager.get(), &AlarmManager::alarmsMuted);
    apply(steps);
    QCOMPARE(activeIds(), active);
    QCOMPARE(view.count(), viewSignals);
    QCOMPARE(muted.count(), viewSignals); // always emitted together
    // The second argument of the latest view signal is the alarm shown, and it must be the current
    // top in every row, the emptied one included.
    QCOMPARE(view.last().at(1).value<const Alarm*>(), fx->manager->getTopAlarm());
    QCOMPARE(fx->manager->alarmRotationTimer.isActive(), rotating);
    // One entry per change of an alarm, none for the repeated reports.
    const bool absorbed = QTest::currentDataTag() == QByteArray("repeated reports absorbed");
    QCOMPARE(fx->io.entries.count(), absorbed ? 1 : steps.count());
    QCOMPARE(fx->io.fatalStops, 0);
}

void TestAlarmManager::rotation()
{
    apply({6, 1, 2});
    // Rotation steps every 3000 ms and keeps going, unlike the single-shot mute timer.
    QCOMPARE(fx->manager->alarmRotationTimer.interval(), 3000);
    QVERIFY(!fx->manager->alarmRotationTimer.isSingleShot());
    QSignalSpy view(fx->manager.get(), &AlarmManager::alarmViewChanged);
    const int entries = fx->io.entries.count();
    // Calling rotateAlarms directly does what one timer tick would, without waiting.
    fx->manager->rotateAlarms();
    // The top goes behind the other alarms of its priority while lower ones keep their place: {2,
    // 1, 6} becomes {1, 2, 6}.
    QCOMPARE(activeIds(), (QList<int>{1, 2, 6}));
    QCOMPARE(view.count(), 1);
    QCOMPARE(view.last().at(1).value<const Alarm*>(), fx->alarm(1));
    fx->manager->rotateAlarms();
    QCOMPARE(activeIds(), (QList<int>{2, 1, 6}));
    QCOMPARE(view.count(), 2);
    QCOMPARE(fx->io.entries.count(), entries); // rotation logs nothing

    // Three equal alarms go round in turn.
    apply({3});
    QCOMPARE(activeIds(), (QList<int>{3, 2, 1, 6}));
    fx->manager->rotateAlarms();
    // With three equal tops, {3, 2, 1, 6} becomes {2, 1, 3, 6}.
    QCOMPARE(activeIds(), (QList<int>{2, 1, 3, 6}));

    // The top ending shows the next at once; the last pair keeps rotating, a single one stops it.
    apply({-2});
    QCOMPARE(activeIds(), (QList<int>{1, 3, 6}));
    QVERIFY(fx->manager->alarmRotationTimer.isActive());
    apply({-1});
    QVERIFY(!fx->manager->alarmRotationTimer.isActive());
}

void TestAlarmManager::rotationKeepsItsRhythm()
{
    apply({1, 2, 6});
    QVERIFY(fx->manager->alarmRotationTimer.isActive());
    // Notes the current period, so that periodRestarted can later tell whether the timer was
    // started again.
    markRunningPeriod(fx->manager->alarmRotationTimer);
    // An alarm behind the top comes and goes: the running period is not restarted.
    apply({7, -6});
    QVERIFY(fx->manager->alarmRotationTimer.isActive());
    QVERIFY(!periodRestarted(fx->manager->alarmRotationTimer));
    // A new top is always shown for a full period.
    apply({3});
    QVERIFY(periodRestarted(fx->manager->alarmRotationTimer));
    // More than 2800 ms of the 3000 ms interval left shows that the period began with the new top.
    QVERIFY(fx->manager->alarmRotationTimer.remainingTime() > 2800);
}

void TestAlarmManager::rotationWithNothingToRotate()
{
    // Rotating with no alarms, and with a single top ahead of a lower alarm, changes nothing. The
    // one view signal comes from activating alarm 1.
    QSignalSpy view(fx->manager.get(), &AlarmManager::alarmViewChanged);
    fx->manager->rotateAlarms();
    apply({1, 6});
    fx->manager->rotateAlarms();
    QCOMPARE(activeIds(), (QList<int>{1, 6}));
    QCOMPARE(view.count(), 1);
    // One warning for each of the two useless rotations, neither of which is fatal.
    QCOMPARE(fx->io.messages(Diagnostics::Warning).count(QByteArray("\"no need to rotate (this might be a logical error !)\"")), 2);
    QCOMPARE(fx->io.fatalStops, 0);
}

void TestAlarmManager::muteAndUnmute()
{
    QSignalSpy view(fx->manager.get(), &AlarmManager::alarmViewChanged);
    QSignalSpy muted(fx->manager.get(), &AlarmManager::alarmsMuted);
    fx->manager->toggleMute();
    QVERIFY(fx->manager->isMuted());
    // The mute lasts 120000 ms, two minutes, and runs once.
    QCOMPARE(fx->manager->alarmMuteTimer.interval(), 120000);
    QVERIFY(fx->manager->alarmMuteTimer.isSingleShot());
    // A mute started with no alarm covers the alarms of its two minutes, 301 and 302 included: how
    // they sound is the alarm line's affair.
    apply({11});
    // The first argument of the view signal is the mute state, so alarm 11 is shown as muted.
    QCOMPARE(view.last().at(0).toBool(), true);
    fx->manager->toggleMute();
    QVERIFY(!fx->manager->isMuted());
    // Three mute signals: the mute, the one sent together with 11's view change, and the unmute.
    QCOMPARE(muted.count(), 3);
    QCOMPARE(muted.at(0).at(0).toBool(), true);
    QCOMPARE(muted.at(2).at(0).toBool(), false);
    QCOMPARE(view.last().at(1).value<const Alarm*>(), fx->alarm(11));
    QCOMPARE(activeIds(), (QList<int>{11}));
    const QByteArrayList tails = fx->entryTails();
    QCOMPARE(tails.count(), 3);
    QCOMPARE(tails.at(0), QByteArray("5012\tevent\talarms muted\t\t"));
    QVERIFY(tails.at(1).startsWith("4011\talarm\tactivation\tPinput_crit\tmuted\t4011\t"));
    QCOMPARE(tails.at(2), QByteArray("5013\tevent\talarms unmuted\t\t"));

    // Muting again while muted starts the two minutes anew.
    fx->manager->mute();
    fx->manager->mute();
    QVERIFY(fx->manager->isMuted());
    // Five entries: the three above plus one for each mute() call, including the one made while
    // already muted.
    QCOMPARE(fx->io.entries.count(), 5);
}

void TestAlarmManager::muteTimesOut()
{
    QSignalSpy muted(fx->manager.get(), &AlarmManager::alarmsMuted);
    fx->manager->toggleMute();
    // Called directly, so the test does not wait two minutes.
    fx->manager->stopMuting(); // what the mute timer's timeout runs
    QVERIFY(!fx->manager->isMuted());
    QCOMPARE(muted.count(), 2);
    QCOMPARE(fx->entryTails().last(), QByteArray("5013\tevent\talarms unmuted\t\t"));
}

void TestAlarmManager::logEntries()
{
    (*fx)["vt"].set(500);
    apply({6});
    // Entries written before the device mode is reported show "-" in the mode column; later ones
    // show IPPV.
    fx->io.emitDeviceMode(XE::Ventilating);
    fx->manager->mute();
    apply({5, -6});
    const QByteArrayList tails = fx->entryTails();
    // Entries: alarm 6 on, the mute event, alarm 5 on and alarm 6 off; the mute event is checked
    // in muteAndUnmute. The sixth column lists the alarms active after the change, for example
    // "4005, 4006" and then "4005".
    QCOMPARE(tails.count(), 4);
    const QByteArray settings = "\t500\t12\t" + QByteArray::number((*fx)["pMax"].get()) + '\t'
                                + QByteArray::number((*fx)["peep"].get()) + "\t0\t";
    QCOMPARE(tails.at(0), "4006\talarm\tactivation\tflow_unrealisable\tnot muted\t4006\t-" + settings);
    QCOMPARE(tails.at(2), "4005\talarm\tactivation\tapnoe\tmuted\t4005, 4006\tIPPV" + settings);
    QCOMPARE(tails.at(3), "4006\talarm\tdeactivation\tflow_unrealisable\tmuted\t4005\tIPPV" + settings);
    for (const RecordingIoManager::Entry& entry : fx->io.entries)
        QCOMPARE(entry.logClass, 2);
}

void TestAlarmManager::noActivationDuringConstruction()
{
    fx->manager.reset();
    // The alarm report arrives while no manager exists; the new manager has no top right after
    // construction and shows alarm 5 only once events are processed.
    fx->io.emitAlarms(0x0800);
    fx->manager = std::make_unique<AlarmManager>(false);
    QCOMPARE(fx->manager->getTopAlarm(), nullptr);
    AlarmFixture::settle();
    QCOMPARE(activeIds(), (QList<int>{5}));
    QCOMPARE(fx->io.fatalStops, 0);
    // Destroying the manager with active alarms writes no entries.
    const int entries = fx->io.entries.count();
    fx->manager.reset();
    QCOMPARE(fx->io.entries.count(), entries);
}

void TestAlarmManager::textLengthTests()
{
    // One test per alarm, each with a single text, in catalogue order.
    const mkList<TLT::Test> tests = fx->manager->getTextLengthTests();
    QCOMPARE(tests.size(), std::size_t(19));
    for (const TLT::Test& test : tests) {
        QCOMPARE(test.box, QSize(320, 22));
        QCOMPARE(test.fontSize, 16);
        QCOMPARE(test.name, QStringLiteral("alarmtext"));
        QCOMPARE(test.flags, 0);
        QCOMPARE(test.texts.size(), std::size_t(1));
    }
    QCOMPARE(tests.front().texts.front().key(), BasicsPath("strings/alarms/Pinput_low"));
    // Index 16 is the seventeenth alarm, id 25 batteryNearEmpty; its text is measured with the
    // time filled in.
    const TLT::Test& nearEmpty = *std::next(tests.begin(), 16);
    QCOMPARE(nearEmpty.texts.front().qstring(), QStringLiteral("Akku fast leer (t < 99:99)"));
}

void TestAlarmManager::unitTestManager()
{
    // Built with true, the manager skips alarm setup: no alarms and no text tests, only a warning.
    // Rotation on the empty list leaves no top.
    fx->manager = std::make_unique<AlarmManager>(true);
    QVERIFY(fx->manager->alarms.empty());
    QVERIFY(fx->manager->getTextLengthTests().empty());
    QVERIFY(fx->io.messages(Diagnostics::Warning)
                .contains("\"skipping initialization of alarms because in unittest\""));
    fx->manager->rotateAlarms();
    QCOMPARE(fx->manager->getTopAlarm(), nullptr);
}

void TestAlarmManager::withoutDevice()
{
    // With the fixture gone there is no global I/O manager, yet the manager still builds all 19
    // alarms' text tests and has no top.
    fx.reset();
    QCOMPARE(global::ioManager, nullptr);
    AlarmManager manager(false);
    AlarmFixture::settle();
    QCOMPARE(manager.getTopAlarm(), nullptr);
    QCOMPARE(manager.getTextLengthTests().size(), std::size_t(19));
}

QTEST_GUILESS_MAIN(TestAlarmManager)
#include "tst_alarmmanager.moc"
