/*
 * Qt Test cases for StatusLine, built as a child of a 320 × 240 widget over an AlarmFixture that
 * supplies settings, alarms and the I/O fake. Pixel checks grab the line and compare a region
 * against the expected picture drawn over the ":statusline" background at the same point, through
 * the helpers in the anonymous namespace. Timers are not waited for: their handlers
 * (clockTimeoutEvent, maintenanceTimeoutEvent) and private slots (through invokeMethod) are called
 * directly, and the line's members such as batteryImage, muted and shownTime are read and set
 * directly.
 */
#include "core/io/BatteryInfo.h"
#include "tests/core/alarms/AlarmFixture.h"
#include "tests/support/PaintCounter.h"
#include "tests/support/Screenshots.h"
#include "ui/kit/Resource.h"
#include "ui/views/StatusLine.h"

#include <QPainter>
#include <QFontMetrics>
#include <QTest>

namespace {

QImage pictureOf(const QString& name)
{
    // The picture is checked before use, then converted from its pixmap to a QImage for pixel
    // comparison.
    const QuiloImage* image = Resource::getQuiloImage(name);
    image->check();
    return image->pixmap.toImage();
}

// Whether `shown` holds `picture` drawn over the line's background at `at`, pixel for pixel.
bool shows(const QImage& shown, const QImage& picture, const QPoint& at)
{
    // The expected picture is built on a fresh copy of the background, so the line's own
    // background must start at its top-left corner for the coordinates to match; premultiplied
    // ARGB is the format QPainter draws on fastest.
    QImage expected = pictureOf(QStringLiteral(":statusline")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&expected);
    painter.drawImage(at, picture);
    painter.end();
    const QRect area(at, picture.size());
    // Only the picture's rectangle is compared, both sides converted to RGB32 so alpha and format
    // differences do not count; e.g. the battery at (3, 3) compares the rectangle from (3, 3) of
    // the picture's size.
    return shown.copy(area).convertToFormat(QImage::Format_RGB32)
           == expected.copy(area).convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The status line: battery picture, mute sign, clock, mode name, title and maintenance sign.
class TestStatusLine : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fx = std::make_unique<AlarmFixture>();
        // Makes sure the resource singleton exists before the status line reads pictures and
        // rectangles from it.
        Resource::instance();
        screen = std::make_unique<QWidget>();
        screen->setGeometry(0, 0, 320, 240);
        // The line takes the fixture's basics, settings and I/O fake through its ScreenContext.
        line = new StatusLine(ScreenContext{*fx->basics, *fx->settings, fx->io}, screen.get()); // owned by the screen
        screen->show();
    }
    void cleanup()
    {
        // The screen goes first, deleting the line with it, before the fixture the line refers to.
        screen.reset();
        fx.reset();
    }
    void cleanupTestCase() { Resource::release(); }

    void batteryPicture_data();
    void batteryPicture();
    void batteryFollowsRecords();
    void clock();
    void muteSign();
    void modeNames_data();
    void modeNames();
    void titleReplacesMode();
    void maintenanceSign();
    void maintenanceTicksRepaintOnlyWhatChanges();
    void textLengthTests();

private:
    // grab renders the line as it is painted now.
    QImage shown() const { return line->grab().toImage(); }

    std::unique_ptr<AlarmFixture> fx;
    std::unique_ptr<QWidget> screen;
    StatusLine* line = nullptr;
};

void TestStatusLine::batteryPicture_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("statusWord");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("warning");

    // Absence (first row) and the 0x00 status word (second row) both give the fail picture.
    // Capacities 0–21 give battery_0, 22–28 battery_1, 29–49 battery_2, 50 and 60 battery_3, 70–89
    // battery_4, 90–100 battery_5. A current of 40000 adds the charge picture, 30000 does not.
    // Capacities above 100 or below 0 are logged as a warning and drawn as 0.
    QTest::newRow("none") << false << 0x80 << 80 << 0 << ":battery_fail" << false;
    QTest::newRow("fault") << true << 0x00 << 80 << 0 << ":battery_fail" << false;
    QTest::newRow("0") << true << 0x80 << 0 << 0 << ":battery_0" << false;
    QTest::newRow("21") << true << 0x80 << 21 << 0 << ":battery_0" << false;
    QTest::newRow("22") << true << 0x80 << 22 << 0 << ":battery_1" << false;
    QTest::newRow("28") << true << 0x80 << 28 << 0 << ":battery_1" << false;
    QTest::newRow("29") << true << 0x80 << 29 << 0 << ":battery_2" << false;
    QTest::newRow("49") << true << 0x80 << 49 << 0 << ":battery_2" << false;
    QTest::newRow("50") << true << 0x80 << 50 << 0 << ":battery_3" << false;
    QTest::newRow("70") << true << 0x80 << 70 << 0 << ":battery_4" << false;
    QTest::newRow("89") << true << 0x80 << 89 << 0 << ":battery_4" << false;
    QTest::newRow("90") << true << 0x80 << 90 << 0 << ":battery_5" << false;
    QTest::newRow("100") << true << 0x80 << 100 << 0 << ":battery_5" << false;
    QTest::newRow("60 charging") << true << 0x80 << 60 << 40000 << ":battery_3_charge" << false;
    QTest::newRow("60 at the threshold") << true << 0x80 << 60 << 30000 << ":battery_3" << false;
    QTest::newRow("120") << true << 0x80 << 120 << 0 << ":battery_0" << true;
    QTest::newRow("-1 charging") << true << 0x80 << -1 << 40000 << ":battery_0_charge" << true;
}

void TestStatusLine::batteryPicture()
{
    QFETCH(bool, present);
    QFETCH(int, statusWord);
    QFETCH(int, capacity);
    QFETCH(int, current);
    QFETCH(QString, picture);
    QFETCH(bool, warning);

    BatteryInfo info;
    info.batteryPresent = present;
    info.statusWord = statusWord;
    info.capacity = capacity;
    info.current_now = current;
    // Clearing the captured messages makes the warning check see only what this call logs.
    fx->io.clear();
    QCOMPARE(StatusLine::getBatImage(info).name, picture);
    // The exact logged text, quotes included; for capacity 120 it reads "battery reports wrong
    // capacity: 120, forcing value to be 0".
    const QByteArray message = "\"battery reports wrong capacity: " + QByteArray::number(capacity)
                               + ", forcing value to be 0\"";
    QCOMPARE(fx->io.messages(Diagnostics::Warning).contains(message), warning);
}

void TestStatusLine::batteryFollowsRecords()
{
    QCOMPARE(line->batteryImage.name, QStringLiteral(":battery_fail")); // the I/O manager's first record
    BatteryInfo info;
    info.batteryPresent = true;
    info.statusWord = BatteryInfo::statusNoError;
    info.capacity = 95;
    // The line follows each battery record the I/O emits and redraws the picture at (3, 3).
    fx->io.emitBatteryInfo(info);
    QCOMPARE(line->batteryImage.name, QStringLiteral(":battery_5"));
    QVERIFY(shows(shown(), pictureOf(QStringLiteral(":battery_5")), QPoint(3, 3)));
}

void TestStatusLine::clock()
{
    // Hours, minutes and seconds each print as two zero-padded digits.
    line->shownTime = {7, 5, 3};
    QCOMPARE(line->clockText(), QStringLiteral("07:05:03"));
    line->shownTime = {23, 59, 59};
    QCOMPARE(line->clockText(), QStringLiteral("23:59:59"));
    QCOMPARE(line->clockTimer.interval(), 1000);
    QVERIFY(line->clockTimer.isActive());
    // A tick replaces whatever is held with the current time of day, so hour 25 comes back below
    // 24.
    line->shownTime = {25, 0, 0}; // never the time of day: the next tick takes the current time
    line->clockTimeoutEvent();
    QVERIFY(line->shownTime.hour < 24);
    // No digit is cut at the clock box's edge.
    const int boxWidth = global::resource->statusRects[0].width(); // the clock box
    // "28:08:08" serves as the widest sample for the clock font; it must fit the first status
    // rectangle, the clock box.
    QVERIFY(QFontMetrics(line->clockFont).horizontalAdvance(QStringLiteral("28:08:08")) <= boxWidth);
}

void TestStatusLine::muteSign()
{
    AlarmManager& manager = *fx->manager;
    // The line is connected here by hand, since only the status line, not the whole screen, is
    // built.
    QObject::connect(&manager, &AlarmManager::alarmsMuted, line, &StatusLine::setMute);
    const QImage on = pictureOf(QStringLiteral(":statusline-alarm_on"));
    const QImage mute = pictureOf(QStringLiteral(":statusline-alarm_mute"));
    // The alarm sign sits at (66, 4) and swaps between the on and mute pictures.
    QVERIFY(shows(shown(), on, QPoint(66, 4)));
    manager.toggleMute(); // key O
    QVERIFY(line->muted);
    QVERIFY(shows(shown(), mute, QPoint(66, 4)));
    // Keeps the muted line as a named screenshot.
    keepScreenshot(shown(), "statusline-muted");
    // The two minutes run out (the mute timer's slot).
    QVERIFY(QMetaObject::invokeMethod(&manager, "stopMuting"));
    QVERIFY(!line->muted);
    QVERIFY(shows(shown(), on, QPoint(66, 4)));
}

void TestStatusLine::modeNames_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("name");

    // Rows of mode, language code and expected name; CPR100 is translated per language while IPPV
    // and BiLevel keep their names.
    QTest::newRow("IPPV") << "IPPV" << "DEDE" << "IPPV";
    QTest::newRow("BiLevel German") << "BiLevel" << "DEDE" << "BiLevel";
    QTest::newRow("CPR100 German") << "CPR100" << "DEDE" << "CPR kont.";
    QTest::newRow("CPR100 English") << "CPR100" << "ENGB" << "CPR cont.";
    QTest::newRow("CPR100 Russian") << "CPR100" << "RURU" << "CPR непр.";
    QTest::newRow("RSI_CONT English") << "RSI_CONT" << "ENGB" << "RSI IPPV";
    QTest::newRow("RSI_DEMAND French") << "RSI_DEMAND" << "FRFR" << "RSI Dem.";
}

void TestStatusLine::modeNames()
{
    QFETCH(QString, mode);
    QFETCH(QString, language);
    QFETCH(QString, name);
    // A failed setByPath fails the row before the text is compared.
    QVERIFY((*fx)["language"].setByPath(BasicsPath(QStringLiteral("settings/language/") + language)));
    QVERIFY((*fx)["ventilationMode"].setByPath(BasicsPath(QStringLiteral("settings/ventilationMode/") + mode)));
    QCOMPARE(line->modeText(), name);
}

void TestStatusLine::titleReplacesMode()
{
    const QImage modeBox = pictureOf(QStringLiteral(":statusline-modus"));
    // A 4 × 4 corner of the mode box that the mode name never covers, so any drawing over it means
    // the title is shown.
    const QImage corner = modeBox.copy(0, 0, 4, 4); // free of the mode name
    const QPoint modeAt(320 - modeBox.width(), 0);
    QVERIFY(shows(shown(), corner, modeAt));
    line->setTitle(I18nString(BasicsPath("strings/misc/functionCheck")));
    (*fx)["ventilationMode"].set(int(XE::VentilationMode::CPR100));
    QVERIFY(!shows(shown(), corner, modeAt));
    line->setTitle(I18nString());
    QVERIFY(shows(shown(), corner, modeAt));
}

void TestStatusLine::maintenanceSign()
{
    // Due at once: "settings/maintenance" at its minimum.
    (*fx)["maintenance"].set((*fx)["maintenance"].getMinValue());
    // Its left edge shares pixels with the mute sign, its right edge with the clock's box.
    const QImage sign = pictureOf(QStringLiteral(":test_maintenance")).copy(4, 0, 12, 20);
    // The sign blinks with a 500 ms tick.
    QCOMPARE(line->maintenanceTimer.interval(), 500);
    // Hidden (the main view): no blinking even when due.
    line->maintenanceTimeoutEvent();
    // The line starts with the sign hidden, so a tick leaves the blink off even when maintenance
    // is due.
    QVERIFY(!line->maintenanceBlink);
    line->setMaintenanceHidden(false); // the start view
    line->maintenanceTimeoutEvent();
    QVERIFY(line->maintenanceBlink);
    // The minimum maintenance setting gives zero or fewer seconds to maintenance, i.e. due.
    QCOMPARE(fx->io.secondsToMaintenance() <= 0, true);
    QVERIFY(shows(shown(), sign, QPoint(86, 4)));
    line->maintenanceTimeoutEvent();
    // Each tick while due toggles the blink, so the sign appears and disappears in turn at (86,
    // 4).
    QVERIFY(!shows(shown(), sign, QPoint(86, 4)));
}

void TestStatusLine::maintenanceTicksRepaintOnlyWhatChanges()
{
    Setting& maintenance = (*fx)["maintenance"];
    maintenance.set(maintenance.getMaxValue()); // not due
    line->setMaintenanceHidden(false);
    // Pending paints from building the line are processed before counting starts.
    QCoreApplication::processEvents();
    PaintCounter counter;
    line->installEventFilter(&counter);
    // Each tick is counted on its own: the counter is reset, the tick handled and the queued
    // events processed before the paints are read.
    const auto paintsOfTick = [this, &counter] {
        counter.paints = 0;
        line->maintenanceTimeoutEvent();
        QCoreApplication::processEvents();
        return counter.paints;
    };
    // Nothing to show in either phase: the ticks leave the line alone.
    QCOMPARE(paintsOfTick(), 0);
    QCOMPARE(paintsOfTick(), 0);
    maintenance.set(maintenance.getMinValue()); // due
    // Blink forced off, so the next tick turns the sign on: one paint.
    line->maintenanceBlink = false;
    QCOMPARE(paintsOfTick(), 1); // the sign appears
    maintenance.set(maintenance.getMaxValue());
    // Turning the blink off needs a repaint to erase the sign even though maintenance is no longer
    // due; the tick after has nothing to change.
    QCOMPARE(paintsOfTick(), 1); // and is erased, though no longer due
    QCOMPARE(paintsOfTick(), 0);
}

void TestStatusLine::textLengthTests()
{
    const mkList<TLT::Test> tests = line->getTextLengthTests();
    // Sixteen tests: the first is the IPPV mode name in an 88 × 27 box, the last the
    // function-check title in a 155 × 29 box, all named "statusline" at font size 16.
    QCOMPARE(tests.size(), std::size_t(16));
    QCOMPARE(tests.front().texts.front().key(), BasicsPath("strings/vModes/IPPV"));
    QCOMPARE(tests.front().box, QSize(88, 27));
    QCOMPARE(tests.back().texts.front().key(), BasicsPath("strings/misc/functionCheck"));
    QCOMPARE(tests.back().box, QSize(155, 29));
    for (const TLT::Test& test : tests) {
        QCOMPARE(test.name, QStringLiteral("statusline"));
        QCOMPARE(test.fontSize, 16);
    }
}

QTEST_MAIN(TestStatusLine)
#include "tst_statusline.moc"
