/*
 * Drives the information and clock commands through a ServiceExchange whose fake I/O holds
 * non-default device values, and compares each reply byte for byte. Each test unlocks first and
 * then sends one command line. getpowerinfo answers in two steps: an "A:" waiting line at once,
 * then the final "a:" or "e:" line only after the fake I/O emits a battery record with its end
 * flag set. The tests also check the fake's request and release counters, and that the interpreter
 * has no active command once a reply is complete.
 */
#include "service/commands/CmdGetPowerinfo.h"
#include "tests/service/ServiceExchange.h"

#include <QDateTime>

// The information and clock commands on device values other than the defaults.
class TestInformationCommands : public QObject
{
    Q_OBJECT

private slots:
    void getpowerinfo_data();
    void getpowerinfo();
    void getpowerinfoWaitsForACompleteRecord();
    void powerinfoHelpListsThePropertiesByName();
    void deviceStates();
    void setdatetime();
};

// Each row pairs a property with the record's battery-present and metered flags. getpowerinfo
// fills the same fixed record for every row, so the expected line shows how that raw field is
// scaled and which flag it depends on.
void TestInformationCommands::getpowerinfo_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<bool>("battery");
    QTest::addColumn<bool>("metered");
    QTest::addColumn<QByteArray>("expected");
    // The raw temp of 315 reads as 31.5 °C, so the field is in tenths of a degree.
    QTest::newRow("temp") << QByteArray("temp") << true << false << QByteArray("a:getpowerinfo temp:31.5#[C]\r\n");
    // Battery properties depend on batteryPresent alone, so a valid metered flag does not help. A
    // missing value is answered with "e:" and the value -1.
    QTest::newRow("temp without battery")
        << QByteArray("temp") << false << true
        << QByteArray("e:getpowerinfo temp:-1#value of net 'temp' is not available (e.g. the battery is not inserted)\r\n");
    // The raw -1250000 reads as -1.25 A, so the field is in millionths.
    QTest::newRow("current") << QByteArray("current_now") << true << false << QByteArray("a:getpowerinfo current_now:-1.25#[A]\r\n");
    QTest::newRow("capacity") << QByteArray("capacity") << true << false << QByteArray("a:getpowerinfo capacity:87#%\r\n");
    // The raw 1234567890 divided by a million is 1234.56789, which is shown rounded to two
    // decimals.
    QTest::newRow("energy") << QByteArray("energy_now") << true << false << QByteArray("a:getpowerinfo energy_now:1234.57#[Wh]\r\n");
    // The raw 12345 reads as 12.345 V, in thousandths. A net value needs only meteredValid and no
    // battery.
    QTest::newRow("net") << QByteArray("adc_net") << false << true << QByteArray("a:getpowerinfo adc_net:12.345#[V]\r\n");
    // The reverse case: a battery is present but nothing is metered, so the net value is missing.
    QTest::newRow("net not metered")
        << QByteArray("adc_net") << true << false
        << QByteArray("e:getpowerinfo adc_net:-1#value of net 'adc_net' is not available (e.g. the battery is not inserted)\r\n");
    // batteryPresent is itself always answerable. It gives 0 here, with an empty unit after the
    // '#'.
    QTest::newRow("present") << QByteArray("batteryPresent") << false << false << QByteArray("a:getpowerinfo batteryPresent:0#\r\n");
}

void TestInformationCommands::getpowerinfo()
{
    QFETCH(QByteArray, property);
    QFETCH(bool, battery);
    QFETCH(bool, metered);
    ServiceExchange x;
    QVERIFY(x.unlock());
    // The empty value in the "A:" line means the command stays active and waits. It has asked the
    // I/O for battery data exactly once.
    QCOMPARE(x.send("getpowerinfo " + property + "\r\n"), "A:getpowerinfo " + property + ":#waiting for value\r\n");
    QCOMPARE(x.io.batteryRequests, 1);
    BatteryInfo info;
    info.batteryPresent = battery;
    info.meteredValid = metered;
    info.temp = 315;
    info.current_now = -1250000;
    info.capacity = 87;
    info.energy_now = 1234567890;
    info.adc_net = 12345;
    // Without the end flag the record counts as incomplete and the command keeps waiting; the next
    // test checks this.
    info.endFlag = true;
    x.io.emitBatteryInfo(info);
    QTEST(x.connection.takeOutput(), "expected");
    // Once the final line is written, the battery stream is released exactly once and the
    // interpreter is free again.
    QCOMPARE(x.io.batteryReleases, 1);
    QCOMPARE(x.interpreter.activeCommand(), nullptr);
}

// A record without an end flag produces no reply. An abort sent from another client ends the
// command, and a complete record that arrives later is ignored.
void TestInformationCommands::getpowerinfoWaitsForACompleteRecord()
{
    ServiceExchange x;
    QVERIFY(x.unlock());
    FakeConnection other;
    // A second, separately unlocked client sends the abort.
    QVERIFY(x.unlock(&other));
    QCOMPARE(x.send("getpowerinfo capacity\r\n"), QByteArray("A:getpowerinfo capacity:#waiting for value\r\n"));
    BatteryInfo info;
    info.batteryPresent = true;
    x.io.emitBatteryInfo(info); // no end flag
    QCOMPARE(x.connection.takeOutput(), QByteArray());
    // send returns what `other` received, which is nothing. The abort reply goes to the connection
    // that started getpowerinfo.
    QCOMPARE(x.send("abort\r\n", &other), QByteArray());
    QCOMPARE(x.connection.takeOutput(), QByteArray("a:abort:#aborted command 'getpowerinfo'\r\n"));
    QCOMPARE(x.io.batteryReleases, 1);
    info.endFlag = true;
    // This complete record arrives after the abort and must write nothing anywhere.
    x.io.emitBatteryInfo(info);
    QCOMPARE(x.connection.takeOutput(), QByteArray());
    QCOMPARE(x.io.lines.size(), 0);
}

// The detailed help shows the argument range [min-max] and then the accepted property names, one
// per line, in name order.
void TestInformationCommands::powerinfoHelpListsThePropertiesByName()
{
    ServiceExchange x;
    QVERIFY(x.unlock());
    QCOMPARE(x.send("help getpowerinfo\r\n"),
             QByteArray("A:help getpowerinfo:getpowerinfo [1-1]\r\nGet a battery property or the value of a powernet.\r\n"
                        "Valid properties/powernets are:\r\nadc_3v3\r\nadc_battery\r\nadc_battery_state\r\nadc_net\r\n"
                        "batteryPresent\r\ncapacity\r\ncomp_battery_good\r\ncomp_net_good\r\ncurrent_now\r\ncycle_count\r\n"
                        "energy_full\r\nenergy_now\r\nserial_number\r\ntemp\r\nvoltage_now\r\nreturn value:\r\n"
                        "value #[varies by net]\r\na:help getpowerinfo:\r\n"));
}

void TestInformationCommands::deviceStates()
{
    ServiceExchange x;
    QVERIFY(x.unlock());
    // tm_year counts years since 1900 and tm_mon counts from 0. So 126 and 11 give 2026 and month
    // 12, which the reply prints as "20261214090507".
    x.io.rtc.tm_year = 126;
    x.io.rtc.tm_mon = 11;
    x.io.rtc.tm_mday = 14;
    x.io.rtc.tm_hour = 9;
    x.io.rtc.tm_min = 5;
    x.io.rtc.tm_sec = 7;
    // An invalid clock still reports its time, with the flag 0 and the "NOT valid" text.
    x.io.rtcValid = false;
    QCOMPARE(x.send("getdatetime\r\n"),
             QByteArray("a:getdatetime:20261214090507 0#yyyyMMddhhmmss date and time in rtc is NOT valid\r\n"));
    x.io.mmcPresent = true;
    QCOMPARE(x.send("getstatussdcard\r\n"), QByteArray("a:getstatussdcard:1#sdcard is inserted and accessible\r\n"));
    // Connected and pressed give "1 1".
    x.io.emitQuilotrigger(VentilatorStatus::triggerConnected | VentilatorStatus::triggerPressed);
    QCOMPARE(x.send("getstatusquilotrigger\r\n"), QByteArray("a:getstatusquilotrigger:1 1#connected, pressed\r\n"));
    // The event bit without the pressed bit gives "0" in the second field, so only the pressed bit
    // counts.
    x.io.emitQuilotrigger(VentilatorStatus::triggerConnected | VentilatorStatus::triggerEvent);
    QCOMPARE(x.send("getstatusquilotrigger\r\n"), QByteArray("a:getstatusquilotrigger:1 0#connected, not pressed\r\n"));
    // The reply must carry "%1x" unchanged, so the version text is put in as it stands. Fields
    // without a value print as "-", and the two ePC numbers print as 7 and 12.
    x.io.versionInfo.xeVersion = QStringLiteral("%1x");
    x.io.versionInfo.mainboardEpc = 7;
    x.io.versionInfo.assemblyEpc = 12;
    QCOMPARE(x.send("getversions\r\n"),
             QByteArray("a:getversions:3601 - %1x - 7 12 - -#ePC msp xe overall mainboard(epc) assembly(epc) "
                        "mainboard(xe) assembly(xe)\r\n"));
}

// A valid stamp reaches the fake clock as seconds since the epoch. A clock that cannot be written
// gives "e:", and a non-digit gives a "!:" parse error.
void TestInformationCommands::setdatetime()
{
    ServiceExchange x;
    QVERIFY(x.unlock());
    QCOMPARE(x.send("setdatetime 20261214093000\r\n"), QByteArray("a:setdatetime 20261214093000:\r\n"));
    // QDateTime here uses local time, so the expected seconds are computed the same way the
    // command is checked against.
    QCOMPARE(x.io.rtcSet, QList<qint64>{QDateTime(QDate(2026, 12, 14), QTime(9, 30)).toSecsSinceEpoch()});
    x.io.rtcWritable = false;
    QCOMPARE(x.send("setdatetime 20261214093000\r\n"), QByteArray("e:setdatetime 20261214093000:failed to set date and time\r\n"));
    QCOMPARE(x.send("setdatetime 2026121409300x\r\n"),
             QByteArray("!:setdatetime 2026121409300x:failed to parse date or time, expected format is yyyyMMddhhmmss\r\n"));
}

// Runs the slots under a QCoreApplication without a GUI.
QTEST_GUILESS_MAIN(TestInformationCommands)
#include "tst_informationcommands.moc"
