/*
 * Table-driven tests of the device's plain records and free functions. One part covers raw sensor
 * values, converted to physical values and back with a unit, including saturation. Another covers
 * ventilation mode names and the mode groups. The rest cover the mean of a sensor block, the
 * BatteryInfo state helpers and the defaults of new records. Each _data slot fills rows that its
 * partner slot fetches and compares, so a failure names the row.
 */
#include "core/io/BatteryInfo.h"
#include "core/io/CalibrationData.h"
#include "core/io/SensorDataHdr.h"
#include "core/io/SensorName.h"
#include "core/io/XE.h"

#include <QTest>

#include <limits>

// Lets QTest data columns and QFETCH carry XE::VentilationMode values.
Q_DECLARE_METATYPE(XE::VentilationMode)

// The device records, the sensor scaling, the mode names and groups.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void sensorScaling_data();
    void sensorScaling();
    void valueToRawSaturates();
    void modeNames_data();
    void modeNames();
    void modeGroups_data();
    void modeGroups();
    void blockMean();
    void batteryHelpers_data();
    void batteryHelpers();
    void newRecords();
};

void TestRecords::sensorScaling_data()
{
    // Each row converts raw to value and valueIn back to rawOut; the two directions use separate
    // columns because they need not round-trip.
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("raw");
    QTest::addColumn<float>("value");
    QTest::addColumn<float>("valueIn");
    QTest::addColumn<int>("rawOut");
    QTest::addColumn<QByteArray>("unit");
    // 256 raw gives 2.0 hPa, so PAW counts 128 raw per hPa.
    QTest::newRow("PAW 2 hPa") << int(PAW) << 256 << 2.0f << 2.0f << 256 << QByteArray("hPa");
    // Raw -128 reads as -1.0 hPa, while -1.0 hPa converts to -127.
    QTest::newRow("PAW -1 hPa truncates toward zero") << int(PAW) << -128 << -1.0f << -1.0f << -127 << QByteArray("hPa");
    // PIN counts 4 raw per hPa: 6 raw is 1.5 hPa.
    QTest::newRow("PIN quarter hPa") << int(PIN) << 6 << 1.5f << 1.5f << 6 << QByteArray("hPa");
    // 1280 raw is 10 l/min, so 128 raw per l/min.
    QTest::newRow("FLOWATP") << int(FLOWATP) << 1280 << 10.0f << 10.0f << 1280 << QByteArray("l/min");
    // 24576 raw is 12 V, so 2048 raw per volt.
    QTest::newRow("V_SUPPLY") << int(V_SUPPLY) << 24576 << 12.0f << 12.0f << 24576 << QByteArray("V");
    // 8192 raw is 0.5 hPa, so 16384 raw per hPa.
    QTest::newRow("INTFLOW_OFFSET") << int(INTFLOW_OFFSET) << 8192 << 0.5f << 0.5f << 8192 << QByteArray("hPa");
    // AUX3 is passed through unscaled, and its unit is the empty string.
    QTest::newRow("AUX3 has no unit") << int(AUX3) << 17 << 17.0f << 17.0f << 17 << QByteArray("");
    // 800 raw is 25 degC, so 32 raw per degree.
    QTest::newRow("T_DEVICE") << int(T_DEVICE) << 800 << 25.0f << 25.0f << 800 << QByteArray("degC");
    // Channel numbers with no entry read as -99999.99, convert back to -99999 and have the unit
    // "?".
    QTest::newRow("unknown 3") << 3 << 256 << -99999.99f << 2.0f << -99999 << QByteArray("?");
    QTest::newRow("unknown 31") << 31 << 1 << -99999.99f << 1.0f << -99999 << QByteArray("?");
}

void TestRecords::sensorScaling()
{
    QFETCH(int, channel);
    QFETCH(int, raw);
    QFETCH(float, value);
    QFETCH(float, valueIn);
    QFETCH(int, rawOut);
    QFETCH(QByteArray, unit);
    // The int is cast straight to the enum, which is how the unknown numbers 3 and 31 reach the
    // functions.
    const auto name = SensorName(channel);
    QCOMPARE(sensorRawToValue(raw, name), value);
    QCOMPARE(sensorValueToRaw(valueIn, name), rawOut);
    QCOMPARE(QByteArray(sensorUnit(name)), unit);
}

void TestRecords::valueToRawSaturates()
{
    // Values beyond the int range saturate at INT_MAX or INT_MIN rather than overflowing, and NaN
    // converts to 0.
    QCOMPARE(sensorValueToRaw(1e30f, INTFLOW_OFFSET), std::numeric_limits<int>::max());
    QCOMPARE(sensorValueToRaw(-1e30f, PAW), std::numeric_limits<int>::min());
    QCOMPARE(sensorValueToRaw(std::numeric_limits<float>::quiet_NaN(), PAW), 0);
}

void TestRecords::modeNames_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("name");
    // Reserved numbers and the special values -1 and -2 are named "!", and any other unknown
    // number is named "?"; neither text is a mode name, so both map back to -2.
    QTest::addColumn<int>("back"); // modeFromName(name)
    QTest::newRow("SPV") << 0 << QByteArray("SPV") << 0;
    QTest::newRow("IPPV") << 2 << QByteArray("IPPV") << 2;
    QTest::newRow("BiLevel") << 4 << QByteArray("BiLevel") << 4;
    QTest::newRow("APCV") << 11 << QByteArray("APCV") << 11;
    QTest::newRow("CPR302") << 103 << QByteArray("CPR302") << 103;
    QTest::newRow("INHALATION") << 104 << QByteArray("INHALATION") << 104;
    QTest::newRow("DEMAND") << 108 << QByteArray("DEMAND") << 108;
    QTest::newRow("reserved 3") << 3 << QByteArray("!") << -2;
    QTest::newRow("reserved 10") << 10 << QByteArray("!") << -2;
    QTest::newRow("reserved 12") << 12 << QByteArray("!") << -2;
    // ALL_MODES has the value -1, but it is reached only through modeFromName: modeName(-1) yields
    // "!".
    QTest::newRow("ALL_MODES only by name") << -1 << QByteArray("!") << -2;
    QTest::newRow("unknown") << -2 << QByteArray("!") << -2;
    QTest::newRow("other") << 99 << QByteArray("?") << -2;
}

void TestRecords::modeNames()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, name);
    QFETCH(int, back);
    QCOMPARE(QByteArray(modeName(XE::VentilationMode(mode))), name);
    QCOMPARE(int(modeFromName(name.constData())), back);
    // Checked again in every row: the name lookup is exact and case-sensitive.
    QCOMPARE(int(modeFromName("ALL_MODES")), -1);
    QCOMPARE(int(modeFromName("ippv")), -2); // case matters
}

void TestRecords::modeGroups_data()
{
    // One mode and its expected membership in the CPR, RSI and mandatory groups.
    struct Row
    {
        XE::VentilationMode mode;
        bool cpr;
        bool rsi;
        bool mandatory;
    };
    // Covers every mode in the tests' list once; CPR152 and CPR302 are CPR without being
    // mandatory, and RSI_CONT is the only RSI mode that is mandatory.
    constexpr Row rows[] = {
        {XE::VentilationMode::SPV, false, false, true},         {XE::VentilationMode::SVV, false, false, true},
        {XE::VentilationMode::IPPV, false, false, true},        {XE::VentilationMode::BiLevel, false, false, true},
        {XE::VentilationMode::CPAP_ASB, false, false, false},   {XE::VentilationMode::PCV, false, false, true},
        {XE::VentilationMode::SIMV, false, false, true},        {XE::VentilationMode::SIPPV, false, false, false},
        {XE::VentilationMode::PRVC, false, false, true},        {XE::VentilationMode::APCV, false, false, true},
        {XE::VentilationMode::CPR100, true, false, true},       {XE::VentilationMode::CPR152, true, false, false},
        {XE::VentilationMode::CPR302, true, false, false},      {XE::VentilationMode::INHALATION, false, false, false},
        {XE::VentilationMode::RSI_DEMAND, false, true, false},  {XE::VentilationMode::RSI_CONT, false, true, true},
        {XE::VentilationMode::RSI_MANUAL, false, true, false},  {XE::VentilationMode::DEMAND, false, false, false},
    };
    QTest::addColumn<XE::VentilationMode>("mode");
    QTest::addColumn<bool>("cpr");
    QTest::addColumn<bool>("rsi");
    QTest::addColumn<bool>("mandatory");
    for (const Row& row : rows)
        QTest::addRow("%s", modeName(row.mode)) << row.mode << row.cpr << row.rsi << row.mandatory;
}

void TestRecords::modeGroups()
{
    QFETCH(XE::VentilationMode, mode);
    QTEST(XE::isCprMode(mode), "cpr");
    QTEST(XE::isRsiMode(mode), "rsi");
    QTEST(XE::isMandatoryMode(mode), "mandatory");
}

void TestRecords::blockMean()
{
    SensorDataHdr block;
    // A new block has no samples, and its mean is 0 rather than a division by zero.
    QCOMPARE(block.mean(), 0);
    block.count = 2;
    block.samples[0] = 1;
    block.samples[1] = 2;
    // (1 + 2) / 2 truncates to 1.
    QCOMPARE(block.mean(), 1);
    // A full block of INT32_MAX samples sums past 32 bits; the mean must still come out as
    // INT32_MAX.
    block.count = SensorDataHdr::capacity;
    for (int i = 0; i < block.count; ++i)
        block.samples[i] = std::numeric_limits<int32_t>::max(); // the sum needs more than 32 bits
    QCOMPARE(block.mean(), std::numeric_limits<int32_t>::max());
    block.samples[0] = -3;
    block.samples[1] = -4;
    block.count = 2;
    // (-3 + -4) / 2 = -3.5, truncated toward zero to -3.
    QCOMPARE(block.mean(), -3); // truncating
}

void TestRecords::batteryHelpers_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("statusWord");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("charging");
    QTest::addColumn<bool>("discharging");
    // An absent battery reports no error, charging or discharging, even at a current of 50000.
    QTest::newRow("absent") << false << 0 << 50000 << false << false << false;
    // With the good bit 0x80 set and a current of exactly 30000 it is idle, so the charging
    // threshold is exclusive.
    QTest::newRow("good, idle") << true << 0x80 << 30000 << false << false << false;
    // Without the good bit a present battery is in error, and 30001 counts as charging.
    QTest::newRow("no good bit") << true << 0 << 30001 << true << true << false;
    // With both fault bits set it is in error even though the good bit is set; -30001 counts as
    // discharging.
    QTest::newRow("both fault bits") << true << (0x80 | 0x4000 | 0x800) << -30001 << true << false << true;
    // One fault bit alone is no error, and -30000 is not yet discharging.
    QTest::newRow("one fault bit") << true << (0x80 | 0x800) << -30000 << false << false << false;
}

void TestRecords::batteryHelpers()
{
    QFETCH(bool, present);
    QFETCH(int, statusWord);
    QFETCH(int, current);
    BatteryInfo info;
    info.batteryPresent = present;
    info.statusWord = statusWord;
    info.current_now = current;
    QTEST(info.hasError(), "error");
    QTEST(info.isCharging(), "charging");
    QTEST(info.isDischarging(), "discharging");
}

void TestRecords::newRecords()
{
    // An unknown remaining time is -1, not 0.
    QCOMPARE(BatteryInfo().secondsRemaining, -1);
    const CalibrationData calibration;
    // A new CalibrationData starts from fixed table values rather than zeros.
    QCOMPARE(calibration.flowCalFlow[1], int16_t(269));
    QCOMPARE(calibration.flowCalFlow[13], int16_t(23040));
    QCOMPARE(calibration.valveCalState, int16_t(0));
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
