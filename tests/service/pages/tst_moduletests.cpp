/*
 * Qt Test cases for the module test page SPageModuleTests, run against a
 * PagesFixtureOf<ServiceIoManager> that records the commands sent and the streams requested and
 * released. Each test gets a new fixture and page, and the commands sent while the page was being
 * built are cleared. Tests feed the page through the fake io: sensor blocks, command replies and
 * device-mode and ventilation-phase signals. They steer it with key presses, walking its menu with
 * choose(). They then check the sensor table texts, the message and its colour, the forwarded
 * command codes, the saved calibrations and the stream bookkeeping.
 */
#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "service/pages/SPageFlowCal.h"
#include "service/pages/SPageModuleTests.h"
#include "tests/service/ServiceIoManager.h"
#include "tests/service/pages/PagesFixture.h"
#include "ui/kit/MenuItem.h"

#include <QSignalSpy>

#include <algorithm>
#include <cstring>

using Fixture = PagesFixtureOf<ServiceIoManager>;

namespace {

// Table rows, ordered by channel.
enum Row { RowPmc = 3, RowPaw = 4, RowPin = 5, RowPamb = 6, RowDpInt = 7, RowTgas = 8, RowValve = 11, RowFlow = 12 };

// A reply carrying only its command code; every other field keeps its default value, and each test
// sets only the flags it needs.
XE::CommandReply reply(XE::Command command)
{
    XE::CommandReply r;
    r.command = command;
    return r;
}

} // namespace

// The module test page: the sensor table, the setpoints it forwards, and the procedures it starts
// from its menu with their results.
class TestModuleTests : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase() { Resource::release(); }

    void rowFormatting_data();
    void rowFormatting();
    void refreshStartsAfresh();
    void calibrationRows();
    void setpointForwarding_data();
    void setpointForwarding();
    void valveCurrentToggle();
    void stabilityMessages();
    void zeroing();
    void valveCalibrationAndTightness();
    void bleedTestStartedAndStopped();
    void flowCalibrationOpensOnce();
    void titleFollowsTheSubMenu();
    void releasesItsStreams();
    void textLengthTests();

private:
    // Calls the page's updateSensorValues slot by name; each call formats only the samples
    // received since the previous call.
    void refresh() { QVERIFY(QMetaObject::invokeMethod(page, "updateSensorValues")); }
    // Column 1 holds the value text, column 0 the label.
    QString valueAt(int r) const { return page->sensorTable().item(r, 1)->text(); }
    // Moves the open menu's cursor to `path` and presses it (twice for a plain item: the zoom editor
    // magnifies on the first press).
    void choose(const BasicsPath& path, int presses = 2)
    {
        // Key_1 is tried first, then Key_2, each at most 20 times, so a target on either side of
        // the cursor is reached. An unreachable target ends in the QCOMPARE failure instead of an
        // endless loop.
        for (int i = 0; i < 20 && Fixture::currentItem(page->pageMenu()) != path; ++i)
            Fixture::press(Qt::Key_1);
        for (int i = 0; i < 20 && Fixture::currentItem(page->pageMenu()) != path; ++i)
            Fixture::press(Qt::Key_2);
        QCOMPARE(Fixture::currentItem(page->pageMenu()), path);
        for (int i = 0; i < presses; ++i)
            Fixture::press(Qt::Key_W);
    }
    // A single press on the calibration item opens its sub-menu.
    void openCalibration() { choose(PATH::menus_service_sensors_calibration, 1); }

    std::unique_ptr<Fixture> fx;
    SPageModuleTests* page = nullptr;
};

void TestModuleTests::init()
{
    fx = std::make_unique<Fixture>();
    page = new SPageModuleTests(fx->context(), &fx->display, I18nString(PATH::menus_service_spsensor)); // owned by the display
    // Drops the commands sent while the page was being built.
    fx->io.commands.clear();
}

void TestModuleTests::cleanup()
{
    Fixture::finish(fx);
}

// Worked values from the rows: a P_aw mean of 256 reads 2.00 hPa, and the mean of 1 and 2
// truncates to 1, which reads 0.01. For P_mc the bracketed value adds the offset, so (256 + 64)
// reads 2.50, and an offset of 64 alone reads 0.50. A P_in sample of 4000 reads 1000 hPa without
// decimals. A T_gas sample of 2816 reads 22.0 degC.
void TestModuleTests::rowFormatting_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<int>>("samples");
    QTest::addColumn<int>("offset"); // raw, of the channel's offset word
    QTest::addColumn<int>("intflowOffset"); // raw
    QTest::addColumn<QString>("text");
    QTest::newRow("no samples") << int(PAW) << int(RowPaw) << QList<int>{} << 0 << 0 << QStringLiteral("0.00 hPa");
    QTest::newRow("plain reading") << int(PAW) << int(RowPaw) << QList<int>{256, 256} << 0 << 0 << QStringLiteral("2.00 hPa");
    QTest::newRow("truncating mean") << int(PAW) << int(RowPaw) << QList<int>{1, 2} << 0 << 0 << QStringLiteral("0.01 hPa");
    QTest::newRow("with offset") << int(PMC) << int(RowPmc) << QList<int>{128, 384} << 64 << 0 << QStringLiteral("2.00 (2.50) hPa");
    QTest::newRow("offset without samples") << int(PMC) << int(RowPmc) << QList<int>{} << 64 << 0
                                            << QStringLiteral("0.00 (0.50) hPa");
    QTest::newRow("no decimals") << int(PIN) << int(RowPin) << QList<int>{4000} << 0 << 0 << QStringLiteral("1000 hPa");
    QTest::newRow("flow offset") << int(DPINT) << int(RowDpInt) << QList<int>{1024} << 0 << 8192
                                 << QStringLiteral("1.000 (1.500) hPa");
    QTest::newRow("temperature") << int(TGAS) << int(RowTgas) << QList<int>{2816} << 0 << 0 << QStringLiteral("22.0 degC");
}

void TestModuleTests::rowFormatting()
{
    QFETCH(int, channel);
    QFETCH(int, row);
    QFETCH(QList<int>, samples);
    QFETCH(int, offset);
    QFETCH(int, intflowOffset);
    QFETCH(QString, text);
    // Only P_aw, P_mc and P_in have an offset word, at indices 0, 1 and 2 of sensorOffset; other
    // channels get -1 and no offset.
    const int index = channel == PMC ? 1 : channel == PAW ? 0 : channel == PIN ? 2 : -1;
    if (index >= 0)
        fx->io.calibration.sensorOffset[index] = int16_t(offset);
    // A zero offset or an empty sample list sends no block at all.
    if (intflowOffset)
        fx->io.sendBlock(INTFLOW_OFFSET, {intflowOffset});
    if (!samples.isEmpty())
        fx->io.sendBlock(SensorName(channel), samples);
    refresh();
    QCOMPARE(valueAt(row), text);
}

// The table has 13 rows. One single-block packet each for P_aw and P_amb counts: 950 * 16 reads
// 950 hPa and is also stored in the "Pamb" setting. The two-block packet is emitted directly on
// newSensorData, and if it counted, P_aw would not read exactly 2.00.
void TestModuleTests::refreshStartsAfresh()
{
    QCOMPARE(page->sensorTable().item(RowPaw, 0)->text(), QStringLiteral("P_aw"));
    QCOMPARE(page->sensorTable().item(0, 0)->text(), QStringLiteral("V\u0307_int_ATP"));
    QCOMPARE(page->sensorTable().rowCount(), 13);
    fx->io.sendBlock(PAW, {256});
    fx->io.sendBlock(PAMB, {950 * 16});
    // A packet of two blocks never counts.
    SensorDataHdr blocks[2];
    blocks[0].channel = PAW;
    blocks[0].count = 1;
    blocks[0].samples[0] = 128 * 40;
    blocks[1] = blocks[0];
    InputDataHdr packet;
    packet.count = 2;
    packet.blocks = blocks;
    emit fx->io.newSensorData(packet);
    refresh();
    QCOMPARE(valueAt(RowPaw), QStringLiteral("2.00 hPa"));
    QCOMPARE(valueAt(RowPamb), QStringLiteral("950 hPa"));
    QCOMPARE((*fx)["Pamb"].get(), 950);
    // The next refresh counts only what came since; without ambient samples "Pamb" stays.
    refresh();
    QCOMPARE(valueAt(RowPaw), QStringLiteral("0.00 hPa"));
    QCOMPARE((*fx)["Pamb"].get(), 950);
}

// The valve row reads "calibrated" only for the Calibrated state; CalibTimeout shows "NOT
// calibrated" again. The flow row follows flowCalValid.
void TestModuleTests::calibrationRows()
{
    QCOMPARE(page->sensorTable().item(RowValve, 0)->text(), QStringLiteral("prop. valve"));
    QCOMPARE(valueAt(RowValve), QStringLiteral("NOT calibrated"));
    QCOMPARE(page->sensorTable().item(RowFlow, 0)->text(), QStringLiteral("flow measure"));
    QCOMPARE(valueAt(RowFlow), QStringLiteral("NOT calibrated"));
    fx->io.calibration.valveCalState = XE::Calibrated;
    fx->io.calibration.flowCalValid = 1;
    refresh();
    QCOMPARE(valueAt(RowValve), QStringLiteral("calibrated"));
    QCOMPARE(valueAt(RowFlow), QStringLiteral("calibrated"));
    fx->io.calibration.valveCalState = XE::CalibTimeout;
    refresh();
    QCOMPARE(valueAt(RowValve), QStringLiteral("NOT calibrated"));
}

// Each setpoint change sends ServiceIdle and then its own set command. A non-zero differential or
// mixing-chamber pressure also starts a "waiting ... to stabilise" message. The other cases leave
// the message empty, replacing whatever was shown before.
void TestModuleTests::setpointForwarding_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<int>("value");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<QString>("message");
    QTest::newRow("differential pressure") << QByteArray("dPressure") << 500 << QList<int>{XE::ServiceIdle, XE::SetDiffPressure}
                                           << QStringLiteral("waiting for P_d to stabilise ...");
    QTest::newRow("differential pressure off") << QByteArray("dPressure") << 0 << QList<int>{XE::ServiceIdle, XE::SetDiffPressure}
                                               << QString();
    QTest::newRow("mixing chamber") << QByteArray("pmc") << 100 << QList<int>{XE::ServiceIdle, XE::SetMixingChamberPressure}
                                    << QStringLiteral("waiting for P_mc to stabilise ...");
    QTest::newRow("flow") << QByteArray("flowSTP") << 30 << QList<int>{XE::ServiceIdle, XE::SetFlow} << QString();
    QTest::newRow("valve current") << QByteArray("iValve") << 300 << QList<int>{XE::ServiceIdle, XE::SetValveCurrent} << QString();
}

void TestModuleTests::setpointForwarding()
{
    QFETCH(QByteArray, setting);
    QFETCH(int, value);
    QFETCH(QList<int>, commands);
    QFETCH(QString, message);
    const QByteArrayList setpoints = {"dPressure", "pmc", "flowSTP", "iValve"};
    if (value == 0)
        (*fx)[setting.constData()].set(200); // forwarded as well; the 0 below is what counts
    // Sets a stale message first, so that an expected empty message proves it was cleared.
    QVERIFY(QMetaObject::invokeMethod(page, "setMsg", Q_ARG(QString, QStringLiteral("old"))));
    fx->io.commands.clear();
    (*fx)[setting.constData()].set(value);
    QCOMPARE(fx->io.commands, commands);
    QCOMPARE(page->message(), message);
    QCOMPARE(page->messageColour(), QColor(Qt::black));
    // Setting one setpoint resets the other three to 0.
    for (const QByteArray& other : setpoints)
        QCOMPARE((*fx)[other.constData()].get(), other == setting ? value : 0);
    // Other settings are no setpoints.
    fx->io.commands.clear();
    (*fx)["airmix"].set((*fx)["airmix"].get() ? 0 : 1);
    QVERIFY(fx->io.commands.isEmpty());
}

void TestModuleTests::valveCurrentToggle()
{
    // The switch is set through its zoom editor: Key_2 selects "on" (600 in "iValve") and Key_1
    // "off" (0), each sending only SetValveCurrent.
    fx->io.emitDeviceMode(XE::ServiceAndTest); // the controller is in its test mode: no 52 first
    choose(PATH::menus_service_sensors_ivToggle, 1); // the zoom editor opens on the value
    Fixture::press({Qt::Key_2, Qt::Key_W}); // "on", confirmed
    QCOMPARE((*fx)["iValveToggle"].get(), 1);
    QCOMPARE((*fx)["iValve"].get(), 600);
    QCOMPARE(fx->io.commands, QList<int>{XE::SetValveCurrent});
    choose(PATH::menus_service_sensors_ivToggle, 1);
    Fixture::press({Qt::Key_1, Qt::Key_W});
    QCOMPARE((*fx)["iValve"].get(), 0);
    QCOMPARE(fx->io.commands, (QList<int>{XE::SetValveCurrent, XE::SetValveCurrent}));
}

// A reply for its own command with the stable flag set replaces the waiting message with the
// stabilised one.
void TestModuleTests::stabilityMessages()
{
    XE::CommandReply dp = reply(XE::SetDiffPressure);
    dp.diffPressureStable = 1;
    emit fx->io.event_commandReply(dp);
    QCOMPARE(page->message(), QStringLiteral("P_d stabilised"));
    XE::CommandReply pmc = reply(XE::SetMixingChamberPressure);
    pmc.pmcStable = 1;
    emit fx->io.event_commandReply(pmc);
    QCOMPARE(page->message(), QStringLiteral("P_mc stabilised"));
}

void TestModuleTests::zeroing()
{
    // While a zeroing runs, choosing another zeroing leaves the message unchanged. Invoking
    // calibrate directly ends the zeroing. Two P_aw samples of 256 save one calibration with
    // offset 256 at index 0. Calibrating P_in with no samples shows the failure in red.
    openCalibration();
    choose(PATH::menus_service_sensors_calibration_menu_0paw);
    QCOMPARE(page->message(), QStringLiteral("zeroing P_aw ..."));
    QVERIFY(page->pressureUtils().isCalibrating());
    // A second zeroing waits for the first.
    choose(PATH::menus_service_sensors_calibration_menu_0pmc);
    QCOMPARE(page->message(), QStringLiteral("zeroing P_aw ..."));
    fx->io.sendBlock(PAW, {256, 256});
    QVERIFY(QMetaObject::invokeMethod(&page->pressureUtils(), "calibrate"));
    QCOMPARE(page->message(), QStringLiteral("successfully calibrated P_aw"));
    QCOMPARE(page->messageColour(), QColor(Qt::black));
    QCOMPARE(fx->io.savedCalibrations.size(), 1);
    QCOMPARE(fx->io.savedCalibrations.front().sensorOffset[0], int16_t(256));

    choose(PATH::menus_service_sensors_calibration_menu_0pin);
    QCOMPARE(page->message(), QStringLiteral("zeroing P_in ..."));
    QVERIFY(QMetaObject::invokeMethod(&page->pressureUtils(), "calibrate")); // no samples
    QCOMPARE(page->message(), QStringLiteral("failed to calibrate P_in"));
    QCOMPARE(page->messageColour(), QColor(Qt::red));
}

// Starting the valve calibration sends ServiceIdle and then CalibratePropValves. Choosing the
// tightness test while the calibration runs neither sends TestLeakTightness nor starts the test.
void TestModuleTests::valveCalibrationAndTightness()
{
    openCalibration();
    choose(PATH::menus_service_sensors_calibration_menu_valve);
    QCOMPARE(page->message(), QStringLiteral("calibrating prop. valve ..."));
    QCOMPARE(fx->io.commands, (QList<int>{XE::ServiceIdle, XE::CalibratePropValves}));
    // The tightness test waits for the valve calibration.
    choose(PATH::menus_backdummy_item, 1);
    QCOMPARE(page->message(), QString()); // leaving the sub-menu clears it
    choose(PATH::menus_service_sensors_tightness);
    QVERIFY(!fx->io.commands.contains(XE::TestLeakTightness));
    QVERIFY(!page->tightnessTest().isRunning());
    XE::CommandReply done = reply(XE::CalibratePropValves);
    // The failure code is copied into the reply's raw valveCalibration bytes, and the message
    // shows it as "(9)".
    const uint16_t failed = 9;
    std::memcpy(done.valveCalibration, &failed, sizeof failed);
    emit fx->io.event_commandReply(done);
    QCOMPARE(page->message(), QStringLiteral("failed to calibrate prop. valve (9)"));
    QCOMPARE(page->messageColour(), QColor(Qt::red));

    fx->io.commands.clear();
    // After the failed calibration the tightness test does start, with "tightnessPressure" set to
    // 4000. A valid reply with pressureDrop -250 reads -2.50 hPa. A failing status shows its
    // number in red.
    choose(PATH::menus_service_sensors_tightness);
    QCOMPARE(page->message(), QStringLiteral("testing leak tightness ..."));
    QCOMPARE((*fx)["tightnessPressure"].get(), 4000);
    QCOMPARE(fx->io.commands, (QList<int>{XE::ServiceIdle, XE::TestLeakTightness}));
    XE::CommandReply result = reply(XE::TestLeakTightness);
    result.leakTightness.valid = 1;
    result.leakTightness.pressureDrop = -250;
    result.leakTightness.status = XE::QuiloCVX_TestLeakTightness_bus_external::Passed;
    emit fx->io.event_commandReply(result);
    QCOMPARE(page->message(), QStringLiteral("pressure drop: -2.50 hPa"));
    QCOMPARE(page->messageColour(), QColor(Qt::black));

    choose(PATH::menus_service_sensors_tightness);
    result.leakTightness.status = XE::QuiloCVX_TestLeakTightness_bus_external::PressureTooLow;
    emit fx->io.event_commandReply(result);
    QCOMPARE(page->message(), QStringLiteral("tighness test failed (4)"));
    QCOMPARE(page->messageColour(), QColor(Qt::red));
}

// Starting the bleed test from the test mode sends Idle first and StartVentilation last. Each
// breath is an inspiration-to-expiration phase pair with one P_DROPTIME sample, and the progress
// count follows the breaths. After the eighth breath the page shows the maximum and sends
// ServiceIdle.
void TestModuleTests::bleedTestStartedAndStopped()
{
    fx->io.emitDeviceMode(XE::ServiceAndTest);
    choose(PATH::menus_service_sensors_bleedtest);
    QCOMPARE(fx->io.commands.front(), int(XE::Idle));
    QCOMPARE(fx->io.commands.back(), int(XE::StartVentilation));
    QCOMPARE(page->message(), QStringLiteral("bleed test in progress 0/8 ..."));
    fx->io.emitDeviceMode(XE::Ventilating);
    for (int breath = 1; breath <= 8; ++breath) {
        fx->io.emitVentilationphase(true);
        fx->io.sendBlock(P_DROPTIME, {100 + breath});
        fx->io.emitVentilationphase(false);
        if (breath < 8)
            QCOMPARE(page->message(), QStringLiteral("bleed test in progress %1/8 ...").arg(breath));
    }
    QCOMPARE(page->message(), QStringLiteral("max bleed time: 107 ms"));
    QCOMPARE(fx->io.commands.back(), int(XE::ServiceIdle));

    // Started again, and stopped from the page while it ventilates.
    fx->io.emitDeviceMode(XE::ServiceAndTest);
    choose(PATH::menus_service_sensors_bleedtest);
    fx->io.emitDeviceMode(XE::Ventilating);
    // Choosing the test again while it counts stops it: ServiceIdle only, state Idle, message
    // cleared.
    QCOMPARE(page->bleedTest().state(), BleedtimeTest::State::Counting);
    fx->io.commands.clear();
    choose(PATH::menus_service_sensors_bleedtest);
    QCOMPARE(page->bleedTest().state(), BleedtimeTest::State::Idle);
    QCOMPARE(fx->io.commands, QList<int>{XE::ServiceIdle});
    QCOMPARE(page->message(), QString());

    // Leaving the ventilation fails the test.
    fx->io.emitDeviceMode(XE::ServiceAndTest);
    choose(PATH::menus_service_sensors_bleedtest);
    fx->io.emitDeviceMode(XE::Ventilating);
    // Leaving the ventilation mid-test shows the failure in red.
    fx->io.emitDeviceMode(XE::Standby);
    QCOMPARE(page->message(), QStringLiteral("bleed test failed"));
    QCOMPARE(page->messageColour(), QColor(Qt::red));
}

// The flow calibration opens as an SPageFlowCal on the display and takes the focus, so keys reach
// its soft keys instead of the module menu. Only one instance exists while it runs. The first
// Key_E cancels (step -1); the second closes it, after which it is deleted, the page forgets it
// and the focus returns to the page. Choosing the item again opens a new one.
void TestModuleTests::flowCalibrationOpensOnce()
{
    openCalibration();
    choose(PATH::menus_service_sensors_calibration_menu_flow);
    SPageFlowCal* const flowCal = page->flowCalibration();
    QVERIFY(flowCal);
    QVERIFY(flowCal->isVisible());
    QCOMPARE(QApplication::focusWidget(), &flowCal->softKeys());
    // The keys go to the calibration page now, not to the module page's menu.
    Fixture::press({Qt::Key_1, Qt::Key_W}); // "start"
    QCOMPARE(flowCal->currentStep(), 0);
    QCOMPARE(page->flowCalibration(), flowCal);
    QCOMPARE(fx->display.findChildren<SPageFlowCal*>().size(), 1);
    Fixture::press(Qt::Key_E); // cancel
    QCOMPARE(flowCal->currentStep(), -1);
    Fixture::press(Qt::Key_E); // back: the page goes after its own signal
    QVERIFY(!page->flowCalibration());
    QCOMPARE(fx->display.findChildren<SPageFlowCal*>().size(), 0);
    QCOMPARE(QApplication::focusWidget(), page);
    choose(PATH::menus_service_sensors_calibration_menu_flow);
    QVERIFY(page->flowCalibration());
}

// The title follows the open menu level, and entering the sub-menu clears the stale message. The
// back item on the top level emits close.
void TestModuleTests::titleFollowsTheSubMenu()
{
    QCOMPARE(page->titleText(), QStringLiteral("1 Module tests"));
    QVERIFY(QMetaObject::invokeMethod(page, "setMsg", Q_ARG(QString, QStringLiteral("old"))));
    openCalibration();
    QCOMPARE(page->titleText(), QStringLiteral("Calibration"));
    QCOMPARE(page->message(), QString());
    choose(PATH::menus_backdummy_item, 1);
    QCOMPARE(page->titleText(), QStringLiteral("1 Module tests"));

    QSignalSpy closed(page, &SPageModuleTests::close);
    choose(PATH::menus_backdummy_item, 1);
    QCOMPARE(closed.size(), 1);
}

void TestModuleTests::releasesItsStreams()
{
    // Each listed channel must have been requested when the page was built.
    QList<SensorName> requested = fx->io.requested;
    for (const SensorName channel : {FLOWATP, FLOWSTP, FLOWBTPS, PMC, PAW, PIN, PAMB, DPINT, TGAS, T_DEVICE, P_DROPTIME,
                                     INTFLOW_OFFSET})
        QVERIFY(requested.contains(channel));
    QVERIFY(fx->io.released.isEmpty());
    // Nulled so the member no longer points at the deleted page.
    delete page;
    page = nullptr;
    QList<SensorName> released = fx->io.released;
    // Sorting both lists makes the check order-free, while each stream must still be released as
    // many times as it was requested.
    std::sort(requested.begin(), requested.end());
    std::sort(released.begin(), released.end());
    QCOMPARE(released, requested);
}

void TestModuleTests::textLengthTests()
{
    QStringList texts;
    // Texts are joined with "|"; each expected text is a single-part test.
    for (const TLT::Test& test : page->getTextLengthTests())
        texts.append(test.joinedText(QStringLiteral("|")));
    for (const char* text : {"1 Module tests", "Calibration", "zero P_aw", "Flow cal.", "Tightness", "P_amb", "bleed time"})
        QVERIFY2(texts.contains(QLatin1String(text)), text);
}

QTEST_MAIN(TestModuleTests)
#include "tst_moduletests.moc"
