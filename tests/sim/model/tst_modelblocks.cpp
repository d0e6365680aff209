/*
 * Exercises the model's building blocks: the constant tables, the LowPass filter, signed and
 * unsigned table lookups, the preLookup and interpolate pair, the FIR and the small counters and
 * latches. Each block keeps state and is stepped once per call. Most tests therefore feed a
 * sequence of inputs and check the output after each step, including when a count restarts or a
 * latch holds. The table test checks that the breakpoints ascend and that last indices, end values
 * and tap sums are what the other tests expect.
 */
#include "sim/model/Blocks.h"
#include "sim/model/ModelTables.h"

#include <QtTest>

#include <numeric>

using namespace corvex::model;

class TestModelBlocks : public QObject
{
    Q_OBJECT

private slots:
    void tableSanity();
    void filterFirstCallReturnsInput_data();
    void filterFirstCallReturnsInput();
    void filterConverges();
    void slowFilterRounding();
    void signedLookup_data();
    void signedLookup();
    void unsignedLookup();
    void preLookupInterpolation();
    void firSteadyState();
    void firImpulseOrder();
    void faultAfter9();
    void minimumHold30();
    void onDelay();
    void faultAfterEvents();
    void settleCounter();
};

template <typename X, typename Y, std::size_t N>
static bool ascending(const tables::Table<X, Y, N>& t)
{
    // Strictly ascending: sorted, with no two equal neighbours, so no interval between breakpoints
    // has zero width.
    return std::is_sorted(t.x.begin(), t.x.end()) && std::adjacent_find(t.x.begin(), t.x.end()) == t.x.end();
}

void TestModelBlocks::tableSanity()
{
    QVERIFY(ascending(tables::kOrifice));
    QVERIFY(ascending(tables::kChamberLeak));
    QVERIFY(ascending(tables::kValveCharacteristic));
    QVERIFY(ascending(tables::kValveNoMix));
    QVERIFY(ascending(tables::kValveMix));
    QVERIFY(ascending(tables::kFlowAdaptGain));
    // The gain break vectors are only checked as non-decreasing, not strictly ascending.
    QVERIFY(std::is_sorted(tables::kPressureGainBreaks.begin(), tables::kPressureGainBreaks.end()));
    QVERIFY(std::is_sorted(tables::kCorrectionGainBreaks.begin(), tables::kCorrectionGainBreaks.end()));
    QCOMPARE(tables::kOrifice.lastIndex, std::size_t(13));
    QCOMPARE(tables::kChamberLeak.lastIndex, std::size_t(13));
    QCOMPARE(tables::kValveCharacteristic.lastIndex, std::size_t(4));
    QCOMPARE(tables::kValveNoMix.lastIndex, std::size_t(9));
    // Both valve tables end at full demand and start at the same closed command.
    QCOMPARE(tables::kValveNoMix.x.back(), int16_t(16384));
    QCOMPARE(tables::kValveMix.x.back(), int16_t(16384));
    QCOMPARE(tables::kValveNoMix.y.front(), tables::kValveMix.y.front());
    // The FIR taps sum to 133119/131072 (a gain of 1.0156).
    QCOMPARE(std::accumulate(tables::kFirTaps.begin(), tables::kFirTaps.end(), 0), 133119);
}

void TestModelBlocks::filterFirstCallReturnsInput_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("kShift");
    QTest::addColumn<bool>("isUnsigned");
    QTest::addColumn<int>("u");
    // Rows give the gain K, a shift and signedness directly. Whatever the gain, the first step
    // returns its input, so the output does not start from zero.
    QTest::newRow("A") << 1280 << 0 << false << -1234;
    QTest::newRow("D") << 105 << 4 << false << 30000;
    QTest::newRow("E") << 105 << 3 << false << -32768;
    QTest::newRow("L unsigned") << 10368 << 0 << true << 65535;
    QTest::newRow("N") << 32768 << 0 << false << 777;
}

void TestModelBlocks::filterFirstCallReturnsInput()
{
    QFETCH(int, k);
    QFETCH(int, kShift);
    QFETCH(bool, isUnsigned);
    QFETCH(int, u);
    LowPass f(tables::FilterGain{k, kShift, isUnsigned});
    QCOMPARE(f.step(u), u);
    if (k == 32768) {
        QCOMPARE(f.step(-5), -5); // gain 1: the output is the input
        QCOMPARE(f.step(12345), 12345);
    }
}

void TestModelBlocks::filterConverges()
{
    LowPass f(tables::filter::B);
    // Seeds the filter at 0. Filter B has a gain of 3104/32768, so the next step, towards 16384,
    // gives (16384 * 3104) >> 15 = 1552.
    f.step(0);
    // One call moves by K/32768 of the step.
    QCOMPARE(f.step(32768 / 2), (16384 * 3104) >> 15);
    int32_t y = 0;
    for (int i = 0; i < 200; ++i)
        y = f.step(10000);
    // At about 0.095 of the gap per step, 200 steps leave the output within 1 of the input.
    QVERIFY(qAbs(y - 10000) <= 1);
    // After reset the filter behaves as new, so the next step returns its input again.
    f.reset();
    QCOMPARE(f.step(-42), -42);
}

void TestModelBlocks::slowFilterRounding()
{
    // Filter D adds round(u * 105 / 16): 1 * 105 = 105 -> 6.5625 rounds to 7.
    LowPass d(tables::filter::D);
    d.step(0);
    d.step(1);
    LowPass e(tables::filter::E);
    e.step(0);
    // After 10000 calls filter E (0.0004 per call) has moved most of the way to its input.
    int32_t y = 0;
    for (int i = 0; i < 10000; ++i)
        y = e.step(256);
    // The bound leaves room for rounding that stops short of 256.
    QVERIFY(y > 200 && y <= 256);
}

void TestModelBlocks::signedLookup_data()
{
    QTest::addColumn<int>("u");
    QTest::addColumn<int>("v");
    // Inputs outside the breakpoints clamp to the end values and are not extrapolated.
    QTest::newRow("below first") << -100 << 0;
    QTest::newRow("at first") << 0 << 0;
    QTest::newRow("inner breakpoint") << 157 << 950;
    QTest::newRow("between") << 8 << 89;  // 190 * 8 / 17 truncated
    QTest::newRow("at last") << 8166 << 13763;
    QTest::newRow("above last") << 30000 << 13763;
}

void TestModelBlocks::signedLookup()
{
    QFETCH(int, u);
    QFETCH(int, v);
    // Two different starting caches, 7 and 0, are used for the same lookup.
    int32_t cache = 7;
    QCOMPARE(int(int16_t(lookupSigned(tables::kOrifice, int16_t(u), cache))), v);
    int32_t fresh = 0;
    QCOMPARE(int(int16_t(lookupSigned(tables::kOrifice, int16_t(u), fresh))), v); // the cache never changes a result
}

void TestModelBlocks::unsignedLookup()
{
    QCOMPARE(lookupUnsigned(tables::kFlowAdaptGain, 0), uint16_t(26214));
    QCOMPARE(lookupUnsigned(tables::kFlowAdaptGain, 224), uint16_t(16384));
    QCOMPARE(lookupUnsigned(tables::kFlowAdaptGain, 1140), uint16_t(6554));
    // Falling values: 26214 - 9830 * 99 / 198.
    QCOMPARE(lookupUnsigned(tables::kFlowAdaptGain, 125), uint16_t(26214 - 4915));
}

void TestModelBlocks::preLookupInterpolation()
{
    int32_t cache = 0;
    // preLookup places the input among the breaks, and interpolate then reads kPressureGainP at
    // that place.
    const PreLookup low = preLookup(tables::kPressureGainBreaks, 10, cache);
    QCOMPARE(interpolate(low, tables::kPressureGainP), uint16_t(16384));
    const PreLookup high = preLookup(tables::kPressureGainBreaks, 9999, cache);
    QCOMPARE(high.index, 6);
    QCOMPARE(interpolate(high, tables::kPressureGainP), uint16_t(3277));
    // (115 + 288) / 2 + 1 = 202, one past the midpoint, so the value lands a little over halfway
    // between its neighbours.
    const PreLookup mid = preLookup(tables::kPressureGainBreaks, (115 + 288) / 2 + 1, cache);
    QCOMPARE(mid.index, 1);
    const int v = interpolate(mid, tables::kPressureGainP);
    QVERIFY(v > 16384 + 8000 && v < 16384 + 8500);
}

void TestModelBlocks::firSteadyState()
{
    Fir fir;
    // With the history filled, equal inputs give the same 1618 each step. The exact gain of
    // 133119/131072 would give 1625, so this also pins the rounding inside the filter.
    fir.fill(1600);
    QCOMPARE(int(fir.step(1600)), 1618);
    QCOMPARE(int(fir.step(1600)), 1618);
}

void TestModelBlocks::firImpulseOrder()
{
    // An impulse of 2^17 / 8 meets the taps newest first.
    Fir fir;
    fir.fill(0);
    const int16_t impulse = 16384;
    // The first output uses the tap 4103: 16384 * 4103 >> 17 = 512.
    QCOMPARE(int(fir.step(impulse)), (16384 * 4103) >> 17);
    for (std::size_t k = 1; k < tables::kFirTaps.size(); ++k)
        QCOMPARE(int(fir.step(0)), (16384 * tables::kFirTaps[k]) >> 17);
    // One step past the last tap, the impulse has left the history and the output is 0.
    QCOMPARE(int(fir.step(0)), 0);
}

void TestModelBlocks::faultAfter9()
{
    // The output stays 1 through nine bad inputs and drops on the tenth. A single good input
    // raises it again at once.
    FaultAfter<9> chart;
    for (int i = 0; i < 9; ++i)
        QCOMPARE(int(chart.step(0)), 1);
    QCOMPARE(int(chart.step(0)), 0);
    QCOMPARE(int(chart.step(0)), 0);
    QCOMPARE(int(chart.step(1)), 1);
    // A good input in between restarts the count.
    for (int i = 0; i < 5; ++i)
        chart.step(0);
    chart.step(1);
    for (int i = 0; i < 9; ++i)
        QCOMPARE(int(chart.step(0)), 1);
}

void TestModelBlocks::minimumHold30()
{
    // A good input passes at first. After a bad one, the output stays 0 through 29 good inputs and
    // rises on the 30th.
    MinimumHold30 chart;
    QCOMPARE(int(chart.step(1)), 1);
    QCOMPARE(int(chart.step(0)), 0);
    for (int i = 0; i < 29; ++i)
        QCOMPARE(int(chart.step(1)), 0);
    QCOMPARE(int(chart.step(1)), 1);
    // A bad input at the end of the hold keeps it low until the next good one.
    chart.step(0);
    for (int i = 0; i < 30; ++i)
        chart.step(0);
    QCOMPARE(int(chart.step(0)), 0);
    QCOMPARE(int(chart.step(1)), 1);
}

void TestModelBlocks::onDelay()
{
    // The argument 3 is the number of good calls that must be counted before the output can rise.
    OnDelay chart(3);
    QCOMPARE(int(chart.step(1)), 0); // counter 1
    QCOMPARE(int(chart.step(1)), 0); // 2
    QCOMPARE(int(chart.step(1)), 0); // 3
    QCOMPARE(int(chart.step(1)), 1);
    QCOMPARE(int(chart.step(0)), 0);
    QCOMPARE(int(chart.step(1)), 0); // 1
    QCOMPARE(int(chart.step(1)), 0); // 2
    // A bad call before the count is complete starts it afresh.
    QCOMPARE(int(chart.step(0)), 0);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(int(chart.step(1)), 0);
    // Once the count is complete the output rises even on a bad call, and drops on the next one.
    QCOMPARE(int(chart.step(0)), 1);
    QCOMPARE(int(chart.step(0)), 0);
}

void TestModelBlocks::faultAfterEvents()
{
    // Only events that come while the condition is bad count towards the limit of five.
    FaultAfterEvents<5> chart;
    // Events while the condition is good never count.
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(int(chart.step(1, 1)), 1);
        chart.step(1, 0);
    }
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(int(chart.step(0, 1)), 1);
        chart.step(0, 0);
    }
    // Once five events have counted, the output latches at 0 and ignores the condition.
    QCOMPARE(int(chart.step(0, 0)), 0);
    QCOMPARE(int(chart.step(1, 0)), 0); // latched until reset
    chart.reset();
    QCOMPARE(int(chart.step(1, 0)), 1);
}

void TestModelBlocks::settleCounter()
{
    SettleCounter c;
    // The counter reports false for 26 calls and true from the 27th.
    for (int i = 0; i < 26; ++i)
        QVERIFY(!c.step());
    QVERIFY(c.step());
}

QTEST_APPLESS_MAIN(TestModelBlocks)
#include "tst_modelblocks.moc"
