/*
 * Drives the service-test runner through Bench, which resets and restarts it, marks the sensors
 * valid and feeds it fixed measurements. Each test then checks the valve request the runner writes
 * back. A test is selected by passing its number once, and Bench::run passes 0 on every later
 * step, which the tests expect to keep the active test running. The last test goes through the
 * whole VentModel and checks that commands 52, 2 and 55 change the device mode and the valve
 * command.
 */
#include "sim/model/ServiceTests.h"
#include "sim/model/VentModel.h"
#include "tests/sim/model/ModelTrace.h"

#include <QtTest>

using namespace corvex::model;
using corvex::model::test::ModelTrace;
using corvex::model::test::TraceSample;

namespace {

// A service-test runner fed with fixed measurements.
struct Bench {
    ServiceTests tests;
    PlantMeasurements meas;
    // Passed to every run. The pressure-step test expects its command to ramp up from it.
    int16_t offset = 100;
    ValveRequest req;

    Bench()
    {
        tests.reset();
        tests.restart();
        // Only the sensor flag is set here. The other measurements keep their defaults unless a
        // test writes them.
        meas.sensorsValid = 1;
    }
    void run(uint8_t number, uint16_t arg, int steps = 1)
    {
        tests.run(number, arg, meas, offset, req);
        // Later steps pass number 0 and so do not select a test again.
        for (int i = 1; i < steps; ++i)
            tests.run(0, arg, meas, offset, req);
    }
};

} // namespace

class TestServiceTests : public QObject
{
    Q_OBJECT

private slots:
    void idleRequest();
    void directValve_data();
    void directValve();
    void valvePattern_data();
    void valvePattern();
    void pressureStepUnreachable();
    void pressureStepOverPressure();
    void flowRegulationStartsAndStops();
    void pressureRegulationOpensBelowSetpoint();
    void unknownNumberReturnsToIdle();
    void serviceModeThroughCommands();
};

void TestServiceTests::idleRequest()
{
    Bench b;
    b.run(0, 0);
    // On a fresh runner, number 0 gives a direct request with both commands 0 and the no-mix
    // factor.
    QCOMPARE(int(b.req.on), 1);
    QCOMPARE(int(b.req.direct), 1);
    QCOMPARE(int(b.req.directNoMix), 0);
    QCOMPARE(int(b.req.directMix), 0);
    QCOMPARE(b.req.factor, kFactorNoMix);
}

void TestServiceTests::directValve_data()
{
    QTest::addColumn<int>("arg");
    // The command is 3.2 times the argument, and an argument above 6000 gives the command for
    // 6000: 6000 * 3.2 = 19200.
    QTest::addColumn<int>("command");
    QTest::newRow("0 closes") << 0 << 0;
    QTest::newRow("100") << 100 << 320;
    QTest::newRow("6000 is the most") << 9000 << 19200;
}

void TestServiceTests::directValve()
{
    QFETCH(int, arg);
    Bench b;
    b.run(2, uint16_t(arg));
    QCOMPARE(int(b.tests.activeTest()), 2);
    QCOMPARE(int(b.req.on), 1);
    QCOMPARE(int(b.req.direct), 1);
    QTEST(int(b.req.directNoMix), "command");
    QCOMPARE(int(b.req.directMix), 0);
}

void TestServiceTests::valvePattern_data()
{
    QTest::addColumn<int>("arg");
    QTest::addColumn<int>("on");
    QTest::addColumn<int>("command");
    // Each argument selects a pattern: 1 off and closed, 2 off and open, 3 on and closed, 4 and 8
    // on and open. Above 8 the test ends with everything off and done set.
    QTest::newRow("1") << 1 << 0 << 0;
    QTest::newRow("2") << 2 << 0 << 19200;
    QTest::newRow("3") << 3 << 1 << 0;
    QTest::newRow("4 opens") << 4 << 1 << 19200;
    QTest::newRow("8 opens") << 8 << 1 << 19200;
    QTest::newRow("9 ends") << 9 << 0 << 0;
}

void TestServiceTests::valvePattern()
{
    QFETCH(int, arg);
    Bench b;
    b.run(9, uint16_t(arg));
    QTEST(int(b.req.on), "on");
    QTEST(int(b.req.directNoMix), "command");
    QCOMPARE(int(b.tests.done()), arg > 8 ? 1 : 0);
}

void TestServiceTests::pressureStepUnreachable()
{
    Bench b;
    b.meas.pChHalf = 0; // the chamber never rises
    // After 2000 steps with no chamber pressure, the test ends with result code 4 and the valve
    // closed.
    b.run(6, 1000, 2000);
    QCOMPARE(int(b.tests.done()), 1);
    QCOMPARE(int(b.tests.resultCode()), 4);
    QCOMPARE(int(b.req.directNoMix), 0);
}

void TestServiceTests::pressureStepOverPressure()
{
    Bench b;
    b.run(6, 1000, 10);
    QVERIFY(b.req.directNoMix > 100 * 32); // ramping from the offset
    // A chamber pressure of 12801 during the ramp ends the test with result code 3.
    b.meas.pChHalf = 12801;
    b.run(0, 1000);
    QCOMPARE(int(b.tests.resultCode()), 3);
}

void TestServiceTests::flowRegulationStartsAndStops()
{
    Bench b;
    b.run(5, 100, 200);
    QVERIFY(b.req.directNoMix > 0);
    QCOMPARE(int(b.req.on), 1);
    b.run(0, 0);
    QCOMPARE(int(b.req.on), 0);
    QCOMPARE(int(b.req.directNoMix), 0);
    // A new argument restarts only after 500 steps.
    b.run(0, 100, 400);
    QCOMPARE(int(b.req.directNoMix), 0);
    b.run(0, 100, 200);
    QVERIFY(b.req.directNoMix > 0);
}

void TestServiceTests::pressureRegulationOpensBelowSetpoint()
{
    Bench b;
    b.meas.pChHalf = 0;
    b.run(7, 1000, 50);
    const int open = b.req.directNoMix;
    QVERIFY(open > 0);
    b.meas.pChHalf = 5000; // far above the setpoint of 1280
    b.run(0, 1000, 400);
    QVERIFY(b.req.directNoMix < open);
}

void TestServiceTests::unknownNumberReturnsToIdle()
{
    Bench b;
    b.run(2, 100);
    QCOMPARE(int(b.tests.activeTest()), 2);
    // Here number 3 sends the runner back to idle and closes the valve.
    b.run(3, 100);
    QCOMPARE(int(b.tests.activeTest()), 0);
    QCOMPARE(int(b.req.directNoMix), 0);
}

void TestServiceTests::serviceModeThroughCommands()
{
    // Command 52 puts the controller into service; command 2 then runs test 2 with the level 100.
    VentModel m;
    // The command is 0 at initialisation. Standby is awaited for up to 5000 runs before command 52
    // is sent.
    m.inputs().command = 0;
    m.initialize();
    ModelTrace t(m);
    QVERIFY(t.runUntil([](const VentModelProbe& p, const TraceSample&) { return p.deviceMode == DeviceMode::Standby; }, 5000));
    m.inputs().command = 52;
    QVERIFY(t.runUntil([](const VentModelProbe& p, const TraceSample&) { return p.deviceMode == DeviceMode::ServiceAndTest; }, 100));
    // The command returns to 0 between the service command and test command 2.
    m.inputs().command = 0;
    t.run(50, false);
    m.inputs().command = 2;
    t.run(100, false);
    QCOMPARE(int(m.probe().valveCommand), 320); // 3.2 x 100
    m.inputs().command = 55;
    QVERIFY(t.runUntil([](const VentModelProbe& p, const TraceSample&) { return p.deviceMode == DeviceMode::Calibration; }, 100));
}

QTEST_APPLESS_MAIN(TestServiceTests)
#include "tst_servicetests.moc"
