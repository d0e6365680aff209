/*
 * Tests the breath detector's static helpers and sensitivity mappings against fixed values, then
 * feeds detect() and run() steady, stepped and thresholded flows to see when an effort or an end
 * of inspiration is reported and when nothing must be. Each case starts from a fresh detector
 * after reset().
 */
#include "sim/model/BreathDetector.h"

#include <QtTest>

using namespace corvex::model;

class TestBreathDetector : public QObject
{
    Q_OBJECT

private slots:
    void blocks();
    void sensitivityIndices_data();
    void sensitivityIndices();
    void constantFlowNeverTriggers();
    void effortDuringExpiration();
    void endOfInspiration();
    void stageOffWithoutTriggerLevel();
    void thresholdTriggers();
};

void TestBreathDetector::blocks()
{
    QCOMPARE(BreathDetector::lowPass(1, 5, 7), 7.0f);
    QCOMPARE(BreathDetector::lowPass(0, 5, 7), 7.0f); // n 0 acts as 1
    // With n 2 the result lies halfway between 4 and 8.
    QCOMPARE(BreathDetector::lowPass(2, 4, 8), 6.0f);
    QCOMPARE(BreathDetector::lowPass(2, 0.0005f, 0.0005f), 0.0f); // tiny results snap to 0
    // Values beyond the band pass unchanged in either sign; a value at the band edge gives 0.
    QCOMPARE(BreathDetector::deadBand(16, 15), 16.0f);
    QCOMPARE(BreathDetector::deadBand(-16, 15), -16.0f);
    QCOMPARE(BreathDetector::deadBand(15, 15), 0.0f);
    QCOMPARE(BreathDetector::crossing(1, 3, 2, 2), 2); // falling through the line
    QCOMPARE(BreathDetector::crossing(3, 1, 2, 2), 1); // rising through it
    QCOMPARE(BreathDetector::crossing(3, 3, 2, 2), 0);
}

void TestBreathDetector::sensitivityIndices_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("q");
    QTest::addColumn<int>("v");
    // q falls as the setting rises (0 gives 15, 2 gives 14, 15 gives 1) and is still 1 at 99,
    // while v climbs in steps up to 10 at 99.
    QTest::newRow("0") << 0 << 15 << 1;
    QTest::newRow("2") << 2 << 14 << 1;
    QTest::newRow("8") << 8 << 8 << 2;    // (8 - 5) / 5 rounds to 1
    QTest::newRow("13") << 13 << 3 << 3;  // remainder 3 rounds up
    QTest::newRow("15") << 15 << 1 << 3;
    QTest::newRow("99") << 99 << 1 << 10;
}

void TestBreathDetector::sensitivityIndices()
{
    QFETCH(int, setting);
    // The setting is narrowed to int16_t as the detector takes it; the results are widened to int
    // for QTEST.
    QTEST(int(BreathDetector::qIndex(int16_t(setting))), "q");
    QTEST(int(BreathDetector::vIndex(int16_t(setting))), "v");
}

void TestBreathDetector::constantFlowNeverTriggers()
{
    BreathDetector d;
    d.reset();
    // In expiration, a flow that never changes gives no result, however long it lasts.
    for (int i = 0; i < 400; ++i) {
        d.detect(0, 20.0f, 0, 8, 5);
        QCOMPARE(int(d.result()), 0);
    }
}

void TestBreathDetector::effortDuringExpiration()
{
    BreathDetector d;
    d.reset();
    // A hundred calls at flow 1 give the detector a settled baseline before the jump.
    for (int i = 0; i < 100; ++i)
        d.detect(0, 1.0f, 0, 8, 5);
    QCOMPARE(int(d.result()), 0);
    // A patient's effort: the flow jumps well above the expiratory level.
    for (int i = 0; i < 5; ++i)
        d.detect(0, 60.0f, 0, 8, 5);
    QCOMPARE(int(d.result()), int(BreathDetector::Effort));
    QCOMPARE(int(d.reason()), 4);
    d.detect(1, 60.0f, 0, 8, 5); // a phase change clears the result
    QCOMPARE(int(d.result()), 0);
}

void TestBreathDetector::endOfInspiration()
{
    BreathDetector d;
    d.reset();
    // Eighty calls at flow 80 in inspiration set the peak that the later low flow is measured
    // against.
    for (int i = 0; i < 80; ++i)
        d.detect(1, 80.0f, 0, 8, 5);
    QCOMPARE(int(d.result()), 0);
    // The loop stops at the first result, so later calls cannot overwrite it before the check.
    for (int i = 0; i < 20 && d.result() == 0; ++i)
        d.detect(1, 5.0f, 0, 8, 5);
    QCOMPARE(int(d.result()), int(BreathDetector::EndOfInspiration));
    // Armed by the pressure ramp it stays quiet.
    BreathDetector armed;
    armed.reset();
    for (int i = 0; i < 80; ++i)
        armed.detect(1, 80.0f, 1, 8, 5);
    for (int i = 0; i < 20; ++i)
        armed.detect(1, 5.0f, 1, 8, 5);
    QCOMPARE(int(armed.result()), 0);
}

void TestBreathDetector::stageOffWithoutTriggerLevel()
{
    BreathDetector d;
    d.reset();
    BreathDetector::Inputs in;
    // With trigger level 0 nothing is reported, despite a large flow and a long time since the
    // last breath.
    in.triggerLevel = 0;
    in.enabled = 1;
    in.qMeas = 5000;
    in.expSinceBreath = 60000;
    for (int i = 0; i < 100; ++i) {
        d.run(in);
        QCOMPARE(int(d.effort()), 0);
        QCOMPARE(int(d.endOfInspiration()), 0);
    }
}

void TestBreathDetector::thresholdTriggers()
{
    BreathDetector d;
    d.reset();
    BreathDetector::Inputs in;
    in.triggerLevel = 1;
    in.inspSensitivity = 10;
    in.expSensitivity = 25;
    // Expiration: a flow above 32 x 10 after the hold-off of 10 x 10 + 150 ticks.
    in.qMeas = 400;
    // 200 lies inside the 250-tick hold-off, so a flow of 400, above 320, is ignored; 251 is just
    // past it.
    in.expSinceBreath = 200;
    d.run(in);
    QCOMPARE(int(d.effort()), 0);
    in.expSinceBreath = 251;
    d.run(in);
    QCOMPARE(int(d.effort()), 1);
    // Inspiration: the flow falls below 25 % of its peak after w = 200 ticks.
    in.inspiration = 1;
    // subTicks 250 is past w = 200, and twenty runs at 4000 set the peak.
    in.subTicks = 250;
    in.qMeas = 4000;
    for (int i = 0; i < 20; ++i)
        d.run(in);
    QCOMPARE(int(d.endOfInspiration()), 0);
    // The effort reported in expiration reads 0 once inspiration is set.
    QCOMPARE(int(d.effort()), 0);
    // 100 is 2.5 % of the 4000 peak, well under 25 %, so the end of inspiration comes within
    // twenty runs.
    in.qMeas = 100;
    for (int i = 0; i < 20; ++i)
        d.run(in);
    QCOMPARE(int(d.endOfInspiration()), 1);
}

// The tests run without an application object; the detector needs no event loop.
QTEST_APPLESS_MAIN(TestBreathDetector)
#include "tst_breathdetector.moc"
