/*
 * Checks SettingConditioning, which turns raw operator inputs into a SetpointRecord: phase times,
 * volumes, pressures at 256 or 512 per hPa, ramps, the mix factor and one-shot command events.
 * Each test fills VentModelInputs, resets the conditioner and calls run, then reads the record it
 * returns. run keeps state between calls, so the frequency and command tests depend on the order
 * of the calls.
 */
#include "sim/model/SettingConditioning.h"

#include <QtTest>

using namespace corvex::model;

class TestSettingConditioning : public QObject
{
    Q_OBJECT

private slots:
    void timing_data();
    void timing();
    void limitsAndScales();
    void pMaxBeyondInt16();
    void freqZeroAndBack();
    void accessoryVariant();
    void commandEvents();
};

void TestSettingConditioning::timing_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("freq");
    QTest::addColumn<int>("ti");
    QTest::addColumn<int>("pause");
    QTest::addColumn<int>("vt");
    QTest::addColumn<int>("tInsp");
    QTest::addColumn<int>("tExp");
    QTest::addColumn<int>("tPause");
    QTest::addColumn<int>("tFlow");
    QTest::addColumn<int>("flowVt");
    // At 12 per minute a breath is 5 s. The 2 s inspiration reads 2047 and the expiration 3073,
    // together 5120, which is 5 s at 1024 per second.
    QTest::newRow("12/min, 2 s, 600 ml") << 2 << 12 << 2000 << 0 << 600 << 2047 << 3073 << 0 << 2047 << 1140;
    // Frequency is clamped to 63: 60000 / 63 gives 952 ms per breath, and 511 + 464 = 975 at 1024
    // per second.
    QTest::newRow("freq 200 acts as 63") << 2 << 200 << 500 << 0 << 300 << 511 << 464 << 0 << 511 << 2520;
    // A 60 s inspiration at 1 per minute leaves 1 for expiration: 61439 + 1 = 61440.
    QTest::newRow("ti 65535 acts as 60000") << 2 << 1 << 65535 << 0 << 600 << 61439 << 1 << 0 << 61439 << 0;
    QTest::newRow("vt 9999 acts as 2500") << 2 << 12 << 2000 << 0 << 9999 << 2047 << 3073 << 0 << 2047 << 4920;
    // The pause comes out of the inspiration: 407 + 1640 = 2047, with the pause about 20 % of it.
    QTest::newRow("pause 20 %") << 2 << 12 << 2000 << 20 << 600 << 2047 << 3073 << 407 << 1640 << 1440;
    // Mode 9 splits the inspiration into 1021 of pause and 1026 of flow.
    QTest::newRow("mode 9 forces 50 % pause") << 9 << 12 << 2000 << 0 << 600 << 2047 << 3073 << 1021 << 1026 << 2400;
    // In these modes there is no inspiration time and the expiration is 61440, yet the flow time
    // and volume are still derived.
    QTest::newRow("mode 3 no mandatory breaths") << 3 << 12 << 2000 << 0 << 600 << 0 << 61440 << 0 << 2047 << 1140;
    QTest::newRow("mode 5 no mandatory breaths") << 5 << 12 << 2000 << 0 << 600 << 0 << 61440 << 0 << 2047 << 1140;
    // In mode 12 the two phases fill one minute: 61235 + 205 = 61440.
    QTest::newRow("mode 12 one minute") << 12 << 12 << 2000 << 0 << 600 << 61235 << 205 << 0 << 2047 << 0;
    // At frequency 0 every time is 0 except the expiration, which takes the 61440 cap.
    QTest::newRow("freq 0") << 2 << 0 << 2000 << 0 << 600 << 0 << 61440 << 0 << 0 << 0;
}

void TestSettingConditioning::timing()
{
    QFETCH(int, mode);
    QFETCH(int, freq);
    QFETCH(int, ti);
    QFETCH(int, pause);
    QFETCH(int, vt);
    VentModelInputs in;
    in.command = 0;
    in.mode = mode;
    in.freq = uint16_t(freq);
    in.ti = uint16_t(ti);
    in.pausePercent = uint16_t(pause);
    in.vt = uint16_t(vt);
    SettingConditioning c;
    c.reset();
    const SetpointRecord& r = c.run(in);
    QTEST(int(r.tInsp), "tInsp");
    QTEST(int(r.tExp), "tExp");
    QTEST(int(r.tPause), "tPause");
    QTEST(int(r.tFlow), "tFlow");
    QTEST(int(r.flowVt), "flowVt");
    QCOMPARE(int(r.mode), mode);
    // Only mode 9 sets prvc among these rows.
    QCOMPARE(int(r.prvc), mode == 9 ? 1 : 0);
}

void TestSettingConditioning::limitsAndScales()
{
    VentModelInputs in;
    in.command = 0;
    in.peep = 200;
    in.pInsp = 20;
    in.pAsb = 0;
    in.vt = 9999;
    in.flowRampTime = 5000;
    in.pressureRampTime = 300;
    in.mixSelect = 1;
    SettingConditioning c;
    c.reset();
    SetpointRecord r = c.run(in);
    // PEEP is clamped to 127 hPa, then scaled by 256.
    QCOMPARE(int(r.peep), 127 * 256);
    QCOMPARE(int(r.pInsp), 20 * 256);
    QCOMPARE(int(r.pAsb), 256); // 0 gives 1 hPa
    QCOMPARE(int(r.vt), 2500);
    // The flow ramp of 5000 is held to 2000, while the pressure ramp of 300 passes unchanged.
    QCOMPARE(int(r.flowRamp), 2000);
    QCOMPARE(int(r.pressureRamp), 300);
    QCOMPARE(r.mixFactor, kFactorMix);
    QCOMPARE(int(r.apnoeaTime) >> 8, 45);
    QCOMPARE(int(r.triggerLevel), 0);
    in.pAsb = 99;
    in.mixSelect = 0;
    r = c.run(in);
    // pAsb 99 is clamped to 60 hPa.
    QCOMPARE(int(r.pAsb), 60 * 256);
    QCOMPARE(r.mixFactor, kFactorNoMix);
}

void TestSettingConditioning::pMaxBeyondInt16()
{
    // 64 and 65 hPa times 512 do not fit int16; the record holds them unsigned.
    VentModelInputs in;
    in.command = 0;
    SettingConditioning c;
    c.reset();
    // Values up to 127 are scaled by 512 and 200 clamps to 127. Already 64 * 512 = 32768 exceeds
    // int16.
    for (int pMax : {40, 64, 65, 127, 200}) {
        in.pMax = uint16_t(pMax);
        const SetpointRecord& r = c.run(in);
        QCOMPARE(int(r.pMax), qMin(pMax, 127) * 512);
    }
}

void TestSettingConditioning::freqZeroAndBack()
{
    VentModelInputs in;
    in.command = 0;
    in.freq = 0;
    SettingConditioning c;
    c.reset();
    // The second call with frequency 0 still gives the cap. Going back to 12 restores the normal
    // times on the next call.
    QCOMPARE(int(c.run(in).tExp), 61440);
    QCOMPARE(int(c.run(in).tExp), 61440);
    in.freq = 12;
    QCOMPARE(int(c.run(in).tExp), 3073);
    QCOMPARE(int(c.run(in).tInsp), 2047);
}

void TestSettingConditioning::accessoryVariant()
{
    VentModelInputs in;
    in.command = 0;
    SettingConditioning c;
    c.reset();
    // The second argument stands in for the inspiration time: 2047 sets tInsp and tFlow, leaves
    // tExp at 61440 and gives flowVt (630 * 15) >> 3 = 1181.
    const SetpointRecord& r = c.run(in, 2047);
    QCOMPARE(int(r.tInsp), 2047);
    QCOMPARE(int(r.tFlow), 2047);
    QCOMPARE(int(r.tExp), 61440);
    QCOMPARE(int(r.flowVt), (630 * 15) >> 3);
    QCOMPARE(int(c.run(in, 0).flowVt), 0);
}

void TestSettingConditioning::commandEvents()
{
    VentModelInputs in;
    in.command = 0;
    SettingConditioning c;
    c.reset();
    auto event = [&](int command) {
        in.command = command;
        return int(c.run(in).commandEvent);
    };
    QCOMPARE(event(51), 0); // the first call only enters the chart
    QCOMPARE(event(51), 51);
    QCOMPARE(event(51), 0); // held: one event only
    QCOMPARE(event(51), 0);
    QCOMPARE(event(55), 55);
    QCOMPARE(event(51), 51);
    QCOMPARE(event(0), 0);
    QCOMPARE(event(51), 51); // the same command again after a 0
    in.command = 2;
    const SetpointRecord& r = c.run(in);
    // Command 2 carries the level 100 on the call that raises it, and the level reads 0 once the
    // command returns to 0.
    QCOMPARE(int(r.command2Level), 100);
    QCOMPARE(int(r.commandEvent), 2);
    QCOMPARE(event(0), 0);
    QCOMPARE(int(c.record().command2Level), 0);
}

QTEST_APPLESS_MAIN(TestSettingConditioning)
#include "tst_settingconditioning.moc"
