/*
 * Drives the flow calibration service page through a fixture that plays back sensor blocks and
 * controller replies and presses keys, then checks the settings, the stored calibration record,
 * the diagnostics and the sensor streams. init builds and starts a fresh page for each test;
 * ambient() must feed pressure and temperature before measuring, and every measuring step needs
 * stable() before its right-key press (Key_W) is accepted. Key_E is cancel while measuring and
 * back afterwards. After four groups the page calculates, saves one record and releases its
 * streams.
 */
#include "core/diagnostics/Diagnostics.h"
#include "service/procedures/FlowCharacteristic.h"
#include "service/pages/SPageFlowCal.h"
#include "tests/service/ServiceIoManager.h"
#include "tests/service/pages/PagesFixture.h"

#include <QSignalSpy>

#include <cmath>

using Fixture = PagesFixtureOf<ServiceIoManager>;

namespace {

// The flows the reference meter reads, in the order the page asks for them (highest group first).
const QList<int> expectedFlows = {7800, 4400, 2200, 700}; // 1/100 l/min
// Flows whose characteristic reaches exactly 63 hPa at 29568/128 l/min.
const QList<int> steepFlows = {7550, 4000, 1100, 400};
// 29568 / 128 = 231.0 l/min, the node the nodeRange warnings name.
constexpr int steepNodeFlow = 29568;

} // namespace

// The flow calibration page: its four measurements, the calculation at reference conditions, the
// stored record and the ways out.
class TestFlowCal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { Fixture::finish(fx); }
    void cleanupTestCase() { Resource::release(); }

    void walkThroughFourGroups();
    void nodeRange_data();
    void nodeRange();
    void withoutAmbientValues();
    void cancelSetsTheDifferentialPressureBack();
    void streamsReleasedOnce_data();
    void streamsReleasedOnce();
    void textLengthTests();

private:
    // Marks the differential pressure as stable, the one reply that enables the right key in a
    // measuring step.
    void stable()
    {
        XE::CommandReply reply;
        reply.command = XE::SetDiffPressure;
        reply.diffPressureStable = 1;
        emit fx->io.event_commandReply(reply);
    }
    // Pressure goes in 1/16 hPa and temperature in 1/128 degC, so 1013 hPa becomes 16208 and 21
    // degC becomes 2688.
    void ambient(float hPa, float degC)
    {
        fx->io.sendBlock(PAMB, {}); // an empty block is no measurement
        fx->io.sendBlock(TGAS, {});
        fx->io.sendBlock(PAMB, {int(hPa * 16)});
        fx->io.sendBlock(TGAS, {int(degC * 128)});
        fx->io.sendBlock(PAMB, {900 * 16}); // only the first block counts
    }
    // Starts and measures the four groups with the reference flows given.
    void measure(const QList<int>& flows)
    {
        // The first press only starts; each further press accepts one group, so four flows lead
        // straight into the calculation.
        QVERIFY(Fixture::press(Qt::Key_W)); // start
        for (const int flow : flows) {
            stable();
            (*fx)["flowCal"].set(flow);
            QVERIFY(Fixture::press(Qt::Key_W));
        }
    }

    // Rebuilt in init for every test, so no calibration, command or entry list carries over
    // between tests.
    std::unique_ptr<Fixture> fx;
    SPageFlowCal* page = nullptr;
};

void TestFlowCal::init()
{
    fx = std::make_unique<Fixture>();
    (*fx)["airmix"].set(1);
    page = new SPageFlowCal(fx->context(), &fx->display); // owned by the display
    page->start();
}

void TestFlowCal::walkThroughFourGroups()
{
    QSignalSpy closed(page, &SPageFlowCal::close);
    // Starting the page requests both ambient streams; they are released in reverse order.
    QCOMPARE(fx->io.requested, (QList<SensorName>{PAMB, TGAS}));
    QCOMPARE(page->softKeys().buttonText(Dialog::Right).key(), PATH::strings_dialog_start);
    QCOMPARE(QApplication::focusWidget(), &page->softKeys());
    ambient(1013.0f, 21.0f);

    QVERIFY(Fixture::press(Qt::Key_W));
    QCOMPARE(page->currentStep(), 0);
    QCOMPARE(page->message(), QStringLiteral("\nflow 1: "));
    // The start press goes idle, then sets the first group's pressure: 800 with a flow range of
    // 6600 to 10000 and 7800 preset.
    QCOMPARE(fx->io.commands, (QList<int>{XE::ServiceIdle, XE::SetDiffPressure}));
    QCOMPARE((*fx)["dPressure"].get(), 800);
    QCOMPARE((*fx)["airmix"].get(), 0);
    Setting& flow = (*fx)["flowCal"];
    QCOMPARE(flow.getDomain().getMin(), 6600);
    QCOMPARE(flow.getDomain().getMax(), 10000);
    QCOMPARE(flow.get(), 7800);
    QCOMPARE(page->softKeys().buttonText(Dialog::Middle).key(), PATH::strings_dialog_cancel);
    // Until the controller reports the pressure stable, neither the key nor the encoder acts.
    QVERIFY(!page->softKeys().isButtonEnabled(Dialog::Right));
    QVERIFY(Fixture::press(Qt::Key_W));
    QVERIFY(Fixture::press(Qt::Key_6));
    QCOMPARE(page->currentStep(), 0);
    QCOMPARE(flow.get(), 7800);

    stable();
    QVERIFY(page->softKeys().isButtonEnabled(Dialog::Right));
    // The left encoder edits the flow through the zoom editor: a turn, then its press.
    Fixture::press({Qt::Key_6, Qt::Key_6, Qt::Key_T});
    // One turn of the encoder raises the flow, so any value above the preset shows the editor took
    // it.
    QVERIFY(flow.get() > 7800);
    flow.set(expectedFlows[0]);
    QVERIFY(Fixture::press(Qt::Key_W));
    QCOMPARE(page->currentStep(), 1);
    // The second group drops to 300 with its own range and preset, so each group has its own
    // limits.
    QCOMPARE((*fx)["dPressure"].get(), 300);
    QCOMPARE(flow.getDomain().getMin(), 3400);
    QCOMPARE(flow.getDomain().getMax(), 6500);
    QCOMPARE(flow.get(), 4400);
    for (int i = 1; i < 4; ++i) {
        stable();
        flow.set(expectedFlows[i]);
        QVERIFY(Fixture::press(Qt::Key_W));
    }
    QCOMPARE(page->currentStep(), -1);
    QCOMPARE(page->message(), QStringLiteral("\nflow 1: 78.00 l/min\nflow 2: 44.00 l/min\nflow 3: 22.00 l/min"
                                             "\nflow 4: 7.00 l/min\ncalibration successful"));
    QCOMPARE(fx->io.savedCalibrations.size(), 1);
    const CalibrationData& saved = fx->io.savedCalibrations.front();
    QCOMPARE(saved.flowCalValid, int16_t(1));
    QCOMPARE(uint16_t(saved.temperature), uint16_t(37651)); // 294.15 K in 1/128 K
    QCOMPARE(saved.ambientPressure, int16_t(1013 * 32));
    QCOMPARE(saved.valveCalState, int16_t(0));
    // At 1013 hPa and 21 degC the node flows are the entered ones.
    const FlowCharacteristic expected({7.0f, 22.0f, 44.0f, 78.0f}, {0.2f, 1.0f, 3.0f, 8.0f});
    for (int j = 0; j < CalibrationData::flowNodes; ++j)
        QCOMPARE(saved.flowCalDp[j], int16_t(expected.evaluate(saved.flowCalFlow[j] / 128.0f) * 512 + 0.5f));
    QCOMPARE(fx->io.entryKinds(), QByteArrayList{"event\tcalibration\tFLOWATP\t"});
    // Once the calculation ends, the differential pressure is set back to 0 and both streams are
    // released.
    QCOMPARE((*fx)["dPressure"].get(), 0);
    QCOMPARE(fx->io.released, (QList<SensorName>{TGAS, PAMB}));

    // After the calculation only "back" remains.
    QVERIFY(page->softKeys().buttonText(Dialog::Right).qstring().isEmpty());
    // With the right key blank, a press neither recalculates nor saves a second record.
    QVERIFY(Fixture::press(Qt::Key_W));
    QCOMPARE(fx->io.savedCalibrations.size(), 1);
    QVERIFY(Fixture::press(Qt::Key_E));
    QCOMPARE(closed.size(), 1);
}

void TestFlowCal::nodeRange_data()
{
    QTest::addColumn<int>("nodeFlow");
    QTest::addColumn<bool>("valid");
    QTest::newRow("63 hPa is out of range") << steepNodeFlow << false;
    QTest::newRow("just below 63 hPa") << steepNodeFlow - 1 << true;
}

void TestFlowCal::nodeRange()
{
    QFETCH(int, nodeFlow);
    QFETCH(bool, valid);
    const int last = CalibrationData::flowNodes - 1;
    // Presets the last node of the stored calibration the page starts from. With steepFlows, 231.0
    // l/min reaches exactly 63 hPa, so only the lower flow passes.
    fx->io.calibration.flowCalFlow[last] = int16_t(nodeFlow);
    fx->io.calibration.flowCalDp[last] = 77;
    ambient(1013.0f, 21.0f);
    measure(steepFlows);
    // A record is saved even when it fails; only its valid flag tells the two cases apart.
    QCOMPARE(fx->io.savedCalibrations.size(), 1);
    const CalibrationData& saved = fx->io.savedCalibrations.front();
    QCOMPARE(saved.flowCalValid, int16_t(valid ? 1 : 0));
    QVERIFY(saved.flowCalDp[last - 1] > 0);
    QCOMPARE(page->message().endsWith(valid ? QStringLiteral("\ncalibration successful")
                                            : QStringLiteral("\ncalibration failed (values out of range)")),
             true);
    const QByteArray warnings = fx->io.messages(Diagnostics::Warning).join('\n');
    // The warning lists temperature, pressure and the measured flows in ascending l/min.
    QCOMPARE(warnings.contains("values out of range: 21.000000 1013.000000  4.00 11.00 40.00 75.50"), !valid);
    QCOMPARE(warnings.contains("node 13 = 231.0, 63.000000"), !valid);
    QCOMPARE(fx->io.entryKinds(), QByteArrayList{"event\tcalibration\tFLOWATP\t"});
}

void TestFlowCal::withoutAmbientValues()
{
    // Marks the stored calibration valid with a known node value, to show that a failed
    // calculation clears the flag but keeps the old nodes.
    fx->io.calibration.flowCalValid = 1;
    fx->io.calibration.flowCalDp[3] = 1234;
    // No temperature block and only an empty pressure block, so neither ambient value is measured.
    fx->io.sendBlock(PAMB, {}); // empty blocks only
    measure(expectedFlows);
    QVERIFY(page->message().endsWith(
        QStringLiteral("\ninternal error:\nfailed to get temperature\nand ambient pressure")));
    QCOMPARE(fx->io.savedCalibrations.size(), 1);
    QCOMPARE(fx->io.savedCalibrations.front().flowCalValid, int16_t(0));
    QCOMPARE(fx->io.savedCalibrations.front().flowCalDp[3], int16_t(1234));
}

void TestFlowCal::cancelSetsTheDifferentialPressureBack()
{
    QSignalSpy closed(page, &SPageFlowCal::close);
    ambient(1013.0f, 21.0f);
    QVERIFY(Fixture::press(Qt::Key_W));
    stable();
    (*fx)["flowCal"].set(8000);
    QVERIFY(Fixture::press(Qt::Key_W));
    QCOMPARE((*fx)["dPressure"].get(), 300);
    // Cleared so that only the commands sent by cancel are compared.
    fx->io.commands.clear();
    QVERIFY(Fixture::press(Qt::Key_E)); // cancel
    QCOMPARE(page->message(), QStringLiteral("calibration aborted"));
    QCOMPARE((*fx)["dPressure"].get(), 0);
    // Cancel sends the same idle and pressure pair as start, with the pressure back at 0; nothing
    // is saved or logged, and the page stays open until back.
    QCOMPARE(fx->io.commands, (QList<int>{XE::ServiceIdle, XE::SetDiffPressure}));
    QVERIFY(fx->io.savedCalibrations.isEmpty());
    QVERIFY(fx->io.entries.isEmpty());
    QCOMPARE(closed.size(), 0);
    QVERIFY(Fixture::press(Qt::Key_E)); // back
    QCOMPARE(closed.size(), 1);
}

void TestFlowCal::streamsReleasedOnce_data()
{
    // 5 presses are the start plus all four groups, which includes the calculation and its stream
    // release.
    QTest::addColumn<int>("steps"); // right-key presses before the page goes
    QTest::newRow("closed at once") << 0;
    QTest::newRow("while measuring") << 2;
    QTest::newRow("after the calculation") << 5;
}

void TestFlowCal::streamsReleasedOnce()
{
    QFETCH(int, steps);
    ambient(1013.0f, 21.0f);
    for (int i = 0; i < steps; ++i) {
        stable();
        QVERIFY(Fixture::press(Qt::Key_W));
    }
    // Deleting the page must release each stream once, whether or not the calculation already did.
    delete page;
    page = nullptr;
    QCOMPARE(fx->io.released, (QList<SensorName>{TGAS, PAMB}));
    QCOMPARE((*fx)["dPressure"].get(), 0);
}

void TestFlowCal::textLengthTests()
{
    QStringList texts;
    // Each test's texts are joined with "|" so that multi-part texts can be matched as one string.
    for (const TLT::Test& test : page->getTextLengthTests())
        texts.append(test.joinedText(QStringLiteral("|")));
    QVERIFY(texts.contains(QStringLiteral("Flowcalibration (O\u2082,STP)")));
}

QTEST_MAIN(TestFlowCal)
#include "tst_flowcal.moc"
