/*
 * Checks the lung plant on its own through PlantRig, which on each base step calls stepFlows, then
 * sample on every 50th step, then stepIntegrators. The tests hold the valve closed, fix the lung
 * flow through the override, or open the valve. They then compare the airway, chamber and lung
 * pressures and the measurements with hand-worked values. lungIncrement is checked directly
 * against its rounded per-step value, and again as the lung pressure it builds up over many steps.
 */
#include "sim/model/LungPlant.h"
#include "sim/model/VentModel.h"

#include <QtTest>

using namespace corvex::model;

// The plant stepped on its own: every 50th base step is a 2 ms step.
struct PlantRig {
    LungPlant plant;
    // Counts base steps across calls to run, so the 2 ms cadence carries on from the previous run
    // instead of restarting with each call.
    int steps = 0;
    void run(int n, uint16_t uValve, int16_t r, int16_t c)
    {
        for (int i = 0; i < n; ++i, ++steps) {
            // Steps 0, 50, 100 and so on are 2 ms steps, so the first base step of a fresh rig is
            // one of them.
            const bool twoMs = steps % 50 == 0;
            plant.stepFlows(r);
            if (twoMs)
                plant.sample(0, 2);
            plant.stepIntegrators(uValve, c, twoMs);
        }
    }
};

class TestLungPlant : public QObject
{
    Q_OBJECT

private slots:
    void closedValveStaysAtZero();
    void lungIntegratesFlow_data();
    void lungIntegratesFlow();
    void resistiveDrop_data();
    void resistiveDrop();
    void ceilingAndZeroCompliance();
    void openValveFillsLung();
};

void TestLungPlant::closedValveStaysAtZero()
{
    PlantRig rig;
    rig.plant.reset();
    // 25000 base steps are 500 two-millisecond samples.
    rig.run(25000, 6079, 5, 50); // below 6080 the valve characteristic is 0
    QCOMPARE(int(rig.plant.airwayPressure()), 0);
    QCOMPARE(int(rig.plant.chamberPressure()), 0);
    QCOMPARE(int(rig.plant.measurements().qMeas), 0);
}

void TestLungPlant::lungIntegratesFlow_data()
{
    QTest::addColumn<int>("qLung");
    QTest::addColumn<int>("compliance");
    QTest::addColumn<int>("perStep");
    // Q / (C + 0.9 of the hose) times 40.96 per base step, rounded once: no flow is lost to a
    // whole-number quotient.
    QTest::newRow("1 l/s into 50 ml/hPa") << 1024 << 50 << 824;     // 824.03
    QTest::newRow("1 l/s into 100 ml/hPa") << 1024 << 100 << 416;   // 415.69
    QTest::newRow("0.5 l/s into 30 ml/hPa") << 512 << 30 << 679;    // 678.69
    QTest::newRow("a trickle below C/1024 l/s") << 30 << 100 << 12; // 12.18
    QTest::newRow("a trickle out") << -30 << 100 << -12;
    QTest::newRow("1 l/s out of 20 ml/hPa") << -1024 << 20 << -2007; // -2006.84
    QTest::newRow("1 l/s into 1 ml/hPa") << 1024 << 1 << 22075;     // 22075.28
    QTest::newRow("30 l/s into 100 ml/hPa") << 30720 << 100 << 12471; // 12470.68
}

void TestLungPlant::lungIntegratesFlow()
{
    QFETCH(int, qLung);
    QFETCH(int, compliance);
    QFETCH(int, perStep);
    PlantRig rig;
    rig.plant.reset();
    // The increment is checked on its own before it is integrated below.
    QCOMPARE(LungPlant::lungIncrement(int16_t(qLung), int16_t(compliance)), perStep);
    // The lung state is not exposed in its 12 fraction bits; its pressure is. An outflow starts
    // from a filled lung.
    if (qLung < 0) {
        rig.plant.setLungFlowOverride(true, 1024);
        // The lung is filled at 1 l/s for 25000 steps, using the same compliance as the outflow.
        rig.run(25000, 0, 5, int16_t(compliance));
    }
    const int before = rig.plant.lungPressure();
    rig.plant.setLungFlowOverride(true, int16_t(qLung));
    const int steps = 1000;
    rig.run(steps, 0, 5, int16_t(compliance));
    // The state has 12 fraction bits, so 1000 steps of 824 (1 l/s into 50 ml/hPa) add 824000 /
    // 4096 = 201 to the pressure. The bound of 1 allows for the fraction already held.
    const int expected = before + (perStep * steps) / 4096;
    QVERIFY2(qAbs(rig.plant.lungPressure() - expected) <= 1, qPrintable(QString::number(rig.plant.lungPressure())));
}

void TestLungPlant::resistiveDrop_data()
{
    QTest::addColumn<int>("resistance");
    QTest::newRow("R 1") << 1;
    QTest::newRow("R 5") << 5;
    QTest::newRow("R 50") << 50;
}

void TestLungPlant::resistiveDrop()
{
    QFETCH(int, resistance);
    PlantRig rig;
    rig.plant.reset();
    rig.plant.setLungFlowOverride(true, 1024);
    rig.run(500, 0, int16_t(resistance), 50);
    // With a fixed lung flow of 1024, the airway is expected above the lung by exactly 256 times
    // R, for example 1280 at R 5.
    QCOMPARE(rig.plant.airwayPressure() - rig.plant.lungPressure(), 256 * resistance);
}

void TestLungPlant::ceilingAndZeroCompliance()
{
    PlantRig rig;
    rig.plant.reset();
    rig.plant.setLungFlowOverride(true, 2048);
    rig.run(25 * 1000, 0, 1, 0); // compliance 0 saturates the flow term instead of trapping
    QCOMPARE(int(rig.plant.lungPressure()), 30720); // 120 hPa ceiling
    // Reversing the override at the same size drains the lung to 0 and no lower.
    rig.plant.setLungFlowOverride(true, -2048);
    rig.run(25 * 1000, 0, 1, 0);
    QCOMPARE(int(rig.plant.lungPressure()), 0);
}

void TestLungPlant::openValveFillsLung()
{
    PlantRig rig;
    rig.plant.reset();
    // 25 * 300 = 7500 base steps, or 150 samples, with a command well above the 6080 that keeps
    // the valve closed.
    rig.run(25 * 300, 12000, 5, 50);
    QVERIFY(rig.plant.lungFlow() > 0);
    QVERIFY(rig.plant.lungPressure() > 0);
    QVERIFY(rig.plant.airwayPressure() > rig.plant.lungPressure());
    QVERIFY(rig.plant.measurements().qMeas > 0);
    // After this run the control pressure is expected to equal pAwHalf.
    QCOMPARE(int(rig.plant.measurements().pCtl), int(rig.plant.measurements().pAwHalf));
}

QTEST_APPLESS_MAIN(TestLungPlant)
#include "tst_lungplant.moc"
