/*
 * Pins down the fixed-point helpers in fx by example: the direction each one rounds, what it
 * returns on division by zero, whether it wraps or saturates on overflow, how negative numbers
 * shift, and how the fixed constants scale in wide products. Each case compares a direct call with
 * a literal, so a change to any helper's rounding or edge-case rule shows up in a named row.
 */
#include "sim/model/FixedPoint.h"

#include <QtTest>

using namespace corvex::model;

class TestModelArithmetic : public QObject
{
    Q_OBJECT

private slots:
    void div16_data();
    void div16();
    void div32_data();
    void div32();
    void fractionDivides();
    void shiftsAndWraps();
    void wideProducts();
};

void TestModelArithmetic::div16_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("q");
    // div16 rounds towards minus infinity, so -7/2 gives -4, not the -3 that C++ division gives.
    QTest::newRow("-7/2 rounds down") << -7 << 2 << -4;
    QTest::newRow("7/-2 rounds down") << 7 << -2 << -4;
    QTest::newRow("7/2") << 7 << 2 << 3;
    QTest::newRow("-8/2 exact") << -8 << 2 << -4;
    QTest::newRow("-6/-4") << -6 << -4 << 1;
    // Division by zero gives the int16 limit that matches the sign of the dividend, and 0/0 counts
    // as positive.
    QTest::newRow("7/0") << 7 << 0 << 32767;
    QTest::newRow("0/0") << 0 << 0 << 32767;
    QTest::newRow("-7/0") << -7 << 0 << -32768;
    QTest::newRow("1024/50 lung flow") << 1024 << 50 << 20;
    // The one quotient that overflows, 32768, wraps instead of saturating.
    QTest::newRow("-32768/-1 wraps") << -32768 << -1 << -32768;
}

void TestModelArithmetic::div16()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, q);
    QCOMPARE(int(fx::div16(int16_t(a), int16_t(b))), q);
}

void TestModelArithmetic::div32_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("plain");
    QTest::addColumn<int>("saturating");
    // div32, unlike div16, truncates towards zero.
    QTest::newRow("-7/2 towards zero") << -7 << 2 << -3 << -3;
    QTest::newRow("7/-2") << 7 << -2 << -3 << -3;
    QTest::newRow("5/0") << 5 << 0 << INT32_MAX << INT32_MAX;
    QTest::newRow("-5/0") << -5 << 0 << INT32_MIN << INT32_MIN;
    // Only min/-1 tells the two apart: the plain form wraps and the saturating form clamps.
    QTest::newRow("min/-1") << INT32_MIN << -1 << INT32_MIN << INT32_MAX;
}

void TestModelArithmetic::div32()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, plain);
    QFETCH(int, saturating);
    QCOMPARE(fx::div32(a, b), plain);
    QCOMPARE(fx::div32Sat(a, b), saturating);
}

void TestModelArithmetic::fractionDivides()
{
    QCOMPARE(fx::udiv(7, 0), 0xFFFFFFFFu);
    // udiv truncates: 1258240 / 1996 is 630.38.
    QCOMPARE(fx::udiv(1258240, 1996), 630u);
    QCOMPARE(fx::fracDiv(1, 3, 4), 5u);       // 16/3
    QCOMPARE(fx::fracDivCeil(1, 3, 4), 6u);
    QCOMPARE(fx::fracDivCeil(3, 3, 4), 16u);  // no remainder
    QCOMPARE(fx::fracDiv(1, 0, 4), 0xFFFFFFFFu);
    // A quotient of 2^32 does not fit in 32 bits: the overflow form saturates it.
    QCOMPARE(fx::fracDivOverflow(0x80000000u, 1, 1), 0xFFFFFFFFu);
    QCOMPARE(fx::fracDiv(0x80000000u, 1, 1), 0u); // low 32 bits of the quotient

    // Signed forms round towards minus infinity.
    QCOMPARE(fx::sfracDiv(-1, 3, 4), -6);
    QCOMPARE(fx::sfracDiv(1, -3, 4), -6);
    QCOMPARE(fx::sfracDiv(-1, -3, 4), 5);
    QCOMPARE(fx::sfracDiv(5, 0, 4), INT32_MAX);
    QCOMPARE(fx::sfracDiv(-5, 0, 4), INT32_MIN);
    // 0x40000000 shifted by 4 is 2^34, beyond int32, so the result is clamped by sign.
    QCOMPARE(fx::sfracDivSat(0x40000000, 1, 4), INT32_MAX);
    QCOMPARE(fx::sfracDivSat(-0x40000000, 1, 4), INT32_MIN);
    QCOMPARE(fx::sfracDivU(5, 0, 4), 0xFFFFFFFFu);
    QCOMPARE(fx::sfracDivU(-5, 0, 4), 0u);
    // The unsigned form returns the signed floor quotient bit for bit, but on division by zero a
    // negative dividend gives 0.
    QCOMPARE(fx::sfracDivU(-1, 3, 4), uint32_t(-6));
}

void TestModelArithmetic::shiftsAndWraps()
{
    // asr shifts arithmetically, so negative values floor: -9 gives -5 and -1 stays -1.
    QCOMPARE(fx::asr(-1, 3), int64_t(-1));
    QCOMPARE(fx::asr(-9, 1), int64_t(-5));
    QCOMPARE(fx::asr32(-257, 1), -129);
    QCOMPARE(fx::shl32(-3, 12), -12288);
    QCOMPARE(fx::shl32(0x12345678, 8), 0x34567800);
    QCOMPARE(int(fx::wrap16(32768)), -32768);
    QCOMPARE(int(fx::wrap16(65535 + 7)), 6);
    QCOMPARE(fx::wrap32(int64_t(INT32_MAX) + 1), INT32_MIN);
    QCOMPARE(int(fx::sat16(40000)), 32767);
    QCOMPARE(int(fx::sat16(-40000)), -32768);
    QCOMPARE(fx::satAdd(INT32_MAX, 1), INT32_MAX);
    // 2000 ms gives 2047, one below 2000 * 1024 / 1000 = 2048.
    QCOMPARE(fx::msTo1024(2000), 2047);
    QVERIFY(fx::ticksReached(1001, 2047));
    QVERIFY(!fx::ticksReached(1000, 2047));
}

void TestModelArithmetic::wideProducts()
{
    // The fixed constants scale as stated.
    QCOMPARE(fx::mulShr(fx::kScale16e5, 100000, 33), 4096);
    QCOMPARE(fx::mulShr(fx::kScale16e5, 20 * 256000, 41), 819);
    // The shift sets the output unit: 37 and 31 differ by 6 bits, and 128000 is 2000 * 64.
    QCOMPARE(fx::mulShr(fx::kScale2ms, 1000000, 37), 2000);
    QCOMPARE(fx::mulShr(fx::kScale2ms, 1000000, 31), 128000);
    QCOMPARE(fx::mulShr(-3, 1, 1), -2); // arithmetic shift of the product
    // The product is formed wide: 2^60 shifted by 32 is 2^28, a product that would not fit int32
    // before the shift.
    QCOMPARE(fx::mulShr(0x40000000, 0x40000000, 32), 0x10000000);
    // satMul clamps 2^32 to the int32 limit of the product's sign.
    QCOMPARE(fx::satMul(0x10000, 0x10000), INT32_MAX);
    QCOMPARE(fx::satMul(-0x10000, 0x10000), INT32_MIN);
    // As an unsigned factor, 0x80000000 is 2^31, so a shift of 31 returns the signed factor
    // unchanged.
    QCOMPARE(fx::mulShrMixed(-100, 0x80000000u, 31), -100);
}

QTEST_APPLESS_MAIN(TestModelArithmetic)
#include "tst_modelarithmetic.moc"
