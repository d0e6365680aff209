/*
 * Tests the four service procedures against the test I/O manager. Each test builds a Device,
 * starts a procedure, and feeds it controller replies, phase and mode events or sensor blocks
 * through that manager. It then checks the signals the procedure emits, the command numbers and
 * settings it leaves, and what the manager recorded: saved calibrations, log entries and
 * diagnostic messages. Timeouts are forced by zero intervals and awaited through the done signal
 * or QTRY. FlowCharacteristic is tested on its own, as a fit through given points and as text.
 */
#include "core/diagnostics/Diagnostics.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "service/procedures/BleedtimeTest.h"
#include "service/procedures/FlowCharacteristic.h"
#include "service/procedures/PropvalveCalibrator.h"
#include "service/procedures/TightnessTest.h"
#include "tests/service/ServiceIoManager.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <cstring>

using namespace std::chrono_literals;
using LeakResult = XE::QuiloCVX_TestLeakTightness_bus_external;

namespace {

// The device around a procedure: the I/O manager that scripts the controller, and the settings.
struct Device
{
    // Records each command number sent, each sensor request and release, each saved calibration
    // record and log entry. It also emits controller events when a test asks.
    ServiceIoManager io;
    // Members are built in declaration order, so io and basics exist before the constructor body
    // initialises the settings.
    Basics basics{QStringLiteral(":basics.bxml"), QStringLiteral(":languages.bxml")};
    SettingManager settings;

    Device() { settings.init(false); }
    // Reads a setting's current integer by path. The path must name an existing setting, because
    // the returned pointer is used directly.
    int value(const char* path) { return settings.getSetting(BasicsPath(path))->get(); }
};

// Fixed pressures (start 5000, end 4800, drop 200) let the test check that they reach the result
// unchanged. A valid value of 0 models an interim reply that the procedure must not finish on.
XE::CommandReply leakReply(int status, int valid = 1)
{
    XE::CommandReply reply;
    reply.command = XE::TestLeakTightness;
    reply.leakTightness.valid = uint16_t(valid);
    reply.leakTightness.startPressure = 5000;
    reply.leakTightness.endPressure = 4800;
    reply.leakTightness.pressureDrop = 200;
    reply.leakTightness.status = uint16_t(status);
    return reply;
}

// A valve reply in `state` whose tables are filled with recognisable values.
XE::CommandReply valveReply(int state)
{
    // The tables copied into the saved record are compared later with memcmp, so every byte must
    // be distinct from zero-initialised data.
    XE::CommandReply reply;
    reply.command = XE::CalibratePropValves;
    const uint16_t word = uint16_t(state);
    // The state occupies the first two bytes in host byte order. The tables start right after it.
    std::memcpy(reply.valveCalibration, &word, sizeof word);
    // Each remaining byte holds its own index, so byte 2 holds 2 and byte 3 holds 3, making a
    // shifted copy visible.
    for (size_t i = sizeof word; i < sizeof reply.valveCalibration; ++i)
        reply.valveCalibration[i] = uint8_t(i);
    return reply;
}

} // namespace

// The service procedures: leak-tightness test, prop-valve calibration, bleed-time test and the flow
// characteristic.
class TestServiceProcedures : public QObject
{
    Q_OBJECT

private slots:
    void tightnessResults_data();
    void tightnessResults();
    void tightnessTimesOutAndRefusesASecondStart();
    void valveCalibrationResults_data();
    void valveCalibrationResults();
    void valveCalibrationTimesOut();
    void bleedTestCountsInspirations_data();
    void bleedTestCountsInspirations();
    void bleedTestAborts_data();
    void bleedTestAborts();
    void bleedTestDestroyedWhileCounting();
    void flowCharacteristicThroughItsPoints();
    void flowCharacteristicText();
};

void TestServiceProcedures::tightnessResults_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    // Only status 2 passes, with a null message. A status without its own text, here 9, gets the
    // generic controller-error message.
    QTest::newRow("passed") << 2 << true << QString();
    QTest::newRow("too high") << 3 << false << QStringLiteral("pressure too high");
    QTest::newRow("too low") << 4 << false << QStringLiteral("pressure too low");
    QTest::newRow("controller error") << 9 << false << QStringLiteral("xe reported error 9");
}

void TestServiceProcedures::tightnessResults()
{
    QFETCH(int, status);
    Device device;
    // A non-zero pmc set point before the start shows that starting the test resets it to 0.
    device.settings.getSetting("settings/pmc")->set(100, PatientPresets::LIVE);
    TightnessTest test;
    QSignalSpy done(&test, &TightnessTest::done);
    test.start(5000);
    // Starting sends two commands in this order and stores the requested pressure in the settings.
    QCOMPARE(device.io.commands, (QList<int>{52, 6}));
    QCOMPARE(device.value("settings/tightnessPressure"), 5000);
    QCOMPARE(device.value("settings/pmc"), 0);
    QVERIFY(test.isRunning());

    // A reply that is not yet valid and a reply for another command both leave the test running
    // without a done signal.
    emit device.io.event_commandReply(leakReply(status, 0)); // no result yet
    XE::CommandReply other = leakReply(status);
    other.command = XE::CalibratePropValves;
    emit device.io.event_commandReply(other);
    QCOMPARE(done.size(), 0);

    emit device.io.event_commandReply(leakReply(status));
    QCOMPARE(done.size(), 1);
    // done carries the pass flag first and the leak result, copied from the reply, second.
    QTEST(done.at(0).at(0).toBool(), "ok");
    const auto result = done.at(0).at(1).value<LeakResult>();
    QCOMPARE(int(result.status), status);
    QCOMPARE(int(result.pressureDrop), 200);
    QCOMPARE(int(result.endPressure), 4800);
    QTEST(test.message(), "message");
    // The message is null, not merely empty, exactly when the test passed.
    QCOMPARE(test.message().isNull(), status == 2);
    QVERIFY(!test.isRunning());
    emit device.io.event_commandReply(leakReply(status)); // idle: ignored
    QCOMPARE(done.size(), 1);
}

void TestServiceProcedures::tightnessTimesOutAndRefusesASecondStart()
{
    Device device;
    TightnessTest test;
    QSignalSpy done(&test, &TightnessTest::done);
    // A zero interval lets the timer fire on the next event-loop pass, so done.wait() returns at
    // once.
    test.setTimeoutInterval(0ms);
    test.start(5000);
    // The second start is refused with a warning. It sends no commands and leaves the stored
    // pressure at the first value.
    test.start(6000);
    QCOMPARE(device.io.messages(Diagnostics::Warning), QByteArrayList{"\"can't start another tightness test\""});
    QCOMPARE(device.io.commands, (QList<int>{52, 6}));
    QCOMPARE(device.value("settings/tightnessPressure"), 5000);

    QVERIFY(done.wait());
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.at(0).at(0).toBool(), false);
    // A timeout reports status 127 with the message "timeout" and causes no fatal stop.
    QCOMPARE(int(done.at(0).at(1).value<LeakResult>().status), 127);
    QCOMPARE(test.message(), QStringLiteral("timeout"));
    QVERIFY(!test.isRunning());
    QCOMPARE(device.io.fatalStops, 0);
}

void TestServiceProcedures::valveCalibrationResults_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::newRow("calibrated") << 4 << true << true << QString();
    // A controller error still fails the calibration, but the record is stored as the controller
    // delivered it.
    QTest::newRow("controller error, stored as delivered") << 9 << true << false << QStringLiteral("xe reported error 9");
    QTest::newRow("store fails") << 4 << false << false << QStringLiteral("failed to save calibration data");
}

void TestServiceProcedures::valveCalibrationResults()
{
    QFETCH(int, state);
    QFETCH(bool, writable);
    Device device;
    device.io.calibrationWritable = writable;
    // A preset offset outside the valve tables shows that the calibrator rewrites only the state
    // and the valve tables of the loaded record.
    device.io.calibration.sensorOffset[2] = 33;
    PropvalveCalibrator calibrator;
    QSignalSpy done(&calibrator, &PropvalveCalibrator::calibrationDone);
    calibrator.startCalibration();
    QCOMPARE(device.io.commands, (QList<int>{52, 8}));

    // CalibRunning is an interim state. No signal is emitted and nothing is saved.
    emit device.io.event_commandReply(valveReply(XE::CalibRunning)); // still running
    QCOMPARE(done.size(), 0);
    QVERIFY(device.io.savedCalibrations.isEmpty());
    QVERIFY(calibrator.isRunning());

    const XE::CommandReply reply = valveReply(state);
    emit device.io.event_commandReply(reply);
    QCOMPARE(done.size(), 1);
    QTEST(done.at(0).at(0).toBool(), "ok");
    QCOMPARE(done.at(0).at(1).value<XE::CalibState>(), XE::CalibState(state));
    QTEST(calibrator.message(), "message");
    QCOMPARE(device.io.savedCalibrations.size(), 1);
    const CalibrationData& saved = device.io.savedCalibrations.at(0);
    QCOMPARE(int(saved.valveCalState), state);
    // The oxygen table starts after the two-byte state word, and the airmix table follows it
    // directly.
    QCOMPARE(std::memcmp(&saved.oxygenValve, reply.valveCalibration + 2, sizeof saved.oxygenValve), 0);
    QCOMPARE(std::memcmp(&saved.airmixValve, reply.valveCalibration + 2 + sizeof saved.oxygenValve,
                         sizeof saved.airmixValve), 0);
    QCOMPARE(int(saved.sensorOffset[2]), 33); // the rest of the record is kept
    QCOMPARE(device.io.entries.size(), 1);
    // Each finished calibration writes one log entry ending in "propvalve", the state number and a
    // tab.
    QVERIFY(device.io.entries.at(0).line.endsWith("propvalve " + QByteArray::number(state) + '\t'));
    QVERIFY(!calibrator.isRunning());
}

void TestServiceProcedures::valveCalibrationTimesOut()
{
    Device device;
    PropvalveCalibrator calibrator;
    QSignalSpy done(&calibrator, &PropvalveCalibrator::calibrationDone);
    // After the timeout nothing is saved. A log entry still records it, as state 127.
    calibrator.setTimeoutInterval(0ms);
    calibrator.startCalibration();
    calibrator.startCalibration();
    QCOMPARE(device.io.messages(Diagnostics::Warning), QByteArrayList{"\"can't start another calibration\""});
    QVERIFY(done.wait());
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.at(0).at(0).toBool(), false);
    QCOMPARE(done.at(0).at(1).value<XE::CalibState>(), XE::CalibTimeout);
    QCOMPARE(calibrator.message(), QStringLiteral("xe timeout"));
    QVERIFY(device.io.savedCalibrations.isEmpty());
    QCOMPARE(device.io.entries.size(), 1);
    QVERIFY(device.io.entries.at(0).line.endsWith("propvalve 127\t"));
    QCOMPARE(device.io.commands, (QList<int>{52, 8}));
}

void TestServiceProcedures::bleedTestCountsInspirations_data()
{
    QTest::addColumn<bool>("keptInspiration");
    // The phase the controller reports before ventilating decides whether the first inspiration
    // arrives as a new rising edge.
    QTest::newRow("controller left in an expiration") << false;
    // The controller keeps its phase out of ventilation: the test's first inspiration shows by its end.
    QTest::newRow("controller left in an inspiration") << true;
}

void TestServiceProcedures::bleedTestCountsInspirations()
{
    QFETCH(bool, keptInspiration);
    Device device;
    // Sends one P_DROPTIME block holding the given value, converted to the raw sensor form.
    const auto dropTime = [&](int value) { device.io.sendBlock(P_DROPTIME, {sensorValueToRaw(float(value), P_DROPTIME)}); };
    BleedtimeTest test;
    QSignalSpy progress(&test, &BleedtimeTest::progress);
    // The sensor is requested when the test is constructed, before start. The destructor releases
    // it.
    QCOMPARE(device.io.requested, QList<SensorName>{P_DROPTIME});
    test.start();
    // start sends two commands and switches the ventilation mode to PCV. Counting waits for the
    // Ventilating device mode.
    QCOMPARE(device.io.commands, (QList<int>{55, 51}));
    QCOMPARE(device.value("settings/ventilationMode"), int(XE::VentilationMode::PCV));
    QCOMPARE(test.state(), BleedtimeTest::State::Entering);

    device.io.emitVentilationphase(true); // not ventilating yet
    device.io.emitVentilationphase(keptInspiration);
    device.io.emitDeviceMode(XE::Ventilating);
    QCOMPARE(test.state(), BleedtimeTest::State::Counting);
    // Eight breaths. With the inspiration kept, breath 1 is already the stored phase, so no new
    // rising edge is sent for it.
    for (int breath = 1; breath <= 8; ++breath) {
        if (!keptInspiration || breath > 1)
            device.io.emitVentilationphase(true);
        emit device.io.event_ventilationphaseChanged(device.io.status); // repeats the stored phase
        // Breaths 1 and 2 send 900 and breaths 3 to 8 send 103 to 108, so a result of 900 would
        // show a wrongly counted early value.
        dropTime(breath <= 2 ? 900 : 100 + breath);
        device.io.emitVentilationphase(false); // expiration does not count
        if (breath == 4)
            QCOMPARE(test.result(), 0); // nothing before the end
    }
    QList<int> counts;
    for (const QList<QVariant>& p : progress)
        counts.append(p.at(0).toInt());
    // Progress reports 0 when counting starts, then one step per inspiration up to 8. The repeated
    // phase events add no steps.
    QCOMPARE(counts, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(test.state(), BleedtimeTest::State::Finished);
    // 107 is the value sent during breath 7. The eighth inspiration ends the test before its 108
    // arrives.
    QCOMPARE(test.result(), 107); // the first two drop times do not count; the eighth is taken after the end
    // Finishing sends one more command.
    QCOMPARE(device.io.commands, (QList<int>{55, 51, 52}));
}

void TestServiceProcedures::bleedTestAborts_data()
{
    QTest::addColumn<bool>("entered");
    QTest::addColumn<bool>("modeChanges");
    QTest::addColumn<QByteArray>("info");
    QTest::newRow("mode changes while counting") << true << true << QByteArray("\"bleed test aborted, devicemode = 4\"");
    QTest::newRow("never ventilates") << false << false << QByteArray("\"timeout while entering bleed test, devicemode is 0\"");
    QTest::newRow("no next inspiration") << true << false << QByteArray("\"unexpected timeout, state=2\"");
}

void TestServiceProcedures::bleedTestAborts()
{
    QFETCH(bool, entered);
    QFETCH(bool, modeChanges);
    Device device;
    BleedtimeTest test;
    // Zero timeouts make entering and counting time out on the next event-loop pass.
    test.setTimeouts(0ms, 0ms);
    QSignalSpy progress(&test, &BleedtimeTest::progress);
    test.start();
    if (entered) {
        device.io.emitDeviceMode(XE::Ventilating);
        // Three breaths move the test into counting. Without a further inspiration, only the mode
        // change or the counting timeout can end it.
        for (int breath = 0; breath < 3; ++breath) {
            device.io.emitVentilationphase(true);
            device.io.sendBlock(P_DROPTIME, {sensorValueToRaw(300.0f, P_DROPTIME)});
            device.io.emitVentilationphase(false);
        }
    }
    if (modeChanges)
        device.io.emitDeviceMode(XE::ServiceAndTest);
    else
        QTRY_COMPARE(test.state(), BleedtimeTest::State::Idle);
    QCOMPARE(test.state(), BleedtimeTest::State::Idle);
    // Every abort reports progress -1, keeps the result at 0 and sends the same closing command as
    // a finished test.
    QCOMPARE(progress.last().at(0).toInt(), -1);
    QCOMPARE(test.result(), 0);
    QCOMPARE(device.io.commands, (QList<int>{55, 51, 52}));
    QTEST(device.io.messages(Diagnostics::Info).value(0), "info");
    device.io.emitDeviceMode(XE::Ventilating); // idle: no longer listening
    QCOMPARE(test.state(), BleedtimeTest::State::Idle);
}

void TestServiceProcedures::bleedTestDestroyedWhileCounting()
{
    Device device;
    {
        // An unstarted test sends no commands but still releases its sensor when destroyed.
        BleedtimeTest idle;
    }
    QCOMPARE(device.io.released, QList<SensorName>{P_DROPTIME});
    QVERIFY(device.io.commands.isEmpty());
    {
        // Destroyed while counting, the test still sends its closing command.
        BleedtimeTest test;
        test.start();
        device.io.emitDeviceMode(XE::Ventilating);
        device.io.emitVentilationphase(true);
    }
    QCOMPARE(device.io.commands, (QList<int>{55, 51, 52}));
    QCOMPARE(device.io.released, (QList<SensorName>{P_DROPTIME, P_DROPTIME}));
    device.io.commands.clear();
    {
        BleedtimeTest test;
        test.start();
        // stop already sent the closing command, so destruction adds nothing.
        test.stop();
    }
    QCOMPARE(device.io.commands, (QList<int>{55, 51, 52})); // stopped: nothing more at the end
}

void TestServiceProcedures::flowCharacteristicThroughItsPoints()
{
    // Coefficients come lowest order first: y = x^2 gives {0, 0, 1}, and y = x^2 + 2x + 3 (6, 11,
    // 18 at 1, 2, 3) gives {3, 2, 1}.
    QCOMPARE(FlowCharacteristic::polynomialCoefficients({0, 1, 2}, {0, 1, 4}, 2), (std::vector<float>{0, 0, 1}));
    QCOMPARE(FlowCharacteristic::polynomialCoefficients({1, 2, 3}, {6, 11, 18}, 2), (std::vector<float>{3, 2, 1}));

    const std::vector<float> x{4.0f, 11.0f, 37.5f, 90.0f};
    const std::vector<float> y{0.2f, 1.0f, 3.0f, 8.0f};
    // The curve is made of two quadratic segments. The low segment has a zero constant term, so it
    // passes the origin. Both segments together reproduce all four points to within 1e-4.
    const FlowCharacteristic curve(x, y);
    QCOMPARE(curve.lowSegment().at(0), 0.0f); // through the origin exactly
    QCOMPARE(curve.evaluate(0.0f), 0.0f);
    for (size_t i = 0; i < x.size(); ++i)
        QVERIFY2(std::fabs(curve.evaluate(x[i]) - y[i]) < 1e-4f, qPrintable(QString::number(i)));
    // Here and in the text test, the switching point equals the second x value.
    QCOMPARE(curve.switchingPoint(), 11.0f);
    // At the switch point the high segment is used; both segments meet there.
    const auto segment = [](const std::vector<float>& c, float v) { return (c[2] * v + c[1]) * v + c[0]; };
    QCOMPARE(curve.evaluate(11.0f), segment(curve.highSegment(), 11.0f));
    QVERIFY(std::fabs(segment(curve.lowSegment(), 11.0f) - segment(curve.highSegment(), 11.0f)) < 1e-4f);
    QCOMPARE(curve.evaluate(10.99f), segment(curve.lowSegment(), 10.99f));
}

void TestServiceProcedures::flowCharacteristicText()
{
    const FlowCharacteristic curve({1, 2, 3, 4}, {1, 4, 9, 16});
    // The text prints each segment highest power first, the low segment with its "x <" bound and
    // then the high one. For y = x^2 both segments come out as x^2.
    QCOMPARE(curve.toString(), QStringLiteral("Used polynominal is 1.000000e+00 x^2 + 0.000000e+00 x + 0.000000e+00 "
                                              "for x < 2.000000, 1.000000e+00 x^2 + 0.000000e+00 x + 0.000000e+00 else"));
}

QTEST_GUILESS_MAIN(TestServiceProcedures)
#include "tst_serviceprocedures.moc"
