/*
 * Tests how the I/O manager keeps the maintenance due date and the operating time in settings, how
 * the airmix timer follows its setting, and the global CPR and RSI mode queries. Each test builds
 * a fresh SettingsFixture, whose settings are looked up by name. The maintenance and
 * operating-time tests also require that no fatal stop was raised.
 */
#include "tests/core/settings/SettingsFixture.h"

#include <QDateTime>
#include <QTest>

#include <climits>

// The I/O manager's operations that keep their state in settings, and the mode queries.
class TestSettingsIo : public QObject
{
    Q_OBJECT

private slots:
    void maintenance();
    void operatingTimeAndFilterLoad();
    void airmixFollowsTheSetting();
    void modeQueries_data();
    void modeQueries();
};

void TestSettingsIo::maintenance()
{
    SettingsFixture f;
    QCOMPARE(f.io.secondsToMaintenance(), 0); // no due date
    f.io.setMaintenanceIn(3600);
    // A tolerance of 2 seconds lets the clock tick between setting the due date and reading it
    // back.
    QVERIFY(qAbs(f.io.secondsToMaintenance() - 3600) <= 2);
    // Writes a due date 100 seconds in the past straight into the setting, so the remaining time
    // must be negative.
    f["maintenance"].set(int(QDateTime::currentSecsSinceEpoch() - 100));
    QVERIFY(f.io.secondsToMaintenance() < 0);
    f.io.setMaintenanceIn(INT_MAX); // beyond the setting's maximum
    QCOMPARE(f["maintenance"].get(), INT_MAX);
    QVERIFY(f.io.secondsToMaintenance() > 0);
    f.io.setMaintenanceIn(INT_MIN); // before 1970: the earliest date the setting holds
    QCOMPARE(f["maintenance"].get(), 0);
    QCOMPARE(f.io.fatalStops, 0);
}

void TestSettingsIo::operatingTimeAndFilterLoad()
{
    SettingsFixture f;
    f.io.setOperatingTime(7200);
    QCOMPARE(f["uptime"].get(), 7200);
    // The stored value plus the manager's uptime in whole seconds, e.g. 7200 + 5 after 5.3 s.
    QCOMPARE(f.io.getOperatingTime(), 7200 + int(f.io.uptimeMs() / 1000));
    f.io.setOperatingTime(INT_MAX);
    QCOMPARE(f.io.getOperatingTime(), INT_MAX); // no wrap-around

    QCOMPARE(f.io.getFilterLoad(), 0);
    QCOMPARE(f.io.fatalStops, 0);
}

void TestSettingsIo::airmixFollowsTheSetting()
{
    SettingsFixture f;
    Setting& airmix = f["airmix"];
    // With this connection, each set below reaches updateAirmix.
    QObject::connect(&airmix, &BasicSetting::changed, &f.io.airmix(), &AirmixTimer::updateAirmix);
    airmix.set(1);
    QVERIFY(f.io.airmix().airmixOn);
    airmix.set(0);
    QVERIFY(!f.io.airmix().airmixOn);
}

void TestSettingsIo::modeQueries_data()
{
    // Each row names a mode and whether isCprMode and isRsiMode must report it.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("cpr");
    QTest::addColumn<bool>("rsi");
    QTest::newRow("IPPV") << int(XE::VentilationMode::IPPV) << false << false;
    QTest::newRow("CPR100") << int(XE::VentilationMode::CPR100) << true << false;
    QTest::newRow("CPR302") << int(XE::VentilationMode::CPR302) << true << false;
    QTest::newRow("INHALATION") << int(XE::VentilationMode::INHALATION) << false << false;
    QTest::newRow("RSI_DEMAND") << int(XE::VentilationMode::RSI_DEMAND) << false << true;
    QTest::newRow("RSI_MANUAL") << int(XE::VentilationMode::RSI_MANUAL) << false << true;
    QTest::newRow("DEMAND") << int(XE::VentilationMode::DEMAND) << false << false;
}

void TestSettingsIo::modeQueries()
{
    QFETCH(int, mode);
    SettingsFixture f;
    // The queries take no argument, so setting the live mode alone must change their answers.
    f["ventilationMode"].set(mode);
    QTEST(isCprMode(), "cpr");
    QTEST(isRsiMode(), "rsi");
}

QTEST_GUILESS_MAIN(TestSettingsIo)
#include "tst_settingsio.moc"
