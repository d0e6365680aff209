/*
 * Tests of the tab-separated lines that log entries produce. Each line starts with the date, the
 * time and a sequence number, followed by the entry's code, its kind, its text and the entry's own
 * details. Rows cover the code tables of the error, event, power, function-check and alarm kinds,
 * and the log class of each. A code with no table row yields "-1" or "?" and exactly one level-3
 * "no entry for N" message. Settings come from SettingsFixture, whose recording manager shows what
 * was logged. The last test builds an entry while an empty SettingManager exists.
 */
#include "core/log/LogEntry_Alarm.h"
#include "core/log/LogEntry_Error.h"
#include "core/log/LogEntry_Event.h"
#include "core/log/LogEntry_FCheck.h"
#include "core/log/LogEntry_Power.h"
#include "tests/core/settings/SettingsFixture.h"

#include <QDate>
#include <QTest>

namespace {

// An alarm as the log sees it.
class FakeAlarm : public LoggedAlarm
{
public:
    // An alarm with a fixed id, text key and active state, which is all the log asks of it.
    FakeAlarm(int id, const char* key, bool active) : id(id), key(key), active(active) {}
    int getId() const override { return id; }
    bool isActive() const override { return active; }
    QByteArray getTextKey() const override { return key; }

private:
    int id;
    QByteArray key;
    bool active;
};

// The common head "date \t time \t sequence \t" and the entry's own part.
void checkLine(const LogEntry& entry, int sequence, const QByteArray& tail)
{
    // The line's first three fields are the date, the time and the sequence number.
    const QList<QByteArray> fields = entry.getLine().split('\t');
    QCOMPARE(fields.at(0), QDate::currentDate().toString(Qt::ISODate).toLatin1());
    // The time field is compared by length only, since the clock moves during the test.
    QCOMPARE(fields.at(1).size(), 8); // hh:mm:ss
    QCOMPARE(fields.at(2), QByteArray::number(sequence));
    // Skips the three head fields and their three tabs, leaving the entry's own part to compare in
    // full.
    QCOMPARE(entry.getLine().mid(fields.at(0).size() + fields.at(1).size() + fields.at(2).size() + 3), tail);
}

QByteArrayList noEntryWarning(bool warned, int code)
{
    // A code with no table row leaves exactly one quoted level-3 message; any other code leaves
    // none.
    return warned ? QByteArrayList{"\"no entry for " + QByteArray::number(code) + "\""} : QByteArrayList{};
}

} // namespace

// Log entry lines: the common fields, the kinds' tables and unknown codes.
class TestLogEntry : public QObject
{
    Q_OBJECT

private slots:
    void errorEntries_data();
    void errorEntries();
    void eventEntries_data();
    void eventEntries();
    void powerEntries_data();
    void powerEntries();
    void functionCheckEntries_data();
    void functionCheckEntries();
    void alarmEntries_data();
    void alarmEntries();
    void entryWhileTheCatalogueIsFilled();
};

void TestLogEntry::errorEntries_data()
{
    // Controller errors are built from a code and a 64-bit value, internal errors from an ERROR
    // value and a text.
    QTest::addColumn<int>("kind"); // 0 controller error, 1 internal error
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("logClass");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<bool>("warned");
    QTest::newRow("controller 3")
        << 0 << 3 << 0 << QByteArray("2003\terror\tdevice start flow too low error\t0x0000000000000004\t") << false;
    QTest::newRow("controller 0") << 0 << 0 << 2 << QByteArray("2000\terror\tno new error\t0x0000000000000004\t") << false;
    QTest::newRow("controller 17") << 0 << 17 << 1
                                   << QByteArray("2017\terror\tairway pressure measurement hose defective or "
                                                 "pulled off event (no device error)\t0x0000000000000004\t")
                                   << false;
    // Code 12 still gets its number 2012, but its text is "?" and it is reported as missing.
    QTest::newRow("controller 12 has no row") << 0 << 12 << 2 << QByteArray("2012\terror\t?\t0x0000000000000004\t") << true;
    // Internal 1004 is logged as 3004, followed by the given text "PAW".
    QTest::newRow("internal 1004") << 1 << 1004 << 0 << QByteArray("3004\terror\tviolated epc assertion\tPAW\t") << false;
    QTest::newRow("internal 1001") << 1 << 1001 << 0 << QByteArray("3001\terror\tno calibration data\tPAW\t") << false;
    // An unknown internal code loses its number as well: "-1" and "?".
    QTest::newRow("internal unknown") << 1 << 999 << 2 << QByteArray("-1\terror\t?\tPAW\t") << true;
}

void TestLogEntry::errorEntries()
{
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(QByteArray, tail);
    QFETCH(bool, warned);
    RecordingIoManager io;
    // 4ULL selects the controller constructor and gives the 0x...04 detail.
    const LogEntry_Error entry = kind == 0 ? LogEntry_Error(code, 4ULL)
                                           : LogEntry_Error(LogEntry_Error::ERROR(code), "PAW");
    QTEST(entry.getLogClass(), "logClass");
    const QList<QByteArray> fields = entry.getLine().split('\t');
    QCOMPARE(fields.at(0), QDate::currentDate().toString(Qt::ISODate).toLatin1());
    QCOMPARE(fields.at(1).size(), 8); // hh:mm:ss
    // Only the end of the line is compared here, because the sequence field depends on settings
    // this test does not set.
    QVERIFY2(entry.getLine().endsWith("\t" + tail), entry.getLine());
    QCOMPARE(io.messages(3), noEntryWarning(warned, code));
}

void TestLogEntry::eventEntries_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("logClass");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<bool>("warned");
    // Event 10 is logged as 5012, so event codes from 7 on are 5002 higher.
    QTest::newRow("muted, empty text") << 10 << QByteArray() << 2 << QByteArray("5012\tevent\talarms muted\t\t") << false;
    QTest::newRow("software update") << 0 << QByteArray("3601") << 0 << QByteArray("5000\tevent\tsoftware update\t3601\t")
                                     << false;
    QTest::newRow("master code") << 2 << QByteArray() << 1 << QByteArray("5002\tevent\toperatormenu mastercode\t\t") << false;
    QTest::newRow("calibration") << 3 << QByteArray("propvalve 1") << 0
                                 << QByteArray("5003\tevent\tcalibration\tpropvalve 1\t") << false;
    QTest::newRow("filter reset") << 5 << QByteArray() << 2 << QByteArray("5005\tevent\tfilter counter reset\t\t") << false;
    // Event 7 becomes 5009, leaving 5007 and 5008 unused.
    QTest::newRow("access code skips 5007, 5008") << 7 << QByteArray() << 1
                                                  << QByteArray("5009\tevent\tchanged accesscode\t\t") << false;
    QTest::newRow("unmuted") << 11 << QByteArray() << 2 << QByteArray("5013\tevent\talarms unmuted\t\t") << false;
    // Code 12 has no row: "-1", "?", and the given text still follows.
    QTest::newRow("unknown") << 12 << QByteArray("x") << 2 << QByteArray("-1\tevent\t?\tx\t") << true;
}

void TestLogEntry::eventEntries()
{
    QFETCH(int, code);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, tail);
    QFETCH(bool, warned);
    SettingsFixture f;
    // The power-cycle count is the line's sequence number.
    f["powerCycles"].set(17);
    const LogEntry_Event entry(LogEntry_Event::EVENT(code), text.toStdString());
    QTEST(entry.getLogClass(), "logClass");
    checkLine(entry, 17, tail);
    QCOMPARE(f.io.messages(), noEntryWarning(warned, code));
}

void TestLogEntry::powerEntries_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("logClass");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<bool>("warned");
    // Power codes are 1000 plus the code, followed by the uptime in whole hours.
    QTest::newRow("on") << 0 << 1 << QByteArray("1000\tpower\ton\t10\t") << false;
    QTest::newRow("off") << 1 << 1 << QByteArray("1001\tpower\toff\t10\t") << false;
    QTest::newRow("off powerfail") << 3 << 1 << QByteArray("1003\tpower\toff powerfail\t10\t") << false;
    // The failure shutdown is class 0, unlike the other power entries here, which are class 1.
    QTest::newRow("off failure is class 0") << 4 << 0 << QByteArray("1004\tpower\toff failure\t10\t") << false;
    QTest::newRow("on simulation") << 7 << 1 << QByteArray("1007\tpower\ton simulation\t10\t") << false;
    QTest::newRow("unknown") << 8 << 2 << QByteArray("-1\tpower\t?\t10\t") << true;
}

void TestLogEntry::powerEntries()
{
    QFETCH(int, code);
    QFETCH(QByteArray, tail);
    QFETCH(bool, warned);
    SettingsFixture f;
    // 10 h 59 min 59 s is written as 10: the hours are truncated, not rounded.
    f["uptime"].set(10 * 3600 + 3599); // whole hours, truncated
    const LogEntry_Power entry{LogEntry_Power::POWER(code)};
    QTEST(entry.getLogClass(), "logClass");
    // No power-cycle count was set, so the sequence field is 0.
    checkLine(entry, 0, tail);
    QCOMPARE(f.io.messages(), noEntryWarning(warned, code));
}

void TestLogEntry::functionCheckEntries_data()
{
    // The last flag says whether the seven steps were tested; without it each step reads "not
    // tested", whatever its own flag.
    QTest::addColumn<QList<bool>>("args"); // passed, result1, result2, step1..7, tested
    QTest::addColumn<QByteArray>("tail");
    QTest::newRow("passed") << QList<bool>(11, true)
                            << QByteArray("6000\tfcheck\tok\tok\tok\tok\tok\tok\tok\tok\tok\tok\t");
    QTest::newRow("failed, steps tested")
        << QList<bool>{false, true, false, true, false, true, true, true, true, false, true}
        << QByteArray("6001\tfcheck\tfailed\tok\tfailed\tok\tfailed\tok\tok\tok\tok\tfailed\t");
    QTest::newRow("failed, steps not tested")
        << QList<bool>{false, false, true, true, true, true, true, true, true, true, false}
        << QByteArray("6001\tfcheck\tfailed\tfailed\tok\tnot tested\tnot tested\tnot tested\tnot tested"
                      "\tnot tested\tnot tested\tnot tested\t");
}

void TestLogEntry::functionCheckEntries()
{
    QFETCH(QList<bool>, args);
    QFETCH(QByteArray, tail);
    SettingsFixture f;
    const LogEntry_FCheck entry(args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7], args[8],
                                args[9], args[10]);
    QCOMPARE(entry.getLogClass(), 1);
    checkLine(entry, 0, tail);
    // A function check entry logs no messages of its own.
    QVERIFY(f.io.lines.isEmpty());
}

void TestLogEntry::alarmEntries_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("ventilating");
    QTest::addColumn<bool>("others");
    QTest::addColumn<QByteArray>("tail");
    QTest::newRow("activation while ventilating")
        << true << true << true << true
        << QByteArray("4006\talarm\tactivation\tapnoe\tmuted\t4006, 4020\tBiLevel\t450\t12\t30\t5\t1\t");
    QTest::newRow("deactivation in standby, none active")
        << false << false << false << false
        << QByteArray("4006\talarm\tdeactivation\tapnoe\tnot muted\t\t-\t450\t12\t30\t5\t1\t");
}

void TestLogEntry::alarmEntries()
{
    QFETCH(bool, active);
    QFETCH(bool, muted);
    QFETCH(bool, ventilating);
    QFETCH(bool, others);
    QFETCH(QByteArray, tail);
    SettingsFixture f;
    // powerCycles 3 becomes the sequence number checked below.
    for (const auto& v : {std::pair{"ventilationMode", int(XE::VentilationMode::BiLevel)}, {"vt", 450}, {"peep", 5}, {"airmix", 1},
                          {"powerCycles", 3}})
        f[v.first].set(v.second);
    // The device mode decides whether the line names the ventilation mode or "-".
    f.io.status.deviceMode = ventilating ? XE::Ventilating : XE::Standby;
    const FakeAlarm apnoe(6, "strings/alarms/apnoe", active);
    const FakeAlarm battery(20, "strings/alarms/noBattery", true);
    // The list holds the alarm itself as well, so its own code 4006 appears among the codes.
    const std::list<const FakeAlarm*> list = others ? std::list<const FakeAlarm*>{&apnoe, &battery}
                                                    : std::list<const FakeAlarm*>{};
    const LogEntry_Alarm entry(&apnoe, muted, list);
    QCOMPARE(entry.getLogClass(), 2);
    checkLine(entry, 3, tail);
    QVERIFY(f.io.lines.isEmpty());
}

QTEST_GUILESS_MAIN(TestLogEntry)
// The fatal stop builds an entry even while the setting manager is still empty: reading its power
// cycles must not report again (that would start another fatal stop, without end).
void TestLogEntry::entryWhileTheCatalogueIsFilled()
{
    RecordingIoManager io;
    // While this empty manager exists the entry cannot take the power cycles from the settings.
    SettingManager empty;
    const LogEntry_Error entry(LogEntry_Error::VIOLATED_ASSERTION, std::string());
    // The sequence field falls back to "0" instead of failing.
    QCOMPARE(entry.getLine().split('\t').value(2), QByteArray("0"));
    // Nothing may be logged, since a report here would be the message that starts the next fatal
    // stop.
    QVERIFY2(io.lines.isEmpty(), io.messages().join('\n').constData());
    QCOMPARE(io.fatalStops, 0);
}

#include "tst_logentry.moc"
