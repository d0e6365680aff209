#include "sim/model/DeviceModeChart.h"

#include <QtTest>

using namespace corvex::model;

class TestDeviceModeChart : public QObject
{
    Q_OBJECT

private slots:
    void decoding_data();
    void decoding();
    void startupToVentilation();
    void stopRestartsAndResumes();
    void standbyRequestEndsVentilation();
    void supplyLossAndResume();
    void longBreathPauseRestarts();
};

struct ChartRig {
    DeviceModeChart chart;
    DeviceModeInputs in;
    ChartRig()
    {
        chart.reset();
        in.selfTestDone = 1;
    }
    void tick(const CommandRequests& req = {}) { chart.run(req, in); }
    void command(int c) { tick(CommandRequests::decode(c)); }
    // Through self-test and calibration to standby, then command 51.
    void ventilate()
    {
        in.calibrationDone = 1;
        for (int i = 0; i < 4; ++i)
            tick();
        command(51);
        tick();
    }
};

void TestDeviceModeChart::decoding_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<QString>("flag");
    QTest::newRow("51") << 51 << "ventilate";
    QTest::newRow("52") << 52 << "service";
    QTest::newRow("53") << 53 << "functionCheck";
    QTest::newRow("54") << 54 << "stopFunctionCheck";
    QTest::newRow("55") << 55 << "idle";
    QTest::newRow("56") << 56 << "standby";
    QTest::newRow("11") << 11 << "reservedMode";
    QTest::newRow("low byte of 0x133") << 0x133 << "ventilate";
    QTest::newRow("2") << 2 << "";
}

void TestDeviceModeChart::decoding()
{
    QFETCH(int, event);
    QFETCH(QString, flag);
    const CommandRequests r = CommandRequests::decode(event);
    const QList<QPair<QString, int>> flags{{"ventilate", r.ventilate}, {"service", r.service},
                                           {"functionCheck", r.functionCheck}, {"stopFunctionCheck", r.stopFunctionCheck},
                                           {"idle", r.idle}, {"standby", r.standby}, {"reservedMode", r.reservedMode}};
    for (const auto& f : flags)
        QCOMPARE(f.second, f.first == flag ? 1 : 0);
}

void TestDeviceModeChart::startupToVentilation()
{
    ChartRig rig;
    rig.tick();
    QCOMPARE(int(rig.chart.deviceMode()), int(DeviceMode::SelfTest));
    QCOMPARE(int(rig.chart.activities().selfTest), 0); // the first tick only arms the chart
    rig.tick();
    QCOMPARE(int(rig.chart.activities().selfTest), 1);
    rig.tick();
    QCOMPARE(int(rig.chart.deviceMode()), int(DeviceMode::Calibration));
    QCOMPARE(int(rig.chart.activities().calibration), 1);
    // 51 during calibration is remembered and acted on once the controller is ready.
    rig.command(51);
    QCOMPARE(int(rig.chart.deviceMode()), int(DeviceMode::Calibration));
    rig.in.calibrationDone = 1;
    rig.tick();
    QCOMPARE(int(rig.chart.deviceMode()), int(DeviceMode::Standby));
    rig.tick();
    QCOMPARE(int(rig.chart.deviceMode()), int(DeviceMode::Ventilating));
    QCOMPARE(int(rig.chart.activities().ventilation), 1);
}

void TestDeviceModeChart::stopRestartsAndResumes()
{
    ChartRig rig;
    rig.in.calibrationDone = 1;
    for (int i = 0; i < 4; ++i)
        rig.tick();
    QCOMPARE(int(rig.chart.deviceMode()), int(DeviceMode::Standby));
    rig.command(55); // in standby 55 changes nothing
    QCOMPARE(int(rig.chart.deviceMode()), int(DeviceMode::Standby));
    rig.command(51);
    rig.tick();
    QCOMPARE(int(rig.chart.deviceMode()), int(DeviceMode::Ventilating));
    rig.command(55);
    QCOMPARE(int(rig.chart.deviceMode()), int(DeviceMode::SelfTest));
    rig.tick();
    rig.tick();
    rig.tick();
    // The ventilation request survives the restart.
    QCOMPARE(int(rig.chart.deviceMode()), int(DeviceMode::Ventilating));
}

void TestDeviceModeChart::standbyRequestEndsVentilation()
{
    ChartRig rig;
    rig.ventilate();
    rig.command(56);
    QCOMPARE(int(rig.chart.deviceMode()), int(DeviceMode::Standby));
    for (int i = 0; i < 5; ++i)
        rig.tick();
    QCOMPARE(int(rig.chart.deviceMode()), int(DeviceMode::Standby));
    rig.command(53);
    rig.tick();
    QCOMPARE(int(rig.chart.deviceMode()), int(DeviceMode::FunctionCheck));
    rig.in.functionCheckDone = 1;
    rig.tick();
    QCOMPARE(int(rig.chart.deviceMode()), int(DeviceMode::Standby));
    rig.in.functionCheckDone = 0;
    rig.command(52);
    QCOMPARE(int(rig.chart.deviceMode()), int(DeviceMode::ServiceAndTest));
    rig.command(52); // still set: stays
    rig.command(55);
    QCOMPARE(int(rig.chart.deviceMode()), int(DeviceMode::SelfTest));
}

void TestDeviceModeChart::supplyLossAndResume()
{
    ChartRig rig;
    rig.ventilate();
    rig.in.supplyOk = 0;
    rig.tick();
    QCOMPARE(int(rig.chart.deviceMode()), int(DeviceMode::Standby));
    QCOMPARE(int(rig.chart.activities().ventilation), 0);
    rig.in.supplyOk = 1;
    rig.tick();
    QCOMPARE(int(rig.chart.deviceMode()), int(DeviceMode::Ventilating));
    // A loss of 180 s needs the re-calibration before ventilation resumes.
    rig.in.supplyOk = 0;
    for (int i = 0; i < 90002; ++i)
        rig.tick();
    rig.in.supplyOk = 1;
    rig.tick();
    QCOMPARE(int(rig.chart.activities().recalibration), 1);
    QCOMPARE(int(rig.chart.activities().ventilation), 0);
    rig.in.recalibrationDone = 1;
    rig.tick();
    QCOMPARE(int(rig.chart.activities().ventilation), 1);
}

void TestDeviceModeChart::longBreathPauseRestarts()
{
    ChartRig rig;
    rig.ventilate();
    rig.in.timeSinceBreath = 61440;
    rig.tick();
    QCOMPARE(int(rig.chart.activities().ventilation), 1);
    rig.in.timeSinceBreath = 61441;
    rig.tick();
    QCOMPARE(int(rig.chart.activities().ventilation), 0);
    QCOMPARE(int(rig.chart.deviceMode()), int(DeviceMode::Standby));
    rig.tick();
    QCOMPARE(int(rig.chart.activities().ventilation), 1);
}

QTEST_APPLESS_MAIN(TestDeviceModeChart)
#include "tst_devicemodechart.moc"
