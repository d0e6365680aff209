/*
 * Exercises ValveDrive's mapping of a demand onto a valve command. It also covers the gating of
 * that command by request, mode and the third argument of runCommand, the table chosen by the
 * factor given to run10ms, and the readback and plausibility stages. Each stateful case starts
 * from reset() and calls the stages in the order runCommand, runReadback, runPlausibility.
 */
#include "sim/model/ValveDrive.h"

#include <QtTest>

using namespace corvex::model;

class TestValveDrive : public QObject
{
    Q_OBJECT

private slots:
    void demandMapping_data();
    void demandMapping();
    void commandFromRequest();
    void mixFactorSwitchesTable();
    void readback();
    void plausibilityFollowsCommand();
};

void TestValveDrive::demandMapping_data()
{
    QTest::addColumn<int>("demand");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("command");
    // Demand 0 lies between -1753 (-4160) and 541 (0): -4160 + 4160 * 1753 / 2294, rounded down.
    QTest::newRow("0 at offset 130") << 0 << 130 << -982 + 8320;
    QTest::newRow("0 at offset 60") << 0 << 60 << -982 + 6080;
    QTest::newRow("541 at offset 60: the valve's opening point") << 541 << 60 << 6080;
    QTest::newRow("-1753 at offset 60") << -1753 << 60 << 6080 - 4160;
    // Full demand 16384 maps to the table's top value, 12800.
    QTest::newRow("full at offset 130") << 16384 << 130 << 12800 + 32 * 260;
    QTest::newRow("full at offset 103") << 16384 << 103 << 12800 + 32 * 233;
    // A demand below the first breakpoint takes the first table value, -4160.
    QTest::newRow("below table") << -32768 << 100 << -4160 + 32 * 230;
}

void TestValveDrive::demandMapping()
{
    QFETCH(int, demand);
    QFETCH(int, offset);
    QTEST(ValveDrive::mapDemand(int16_t(demand), kFactorNoMix, int16_t(offset)), "command");
}

void TestValveDrive::commandFromRequest()
{
    ValveDrive v;
    v.reset();
    ValveRequest r;
    r.on = 1;
    r.demand = 16384;
    v.runCommand(r, DeviceMode::Ventilating, 1);
    // 21120 is capped at 19200.
    QCOMPARE(int(v.command()), 19200); // 12800 + 8320 limited
    r.on = 0;
    v.runCommand(r, DeviceMode::Ventilating, 1);
    QCOMPARE(int(v.command()), 0);
    r.on = 1;
    v.runCommand(r, DeviceMode::Ventilating, 0); // a controller-summary fault closes the valve
    QCOMPARE(int(v.command()), 0);
    v.runCommand(r, DeviceMode::ServiceAndTest, 0); // except in service
    QCOMPARE(int(v.command()), 19200);
    r.direct = 1;
    r.directNoMix = 5000;
    r.directMix = 1000;
    v.runCommand(r, DeviceMode::Calibration, 1);
    // In direct mode the two parts are added: 5000 + 1000 = 6000.
    QCOMPARE(int(v.command()), 6000);
    r.directNoMix = -100; // reads as a large unsigned sum: limited
    r.directMix = 0;
    v.runCommand(r, DeviceMode::Calibration, 1);
    QCOMPARE(int(v.command()), 19200);
}

void TestValveDrive::mixFactorSwitchesTable()
{
    ValveDrive v;
    v.reset();
    ValveRequest r;
    r.on = 1;
    r.demand = 16384;
    v.run10ms(DeviceMode::Ventilating, 1, kFactorMix);
    v.runCommand(r, DeviceMode::Ventilating, 1);
    // With the mix table at full demand, 5760 + 8320 = 14080 stays below the 19200 cap.
    QCOMPARE(int(v.command()), 5760 + 32 * 260);
    v.run10ms(DeviceMode::Ventilating, 1, kFactorNoMix);
    v.runCommand(r, DeviceMode::Ventilating, 1);
    QCOMPARE(int(v.command()), 19200);
}

void TestValveDrive::readback()
{
    ValveDrive v;
    v.reset();
    ValveRequest r;
    r.on = 1;
    r.direct = 1;
    r.directMix = 4003;
    v.runCommand(r, DeviceMode::Calibration, 1);
    v.runReadback(false);
    QCOMPARE(int(v.readback()), 0); // the new command is taken at the next 2 ms boundary
    v.runReadback(true);
    // 4003 >> 2 is 1000, so the readback is 8000 and the two low bits are lost.
    QCOMPARE(int(v.readback()), (4003 >> 2) * 8);
}

void TestValveDrive::plausibilityFollowsCommand()
{
    ValveDrive v;
    v.reset();
    ValveRequest r;
    r.on = 1;
    r.direct = 1;
    r.directMix = 9000;
    // 400 cycles, each made of one command, ten readbacks with only the first on a 2 ms boundary,
    // and one plausibility check.
    for (int i = 0; i < 400; ++i) {
        v.runCommand(r, DeviceMode::Calibration, 1);
        for (int k = 0; k < 10; ++k)
            v.runReadback(k == 0);
        v.runPlausibility(DeviceMode::Calibration);
    }
    QCOMPARE(int(v.plausibleCalibration()), 1);
    QCOMPARE(int(v.plausibleVentilation()), 1);
}

QTEST_APPLESS_MAIN(TestValveDrive)
#include "tst_valvedrive.moc"
