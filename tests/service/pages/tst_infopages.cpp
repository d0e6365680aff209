/*
 * Qt Test cases for the device information page (DeviceInfo) and the battery information page
 * (BatteryInfoPage), each in its operator and service variant. Every test function gets a fresh
 * PagesFixture, sets fake device data on fixture->io or settings through the fixture's index
 * operator, and only then builds the page. It then checks the page's per-line texts, line and row
 * boxes, soft-key behaviour and text-length tests. The drawing test also grabs the widget and
 * counts dark pixels to prove that each shown line really paints something.
 */
#include "core/diagnostics/Global.h"
#include "service/pages/BatteryInfoPage.h"
#include "service/pages/DeviceInfo.h"
#include "tests/service/pages/PagesFixture.h"
#include "tests/support/Screenshots.h"
#include "ui/kit/NumberEdit.h"
#include "ui/kit/Resource.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

// Lets BatteryInfo be a QTest data column, so batteryRows_data can use addColumn<BatteryInfo> and
// batteryRows can use QFETCH.
Q_DECLARE_METATYPE(BatteryInfo)

namespace {

// Seconds per day and per hour, used to build maintenance counters such as 36 * hour = 129600 s.
constexpr int day = 86400;
constexpr int hour = 3600;

// Pixels clearly darker than the white background.
int inkIn(const QImage& image, const QRect& area)
{
    // Counts pixels whose grey level is below 128; an all-white area gives 0.
    int n = 0;
    // QRect's bottom() and right() are inclusive, hence the <= bounds; a rect from (10,10) to
    // (309,38) scans 300 x 29 pixels.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += qGray(image.pixel(x, y)) < 128;
    return n;
}

} // namespace

// The device information page and the battery information page, both variants, in English.
class TestInfoPages : public QObject
{
    Q_OBJECT

private slots:
    // A new fixture per test function, so io values and settings written by one test never reach
    // the next.
    void init() { fixture = std::make_unique<PagesFixture>(); }
    void cleanup() { PagesFixture::finish(fixture); }
    // Runs once after the last test function, not per test.
    void cleanupTestCase() { Resource::release(); }

    void maintenanceLine_data();
    void maintenanceLine();
    void deviceIdLine_data();
    void deviceIdLine();
    void variantsShowTheirLines();
    void lastFunctionCheckLine();
    void settingMaintenanceOncePerVisit();
    void operatorVariantHasNoMaintenanceKey();
    void deviceInfoTextLengthTests();
    void deviceInfoDrawsItsLines_data();
    void deviceInfoDrawsItsLines();

    void batteryRows_data();
    void batteryRows();
    void batteryPageFollowsRecordsAndReleasesOnce();
    void batteryTextLengthTests();

private:
    // Builds the page on the fixture's context and display; `service` picks the variant, and both
    // variants get the same operator title string here.
    DeviceInfo* deviceInfo(bool service)
    {
        return new DeviceInfo(fixture->context(), &fixture->display, service, I18nString(PATH::menus_operator_deviceInfo));
    }

    std::unique_ptr<PagesFixture> fixture;
};

// Seconds are turned into whole days by rounding to nearest: 36 h = 1.5 days shows 2, 11 h shows
// 0. The operator variant shows only the plain sentence when no counter is set or it has run out,
// while the service variant shows the overdue form. A count that rounds to 1000 days or more (999
// days 12 h already does) yields no line at all.
void TestInfoPages::maintenanceLine_data()
{
    QTest::addColumn<bool>("service");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("expected");
    const QString due = QStringLiteral("Maintenance required in %1 days.");
    const QString overdue = QStringLiteral("Maintenance required for %1 days already.");
    QTest::newRow("none set, operator") << false << 0 << QStringLiteral("Maintenance required.");
    QTest::newRow("none set, service") << true << 0 << overdue.arg(0);
    QTest::newRow("36 h rounds up") << false << 36 * hour << due.arg(2);
    QTest::newRow("11 h rounds down") << true << 11 * hour << due.arg(0);
    // Ten days overdue is expected to read 9 days, not 10.
    QTest::newRow("ten days overdue, service") << true << -10 * day << overdue.arg(9);
    QTest::newRow("ten days overdue, operator") << false << -10 * day << QStringLiteral("Maintenance required.");
    QTest::newRow("999 days and 11 h") << false << 999 * day + 11 * hour << due.arg(999);
    QTest::newRow("999.5 days: no line") << false << 999 * day + 12 * hour << QString();
    QTest::newRow("1000 days: no line") << true << 1000 * day << QString();
}

void TestInfoPages::maintenanceLine()
{
    QFETCH(bool, service);
    QFETCH(int, seconds);
    QFETCH(QString, expected);
    // Written before deviceInfo() builds the page.
    fixture->io.maintenanceSeconds = seconds;
    QCOMPARE(deviceInfo(service)->lineText(DeviceInfo::Line::Maintenance), expected);
}

// The device number is shown as eight lower-case hex digits with leading zeros: 4660 = 0x1234
// gives 00001234, and -1 gives ffffffff as its 32-bit pattern.
void TestInfoPages::deviceIdLine_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("expected");
    QTest::newRow("4660") << 4660 << QStringLiteral("Device id: 00001234");
    QTest::newRow("zero") << 0 << QStringLiteral("Device id: 00000000");
    QTest::newRow("all bits, lower case") << -1 << QStringLiteral("Device id: ffffffff");
    QTest::newRow("more than eight digits never") << 0x7abcdef0 << QStringLiteral("Device id: 7abcdef0");
}

void TestInfoPages::deviceIdLine()
{
    QFETCH(int, number);
    QFETCH(QString, expected);
    fixture->io.versionInfo.deviceNumber = number;
    QCOMPARE(deviceInfo(false)->lineText(DeviceInfo::Line::DeviceId), expected);
}

// The operator variant leaves the versions and operating-hours lines empty, and its maintenance
// line sits higher as a result: its box starts at y 114 against 196 in the service variant.
void TestInfoPages::variantsShowTheirLines()
{
    fixture->io.versionInfo.overall.name = QStringLiteral("1.5.0");
    fixture->io.versionInfo.mainboardEpc = 7;
    fixture->io.versionInfo.assemblyEpc = 12;
    (*fixture)["serialDevice"].set(123456);
    (*fixture)["uptime"].set(3 * hour + 5 * 60 + 59);
    DeviceInfo* const page = deviceInfo(false);
    QCOMPARE(page->lineText(DeviceInfo::Line::SoftwareVersion), QStringLiteral("Software version: 1.5.0"));
    QCOMPARE(page->lineText(DeviceInfo::Line::SerialNumber), QStringLiteral("Device serial number: 123456"));
    QVERIFY(page->lineText(DeviceInfo::Line::Versions).isEmpty());
    QVERIFY(page->lineText(DeviceInfo::Line::OperatingHours).isEmpty());
    QCOMPARE(page->lineBox(DeviceInfo::Line::Maintenance), QRect(QPoint(10, 114), QPoint(314, 133)));

    DeviceInfo* const service = deviceInfo(true);
    // Revisions without a value show "-"; the epc revision is not set by this test.
    QCOMPARE(service->lineText(DeviceInfo::Line::Versions),
             QStringLiteral("epc revision: 3601\nmsp revision: -\nxe revision: -\nmainboard revision/assembly: 7/12"));
    QCOMPARE(service->lineText(DeviceInfo::Line::OperatingHours), QStringLiteral("total operating hours: 3:05"));
    QCOMPARE(service->lineBox(DeviceInfo::Line::Maintenance), QRect(QPoint(10, 196), QPoint(314, 215)));
}

// A stored value of 0 means no function check yet and shows "-"; otherwise the seconds since epoch
// are shown as local date and time in the yyyy-MM-dd hh:mm form.
void TestInfoPages::lastFunctionCheckLine()
{
    DeviceInfo* const page = deviceInfo(false);
    (*fixture)["lastFunctioncheck"].set(0);
    QCOMPARE(page->lineText(DeviceInfo::Line::LastFunctionCheck), QStringLiteral("Last successful function check: -"));
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 15));
    (*fixture)["lastFunctioncheck"].set(int(when.toSecsSinceEpoch()));
    QCOMPARE(page->lineText(DeviceInfo::Line::LastFunctionCheck),
             QStringLiteral("Last successful function check: 2024-03-05 14:15"));
}

// Only the service variant offers the middle key. Key_E opens a number entry prefilled with 730
// days, and three Key_W presses take it through to confirmation. The confirmation closes the
// entry, writes exactly one log entry, and stores now + 730 days in the "maintenance" setting,
// with a 5 s tolerance for the test's own run time. It then disables the middle key, so a second
// Key_E opens nothing until the page is opened again.
void TestInfoPages::settingMaintenanceOncePerVisit()
{
    DeviceInfo* const page = deviceInfo(true);
    QCOMPARE(page->softKeys().buttonText(Dialog::Middle).qstring(), QStringLiteral("set maint."));
    PagesFixture::press(Qt::Key_E);
    NumberEdit* const entry = page->maintenanceEntry();
    QVERIFY(entry);
    QCOMPARE(QByteArray(entry->digits()), QByteArray("730"));
    PagesFixture::press({Qt::Key_W, Qt::Key_W, Qt::Key_W});
    QVERIFY(!page->maintenanceEntry());
    QCOMPARE(fixture->io.entries.size(), 1);
    QVERIFY(fixture->io.entries.front().line.contains("maintenance counter set to x days\t730\t"));
    const qint64 due = (*fixture)["maintenance"].get();
    QVERIFY(qAbs(due - QDateTime::currentSecsSinceEpoch() - 730LL * day) < 5);
    QVERIFY(!page->softKeys().isButtonEnabled(Dialog::Middle));
    PagesFixture::press(Qt::Key_E);
    QVERIFY(!page->maintenanceEntry());
    QCOMPARE(page->lineText(DeviceInfo::Line::Maintenance), QStringLiteral("Maintenance required in 730 days."));

    // "ok" closes the page; the opener deletes it.
    QSignalSpy closed(page, &DeviceInfo::close);
    PagesFixture::press(Qt::Key_W);
    QCOMPARE(closed.size(), 1);
}

// Without a middle key label, Key_E neither opens an entry nor writes a log entry.
void TestInfoPages::operatorVariantHasNoMaintenanceKey()
{
    DeviceInfo* const page = deviceInfo(false);
    QVERIFY(page->softKeys().buttonText(Dialog::Middle).qstring().isEmpty());
    PagesFixture::press(Qt::Key_E);
    QVERIFY(!page->maintenanceEntry());
    QVERIFY(fixture->io.entries.isEmpty());
}

// Names are compared in order. The texts are joined with an empty separator and use worst-case
// samples such as "v99.99" and 999 days; the last test, the function-check line, is measured in a
// 305 x 20 box.
void TestInfoPages::deviceInfoTextLengthTests()
{
    const mkList<TLT::Test> tests = deviceInfo(false)->getTextLengthTests();
    QStringList names;
    QStringList texts;
    for (const TLT::Test& test : tests) {
        names.append(test.name);
        texts.append(test.joinedText(QString()));
    }
    QCOMPARE(names, QStringList({"device info title", "operator menu device info", "next maintenance",
                                 "maintenance overdue", "device-id", "device-sn", "function check"}));
    QVERIFY(texts.contains(QStringLiteral("Software version: v99.99")));
    QVERIFY(texts.contains(QStringLiteral("Maintenance required in 999 days.")));
    QCOMPARE(tests.back().box, QSize(305, 20));
}

void TestInfoPages::deviceInfoDrawsItsLines_data()
{
    QTest::addColumn<bool>("service");
    QTest::newRow("operator") << false;
    QTest::newRow("service") << true;
}

// Runs for both variants with a 1.5-day maintenance counter, so the maintenance line is never
// empty.
void TestInfoPages::deviceInfoDrawsItsLines()
{
    QFETCH(bool, service);
    fixture->io.maintenanceSeconds = 36 * hour;
    DeviceInfo* const page = deviceInfo(service);
    const QImage image = page->grab().toImage();
    // Keeps the grabbed image under a per-variant name for inspection.
    keepScreenshot(image, service ? QStringLiteral("deviceinfo-service") : QStringLiteral("deviceinfo-operator"));
    QVERIFY(inkIn(image, QRect(QPoint(10, 10), QPoint(309, 38))) > 0); // the title
    for (int i = 0; i < DeviceInfo::lineCount; ++i) {
        const auto line = DeviceInfo::Line(i);
        const bool shown = !page->lineText(line).isEmpty();
        // Every line is shown in the service variant; the operator variant hides exactly the
        // versions and operating-hours lines.
        QCOMPARE(shown, service || (line != DeviceInfo::Line::Versions && line != DeviceInfo::Line::OperatingHours));
        // The operator variant has no versions block: its box lies over the device id and serial lines.
        if (shown || service)
            QCOMPARE(inkIn(image, page->lineBox(line)) > 0, shown);
    }
    // Nothing below the last line but the soft keys.
    const int last = page->lineBox(DeviceInfo::Line::Maintenance).bottom();
    // The rect assumes a 320 x 240 page and ends one pixel above the soft keys.
    QCOMPARE(inkIn(image, QRect(QPoint(0, last + 1), QPoint(319, 240 - page->softKeys().height() - 1))), 0);
}

void TestInfoPages::batteryRows_data()
{
    QTest::addColumn<BatteryInfo>("info");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");
    BatteryInfo none;
    BatteryInfo full;
    full.statusFlag = true;
    full.batteryPresent = true;
    full.meteredValid = true;
    full.serial_number = 123;
    full.energy_full = 49420000;
    full.cycle_count = 3;
    full.capacity = 70;
    full.temp = 255;
    full.current_now = -1500000;
    full.voltage_now = 12345678;
    full.adc_battery = 12600;
    full.adc_net = 0;
    for (int row = 0; row < BatteryInfoPage::operatorRowCount; ++row)
        QTest::addRow("empty record, row %d", row) << none << row << QStringLiteral("-");
    QTest::newRow("serial number ends with a blank") << full << 0 << QStringLiteral("123 ");
    QTest::newRow("capacity in Wh") << full << 1 << QStringLiteral("49.42 Wh");
    QTest::newRow("cycles") << full << 2 << QStringLiteral("3 ");
    QTest::newRow("state") << full << 3 << QStringLiteral("70 %");
    QTest::newRow("temperature") << full << 4 << QStringLiteral("25.5 \u2103");
    QTest::newRow("discharge current") << full << 5 << QStringLiteral("-1500 mA");
    QTest::newRow("six significant digits") << full << 6 << QStringLiteral("12.3457 V");
    // Row 7 is the heading of the metered values and never has a value text.
    QTest::newRow("heading has no value") << full << 7 << QString();
    QTest::newRow("battery voltage") << full << 8 << QStringLiteral("12.6 V");
    QTest::newRow("net voltage zero") << full << 9 << QStringLiteral("0 V");
    // Clearing statusFlag hides the pack data (row 1) but not the state in row 3, which stays at
    // "70 %" while batteryPresent is set. Clearing meteredValid hides the metered battery voltage
    // in row 8.
    BatteryInfo presentOnly = full;
    presentOnly.statusFlag = false;
    presentOnly.meteredValid = false;
    QTest::newRow("pack data invalid") << presentOnly << 1 << QStringLiteral("-");
    QTest::newRow("present without pack data") << presentOnly << 3 << QStringLiteral("70 %");
    QTest::newRow("metered invalid") << presentOnly << 8 << QStringLiteral("-");
}

void TestInfoPages::batteryRows()
{
    QFETCH(BatteryInfo, info);
    QFETCH(int, row);
    QFETCH(QString, expected);
    // valueText is static and depends only on the record and the row, so rows are checked without
    // building a page.
    QCOMPARE(BatteryInfoPage::valueText(info, row), expected);
}

// A record sent before construction is shown at once, and building the page requests battery data
// exactly once. A later record replaces the shown one. The value rows are 150 wide and 14 high;
// row 8 starts 38 pixels below row 6, because the heading in row 7 lies between them. Key_E does
// not close this page, Key_W does. Deleting the page releases the battery data exactly once.
void TestInfoPages::batteryPageFollowsRecordsAndReleasesOnce()
{
    BatteryInfo first;
    first.statusFlag = true;
    first.serial_number = 42;
    fixture->io.sendBatteryInfo(first);
    auto* const page = new BatteryInfoPage(fixture->context(), &fixture->display, false, I18nString(PATH::menus_operator_batteryInfo));
    QCOMPARE(page->shownRows(), 4);
    QCOMPARE(BatteryInfoPage::valueText(page->shownRecord(), 0), QStringLiteral("42 ")); // at once
    QCOMPARE(fixture->io.batteryRequests, 1);
    BatteryInfo next = first;
    next.serial_number = 43;
    fixture->io.sendBatteryInfo(next);
    QCOMPARE(page->shownRecord().serial_number, 43);
    QCOMPARE(BatteryInfoPage::labelText(0), QStringLiteral("Serial number"));
    QCOMPARE(page->rowBox(6), QRect(10, 123, 150, 14));
    QCOMPARE(page->rowBox(8), QRect(10, 161, 150, 14));
    // The heading of the metered values has no value: it runs on through the value's place.
    QCOMPARE(page->rowBox(7), QRect(10, 147, 300, 14));
    QCOMPARE(page->rowBox(9).bottom(), 188);

    QSignalSpy closed(page, &BatteryInfoPage::close);
    PagesFixture::press(Qt::Key_E);
    QVERIFY(closed.isEmpty());
    PagesFixture::press(Qt::Key_W);
    QCOMPARE(closed.size(), 1);
    delete page;
    QCOMPARE(fixture->io.batteryReleases, 1);
}

void TestInfoPages::batteryTextLengthTests()
{
    // The operator variant has five text-length tests. The last one names its string path rather
    // than a literal text and is measured in the 150 x 14 box its value row uses.
    auto* const operatorPage =
        new BatteryInfoPage(fixture->context(), &fixture->display, false, I18nString(PATH::menus_operator_batteryInfo));
    const mkList<TLT::Test> operatorTests = operatorPage->getTextLengthTests();
    QCOMPARE(int(operatorTests.size()), 5);
    QCOMPARE(operatorTests.back().describe(QString()), QStringLiteral("strings/operator/batInfo_capacity"));
    QCOMPARE(operatorTests.back().box, QSize(150, 14));

    // The service variant's own labels are tested too, each in the box it is drawn in.
    auto* const page = new BatteryInfoPage(fixture->context(), &fixture->display, true, I18nString(PATH::menus_service_spbatinfo));
    // The service variant shows all ten rows. It has eleven tests: the title first, then one per
    // row in row order, which is why row r maps to tests[r + 1].
    QCOMPARE(page->shownRows(), 10);
    const mkList<TLT::Test> list = page->getTextLengthTests();
    const std::vector<TLT::Test> tests(list.begin(), list.end());
    QCOMPARE(int(tests.size()), 11);
    QCOMPARE(tests.front().name, QStringLiteral("battery info title"));
    for (int row = 0; row < page->shownRows(); ++row) {
        const TLT::Test& test = tests[size_t(row) + 1];
        QCOMPARE(test.name, QStringLiteral("battery info"));
        QCOMPARE(test.joinedText(QString()), BatteryInfoPage::labelText(row));
        QCOMPARE(test.box, page->rowBox(row).size());
        const QFontMetrics metrics(Resource::getFont(test.fontSize));
        // The label is laid out with the test's own font and flags inside its box, and the needed
        // width must not exceed the box width.
        const QRect needed = metrics.boundingRect(QRect(QPoint(0, 0), test.box), test.flags, test.joinedText(QString()));
        QVERIFY2(needed.width() <= test.box.width(), qPrintable(test.joinedText(QString())));
    }
    // tests[8] is row 7, the heading; describe() quotes literal texts.
    QCOMPARE(tests[8].describe(QString()), QStringLiteral("\"internally metered values:\""));
}

QTEST_MAIN(TestInfoPages)
#include "tst_infopages.moc"
