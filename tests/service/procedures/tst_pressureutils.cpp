/*
 * Tests the service procedures' shared helpers against a fake service I/O manager that records
 * sensor requests and releases, commands, log entries, warnings and saved calibrations. An offset
 * calibration requests one sensor's data, collects samples from data blocks, and is finished by
 * calling the calibrate slot directly in place of its timer. It then emits calibrationDone with
 * the sensor, target, success flag and sample count, and releases the sensor. The remaining tests
 * cover the stability signals derived from command replies, SensorOffset::addOffset, and
 * ServiceSetpoints, which write settings and send commands.
 */
#include "core/diagnostics/Diagnostics.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "service/procedures/PressureUtils.h"
#include "service/procedures/SensorOffset.h"
#include "service/procedures/ServiceSetpoints.h"
#include "tests/service/ServiceIoManager.h"

#include <QSignalSpy>
#include <QTest>

// The service procedures' shared pieces: offset calibration, stability replies and set-points.
class TestPressureUtils : public QObject
{
    Q_OBJECT

private slots:
    void calibration_data();
    void calibration();
    void onlySingleBlocksOfTheSensorCount();
    void newStartReplacesARunningCalibration();
    void stabilityReplies();
    void addOffset();
    void setpoints();
};

void TestPressureUtils::calibration_data()
{
    QTest::addColumn<int>("sensor");
    QTest::addColumn<int>("oldOffset");
    QTest::addColumn<QList<int>>("samples");
    QTest::addColumn<float>("target");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("ok");
    // A sentinel that no row uses as a real offset: it means neither a saved calibration nor a log
    // entry is expected.
    QTest::addColumn<int>("newOffset"); // -1000: nothing stored
    QTest::addColumn<QByteArray>("warning");
    // The new offset is the old one plus the sample mean: 5 + (1 + 3) / 2 = 7.
    QTest::newRow("zeroing PAW") << int(PAW) << 5 << QList<int>{1, 3} << 0.0f << true << true << 7 << QByteArray();
    // The mean of -3 and -2 is -2.5, and it is truncated toward zero, to -2.
    QTest::newRow("negative mean truncates") << int(PIN) << 0 << QList<int>{-3, -2} << 0.0f << true << true << -2 << QByteArray();
    // The target is subtracted at 16 counts per hPa: 16 × 1013 + 16 − 16 × 1013 leaves 16.
    QTest::newRow("ambient reference") << int(PAMB) << 0 << QList<int>{16 * 1013 + 16} << 1013.0f << true << true << 16 << QByteArray();
    // PMC offsets must stay under 15 hPa; at 128 counts per hPa that limit is 1920, so 1919 is
    // stored and 1920 is refused.
    QTest::newRow("PMC just below 15 hPa") << int(PMC) << 0 << QList<int>{1919} << 0.0f << true << true << 1919 << QByteArray();
    QTest::newRow("PMC at 15 hPa") << int(PMC) << 0 << QList<int>{1920} << 0.0f << true << false << -1000 << QByteArray();
    // 30000 + 30000 = 60000 does not fit the 16-bit offset, so nothing is stored.
    QTest::newRow("beyond the offset word") << int(PIN) << 30000 << QList<int>{30000} << 0.0f << true << false << -1000 << QByteArray();
    // The offset is handed to the store, but because the store fails the calibration reports
    // failure.
    QTest::newRow("store fails") << int(PAW) << 0 << QList<int>{4} << 0.0f << false << false << 4 << QByteArray();
    QTest::newRow("no samples") << int(PAW) << 0 << QList<int>{} << 0.0f << true << false << -1000
                                << QByteArray("\"no samples from sensor 10 available\"");
    // The warnings name the sensor by its number.
    QTest::newRow("unsupported") << int(FLOWSTP) << 0 << QList<int>{5} << 0.0f << true << false << -1000
                                 << QByteArray("\"sensor 6 not supported\"");
}

void TestPressureUtils::calibration()
{
    QFETCH(int, sensor);
    QFETCH(int, oldOffset);
    QFETCH(QList<int>, samples);
    QFETCH(float, target);
    QFETCH(int, newOffset);
    QFETCH(QByteArray, warning);
    ServiceIoManager io;
    QFETCH(bool, writable);
    io.calibrationWritable = writable;
    // A negative index marks a sensor without an offset slot, which is left unset here.
    const int index = SensorOffset::index(sensor);
    if (index >= 0)
        io.calibration.sensorOffset[index] = int16_t(oldOffset);
    PressureUtils utils;
    QSignalSpy done(&utils, &PressureUtils::calibrationDone);
    utils.startCalibration(SensorName(sensor), target);
    QCOMPARE(io.requested, QList<SensorName>{SensorName(sensor)});
    if (!samples.isEmpty())
        io.sendBlock(SensorName(sensor), samples);
    // Calibration ends only when calibrate runs; the success flag, sample count and release are
    // checked right after.
    QVERIFY(QMetaObject::invokeMethod(&utils, "calibrate")); // the one-second timer, without waiting for it
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.at(0).at(0).value<SensorName>(), SensorName(sensor));
    QCOMPARE(done.at(0).at(1).toFloat(), target);
    QTEST(done.at(0).at(2).toBool(), "ok");
    QCOMPARE(done.at(0).at(3).toInt(), int(samples.size()));
    QCOMPARE(io.released, QList<SensorName>{SensorName(sensor)});
    QVERIFY(!utils.isCalibrating());
    if (newOffset == -1000) {
        QVERIFY(io.savedCalibrations.isEmpty());
        QVERIFY(io.entries.isEmpty());
    } else {
        QCOMPARE(io.savedCalibrations.size(), 1);
        QCOMPARE(int(io.savedCalibrations.at(0).sensorOffset[index]), newOffset);
        QCOMPARE(io.entries.size(), 1);
        QVERIFY(io.entries.at(0).line.endsWith(QByteArray(sensor == PAW ? "PAW" : sensor == PIN ? "PIN" : sensor == PMC ? "PMC" : "PAMB") + '\t'));
    }
    QCOMPARE(io.messages(Diagnostics::Warning), warning.isEmpty() ? QByteArrayList() : QByteArrayList{warning});
}

void TestPressureUtils::onlySingleBlocksOfTheSensorCount()
{
    ServiceIoManager io;
    PressureUtils utils;
    QSignalSpy done(&utils, &PressureUtils::calibrationDone);
    utils.startCalibration(PAW, 0.0f);
    SensorDataHdr blocks[2];
    blocks[0].channel = blocks[1].channel = PAW;
    blocks[0].count = blocks[1].count = 1;
    // A header with two blocks is ignored even though both are for PAW, and so is the PIN block;
    // only the single PAW block with two samples counts: (6 + 8) / 2 = 7.
    emit io.newSensorData(InputDataHdr{2, blocks});
    io.sendBlock(PIN, {100});
    io.sendBlock(PAW, {6, 8});
    QVERIFY(QMetaObject::invokeMethod(&utils, "calibrate"));
    QCOMPARE(done.at(0).at(3).toInt(), 2);
    QCOMPARE(int(io.savedCalibrations.at(0).sensorOffset[0]), 7);
}

void TestPressureUtils::newStartReplacesARunningCalibration()
{
    ServiceIoManager io;
    {
        PressureUtils utils;
        utils.startCalibration(PAW, 0.0f);
        io.sendBlock(PAW, {50});
        // Starting another sensor releases the running one and drops its samples.
        utils.startCalibration(PIN, 0.0f);
        QCOMPARE(io.released, QList<SensorName>{PAW});
        QSignalSpy done(&utils, &PressureUtils::calibrationDone);
        io.sendBlock(PIN, {4});
        QVERIFY(QMetaObject::invokeMethod(&utils, "calibrate"));
        QCOMPARE(done.at(0).at(3).toInt(), 1); // the PAW samples were dropped
        utils.startCalibration(PMC, 0.0f);
    }
    // Destroying the utilities while PMC is calibrating still releases PMC.
    QCOMPARE(io.released, (QList<SensorName>{PAW, PIN, PMC})); // the destructor ends the last one
}

void TestPressureUtils::stabilityReplies()
{
    ServiceIoManager io;
    PressureUtils utils;
    QSignalSpy diff(&utils, &PressureUtils::diffPressureStable);
    QSignalSpy pmc(&utils, &PressureUtils::pmcStable);
    XE::CommandReply reply;
    reply.command = XE::SetDiffPressure;
    // A reply with both flags clear emits nothing. Each signal fires only for its own command with
    // its flag set; the SetFlow reply emits neither.
    emit io.event_commandReply(reply);
    reply.diffPressureStable = 1;
    reply.pmcStable = 1;
    emit io.event_commandReply(reply);
    reply.command = XE::SetMixingChamberPressure;
    emit io.event_commandReply(reply);
    reply.command = XE::SetFlow;
    emit io.event_commandReply(reply);
    QCOMPARE(diff.size(), 1);
    QCOMPARE(pmc.size(), 1);
}

void TestPressureUtils::addOffset()
{
    ServiceIoManager io;
    // Slot 1 is PMC; 64 counts at 128 per hPa add 0.5.
    io.calibration.sensorOffset[1] = 64; // PMC
    QCOMPARE(SensorOffset::addOffset(2.0f, PMC), 2.5f);
    QCOMPARE(SensorOffset::addOffset(2.0f, PAW), 2.0f);
    // Sensors without an offset, here PAW with a zero offset and FLOWSTP with none, return the
    // value unchanged.
    QCOMPARE(SensorOffset::addOffset(2.0f, FLOWSTP), 2.0f);
}

void TestPressureUtils::setpoints()
{
    ServiceIoManager io;
    Basics basics(QStringLiteral(":basics.bxml"), QStringLiteral(":languages.bxml"));
    SettingManager settings;
    settings.init(false);
    const auto value = [&](const char* name) { return settings.getSetting(BasicsPath(name))->get(); };

    // Each set-point clears the one set before it: the flow is zeroed when the differential
    // pressure is set, and that pressure is zeroed when PMC is set.
    ServiceSetpoints::setFlowSTP(30);
    ServiceSetpoints::setDiffPressure(500);
    QCOMPARE(value("settings/dPressure"), 500);
    QCOMPARE(value("settings/flowSTP"), 0);
    ServiceSetpoints::setPMC(100);
    QCOMPARE(value("settings/pmc"), 100);
    QCOMPARE(value("settings/dPressure"), 0);
    QCOMPARE(io.commands, (QList<int>{52, 10, 52, 5, 52, 7}));

    io.commands.clear();
    // In service-and-test mode each valve current call sends one command, without the extra
    // command sent before the earlier set-points.
    io.emitDeviceMode(XE::ServiceAndTest);
    ServiceSetpoints::setValveCurrent(200);
    ServiceSetpoints::setValveCurrent(300);
    QCOMPARE(io.commands, (QList<int>{2, 2}));
    QCOMPARE(value("settings/iValve"), 300);
    QCOMPARE(value("settings/pmc"), 0);

    io.commands.clear();
    // The bleed test clears the valve current and sets the fixed ventilation values checked below.
    ServiceSetpoints::startBleedTestVentilation();
    QCOMPARE(io.commands, (QList<int>{55, 51}));
    QCOMPARE(value("settings/iValve"), 0);
    QCOMPARE(value("settings/ventilationMode"), int(XE::VentilationMode::PCV));
    QCOMPARE(value("settings/pInsp"), 20);
    QCOMPARE(value("settings/freq"), 20);
    QCOMPARE(settings.getSetting("settings/i2e")->getValuePath().latin1(), QByteArray("settings/i2e/20"));
    QCOMPARE(io.fatalStops, 0);
}

QTEST_GUILESS_MAIN(TestPressureUtils)
#include "tst_pressureutils.moc"
