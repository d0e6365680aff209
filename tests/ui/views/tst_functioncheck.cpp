/*
 * Checks the function-check screen and its result record in pieces. FunctionCheckResult is fed
 * outcomes, controller bits, filter and maintenance times on its own, and compared by marks,
 * detail line names, title and log line. The screen is driven by front-panel key presses and by
 * controller mode and error signals from the fixture's recording I/O manager, and its pages are
 * compared pixel by pixel against resource pictures. Each test gets a fresh ViewsFixture whose
 * display window must be active so that key presses reach the screen. The last two tests measure
 * the screen's registered texts against their boxes in each language.
 */
#include "core/log/LogEntry_FCheck.h"
#include "tests/ui/views/ViewsFixture.h"
#include "ui/views/FunctionCheck.h"
#include "ui/views/StartView.h"
#include "ui/views/VentilationMode.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using Outcome = FunctionCheckResult::Outcome;

constexpr int day = 86400;
// A maintenance time 400 days away keeps maintenance marks and reminder lines out of every case
// that does not set its own time.
constexpr int farAway = 400 * day;

QImage pictureOf(const QString& name)
{
    const QuiloImage* const image = Resource::getQuiloImage(name);
    image->check();
    // Converting to RGB32 drops alpha and format differences, so the result compares equal to a
    // grab showing the same pixels.
    return image->pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

// Whether `shown` carries the picture `name` at `at`: every opaque pixel of the picture is there.
bool showsMark(const QImage& shown, QPoint at, const QString& name)
{
    const QuiloImage* const image = Resource::getQuiloImage(name);
    image->check();
    const QImage mark = image->pixmap.toImage();
    // Counting opaque pixels makes a mark without any report false instead of passing with nothing
    // compared.
    int opaque = 0;
    for (int y = 0; y < mark.height(); ++y) {
        for (int x = 0; x < mark.width(); ++x) {
            const QColor c = mark.pixelColor(x, y);
            // Only fully opaque pixels are compared, since partly transparent ones blend with the
            // background in the grab.
            if (c.alpha() != 255)
                continue;
            ++opaque;
            // Compared by RGB only; the grabbed pixel's alpha is left out.
            if (shown.pixelColor(at + QPoint(x, y)).rgb() != c.rgb())
                return false;
        }
    }
    return opaque > 0;
}

// The last component of each detail line's text path.
QStringList lineNames(const QList<I18nString>& lines)
{
    QStringList names;
    for (const I18nString& line : lines)
        names.append(line.key().qstring().section(QLatin1Char('/'), -1));
    return names;
}

int countEntries(const RecordingIoManager& io, const QByteArray& uid)
{
    int n = 0;
    for (const auto& entry : io.entries)
        n += entry.line.contains('\t' + uid + '\t');
    return n;
}

} // namespace

// The function-check screen: what the results page makes of the single results, the gauge, the pages
// and soft keys on the way, and the screen's place in the ventilation mode screen.
class TestFunctionCheck : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        f = std::make_unique<ViewsFixture>();
        // Maintenance far off and optQXT 0, no trigger accessory, are the defaults each test
        // starts from; tests needing others set them after init.
        f->io.setMaintenanceIn(farAway);
        (*f)["optQXT"].set(0);
        // Keys go to the focus widget of the active window, as the front panel's do.
        f->display.activateWindow();
        // Fails the test if the window never becomes active, which would leave key presses without
        // a receiver.
        QVERIFY(QTest::qWaitForWindowActive(&f->display));
    }
    void cleanup() { ViewsFixture::finish(f); }
    void cleanupTestCase() { Resource::release(); }

    void resultComposition_data();
    void resultComposition();
    void needleAngle_data();
    void needleAngle();
    void preparationCycle_data();
    void preparationCycle();
    void filterPage();
    void filterDueBelowAnHour_data();
    void filterDueBelowAnHour();
    void resultsWaitForTheController();
    void startViewItemOpensAndCancelReturns();
    void switchOffDuringTheCheck();
    void textLengthTests();
    void textsFitInEveryLanguage();

private:
    // The screen's own focus widget gets the key, as from the front panel.
    static void press(int key) { ViewsFixture::press(key); }
    FunctionCheck* startScreen()
    {
        auto* const check = new FunctionCheck(f->context(), &f->display); // deleted with the display's children
        // start shows the preparation page only; no controller command is sent yet, as
        // preparationCycle checks.
        check->start();
        return check;
    }
    // From the preparation page to the filter page: start, yes, the key test passed.
    void toFilterPage(FunctionCheck* check)
    {
        // The first W is start on the preparation page, the second answers yes to the alarm
        // question, which leads to the key test.
        press(Qt::Key_W);
        press(Qt::Key_W);
        QCOMPARE(check->getState(), FunctionCheck::State::KeyTest);
        // Each front-panel key once, ending with W; with optQXT 0 there is no trigger test, so the
        // screen moves straight on to the filter page.
        for (const char key : QByteArray("ODAC56T34E12W"))
            press(key);
        QCOMPARE(check->getState(), FunctionCheck::State::Filter);
    }
    void finishController(XE::DeviceMode last)
    {
        // The controller must report FunctionCheck first; the mode that follows is then taken as
        // its check ending.
        f->io.emitDeviceMode(XE::FunctionCheck);
        f->io.emitDeviceMode(last);
    }

    std::unique_ptr<ViewsFixture> f;
};

void TestFunctionCheck::resultComposition_data()
{
    QTest::addColumn<int>("alarm");
    QTest::addColumn<int>("keys");
    QTest::addColumn<int>("trigger");
    QTest::addColumn<quint64>("errors");
    QTest::addColumn<bool>("aborted");
    QTest::addColumn<bool>("filterDue");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QStringList>("marks");
    QTest::addColumn<bool>("passed");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("logTail");

    // Outcomes travel as ints because the data columns are ints; resultComposition casts them
    // back.
    const int ok = int(Outcome::Passed);
    const int no = int(Outcome::Failed);
    const int none = int(Outcome::NotTested);
    const QString success = QStringLiteral(":test_success");
    const QString failed = QStringLiteral(":test_failed");
    const QString attention = QStringLiteral(":test_attention");
    const QString manual = QStringLiteral(":test_manual");
    const QString maintenance = QStringLiteral(":test_maintenance");
    // The tail holds the overall result, alarm, keys, then seven controller fields; the trigger
    // has no field, as the keys-and-trigger row changes only the first and third.
    const QByteArray allOk("fcheck\tok\tok\tok\tok\tok\tok\tok\tok\tok\tok");

    QTest::newRow("all passed") << ok << ok << none << quint64(0) << false << false << farAway << QStringList{success}
                                << true << QStringList{} << allOk;
    // A failed alarm fails the check: failed and manual marks, the alarm line, a rerun request,
    // and failed in the overall and alarm fields.
    QTest::newRow("alarm not seen") << no << ok << none << quint64(0) << false << false << farAway
                                    << QStringList{failed, manual} << false << QStringList{"err_alarm", "msg_rerun"}
                                    << QByteArray("fcheck\tfailed\tfailed\tok\tok\tok\tok\tok\tok\tok\tok");
    QTest::newRow("keys and trigger failed")
        << ok << no << no << quint64(0) << false << false << farAway << QStringList{failed, attention, manual} << false
        << QStringList{"err_keys", "err_quilotrigger", "msg_rerun"}
        << QByteArray("fcheck\tfailed\tok\tfailed\tok\tok\tok\tok\tok\tok\tok");
    // A failed trigger alone keeps the check passed but adds the attention and manual marks and
    // its own line.
    QTest::newRow("trigger alone does not fail the check")
        << ok << ok << no << quint64(0) << false << false << farAway << QStringList{success, attention, manual} << true
        << QStringList{"err_quilotrigger"} << allOk;
    // An aborted controller check shows as err_supply_pressure and turns all seven controller
    // fields to not tested.
    QTest::newRow("controller aborted")
        << ok << ok << none << quint64(0) << true << false << farAway << QStringList{failed, manual} << false
        << QStringList{"err_supply_pressure", "msg_rerun"}
        << QByteArray("fcheck\tfailed\tok\tok\tnot tested\tnot tested\tnot tested\tnot tested\tnot tested\tnot "
                      "tested\tnot tested");
    // Hose bit 13 fails the sixth field of the tail and asks for a rerun.
    QTest::newRow("hose bit 13") << ok << ok << none << quint64(1u << 13) << false << false << farAway
                                 << QStringList{failed, manual} << false << QStringList{"err_hoseSystem", "msg_rerun"}
                                 << QByteArray("fcheck\tfailed\tok\tok\tok\tok\tfailed\tok\tok\tok\tok");
    // A repair bit replaces the rerun request with msg_repair even beside a hose fault; bits 10
    // and 11 fail fields eight and nine.
    QTest::newRow("hose bit 10 and repair bit 11")
        << ok << ok << none << quint64((1u << 10) | (1u << 11)) << false << false << farAway
        << QStringList{failed, manual} << false << QStringList{"err_hoseSystem", "msg_repair"}
        << QByteArray("fcheck\tfailed\tok\tok\tok\tok\tok\tok\tfailed\tfailed\tok");
    // Repair bit 15 fails the fourth field and has no line of its own besides msg_repair.
    QTest::newRow("repair bit 15") << ok << ok << none << quint64(1u << 15) << false << false << farAway
                                   << QStringList{failed, manual} << false << QStringList{"msg_repair"}
                                   << QByteArray("fcheck\tfailed\tok\tok\tfailed\tok\tok\tok\tok\tok\tok");
    // With bit 9 the last field fails, and msg_repair again takes the place of msg_rerun after the
    // alarm line.
    QTest::newRow("repair bit 9 with the alarm failed")
        << no << ok << none << quint64(1u << 9) << false << false << farAway << QStringList{failed, manual} << false
        << QStringList{"err_alarm", "msg_repair"}
        << QByteArray("fcheck\tfailed\tfailed\tok\tok\tok\tok\tok\tok\tok\tfailed");
    // Bits 8 and 16, just outside the range 9 to 15 that the other rows use, and bit 40 leave the
    // result passed.
    QTest::newRow("bits outside the seven ignored")
        << ok << ok << none << quint64((1u << 8) | (1u << 16) | (1ull << 40)) << false << false << farAway
        << QStringList{success} << true << QStringList{} << allOk;
    // A due filter asks for attention and manual action without failing the check.
    QTest::newRow("filter due") << ok << ok << none << quint64(0) << false << true << farAway
                                << QStringList{success, attention, manual} << true << QStringList{"filter_change"}
                                << allOk;
    // Zero seconds counts as overdue: a maintenance mark, but on a passed check no manual mark.
    QTest::newRow("maintenance overdue") << ok << ok << none << quint64(0) << false << false << 0
                                         << QStringList{success, maintenance} << true
                                         << QStringList{"maintenance_overdue"} << allOk;
    // Two days away gives only a reminder line and no mark; 61 days gives nothing at all.
    QTest::newRow("maintenance in 48 hours") << ok << ok << none << quint64(0) << false << false << 2 * day
                                             << QStringList{success} << true << QStringList{"maintenance_remind"}
                                             << allOk;
    QTest::newRow("maintenance in 61 days") << ok << ok << none << quint64(0) << false << false << 61 * day
                                            << QStringList{success} << true << QStringList{} << allOk;
    // Line order: maintenance, filter, supply pressure, keys, alarm, trigger, then the closing
    // request; a negative time counts as overdue too.
    QTest::newRow("everything wrong")
        << no << no << no << quint64(0) << true << true << -5 << QStringList{failed, attention, manual, maintenance}
        << false
        << QStringList{"maintenance_overdue", "filter_change", "err_supply_pressure", "err_keys", "err_alarm",
                       "err_quilotrigger", "msg_rerun"}
        << QByteArray("fcheck\tfailed\tfailed\tfailed\tnot tested\tnot tested\tnot tested\tnot tested\tnot "
                      "tested\tnot tested\tnot tested");
}

void TestFunctionCheck::resultComposition()
{
    QFETCH(int, alarm);
    QFETCH(int, keys);
    QFETCH(int, trigger);
    QFETCH(quint64, errors);
    QFETCH(bool, aborted);
    QFETCH(bool, filterDue);
    QFETCH(int, seconds);
    QFETCH(QStringList, marks);
    QFETCH(bool, passed);
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, logTail);

    FunctionCheckResult r;
    r.alarm = Outcome(alarm);
    r.keys = Outcome(keys);
    r.trigger = Outcome(trigger);
    // The abort flag and the raw error bits go in together through setControllerResults; the other
    // fields are set directly.
    r.setControllerResults(aborted, errors);
    r.filterDue = filterDue;
    r.secondsToMaintenance = seconds;
    QCOMPARE(r.passed(), passed);
    QCOMPARE(r.marks(), marks);
    QCOMPARE(r.title(), passed ? PATH::strings_ftest_msg_ok : PATH::strings_ftest_msg_broken);
    QCOMPARE(lineNames(r.details()), lines);
    if (seconds == 2 * day)
        QCOMPARE(r.details().front().qstring(), QStringLiteral("Wartung fällig in 2 Tagen."));
    const QByteArray line = r.logEntry().getLine();
    // The entry must end with the tail followed by a closing tab, and a tab must precede the tail.
    QVERIFY2(line.endsWith('\t' + logTail + '\t'), line.constData());
    // The entry's uid is 6000 for a passed check and 6001 for a failed one.
    QVERIFY(line.contains(passed ? "\t6000\t" : "\t6001\t"));
}

void TestFunctionCheck::needleAngle_data()
{
    QTest::addColumn<int>("remaining");
    QTest::addColumn<double>("angle");
    QTest::newRow("worn out") << 0 << 15.0;
    QTest::newRow("overused") << -7200 << 15.0;
    QTest::newRow("half") << day / 2 << 90.0;
    QTest::newRow("new") << day << 165.0;
    QTest::newRow("beyond the lifetime") << 3 * day << 165.0;
}

void TestFunctionCheck::needleAngle()
{
    QFETCH(int, remaining);
    QFETCH(double, angle);
    // The angle runs linearly from 15 degrees at no time left to 165 at a full lifetime, clamped
    // at both ends: half a day of one gives 15 + 0.5 × 150 = 90.
    QCOMPARE(FunctionCheck::needleAngle(remaining, day), angle);
    // Days to maintenance round to the nearest day.
    QCOMPARE(FunctionCheckResult::daysToMaintenance(day + day / 2), 2);
    // A day and a half, 129600 seconds, gives 2; one second less gives 1.
    QCOMPARE(FunctionCheckResult::daysToMaintenance(day + day / 2 - 1), 1);
}

void TestFunctionCheck::preparationCycle_data()
{
    QTest::addColumn<int>("optQXT");
    QTest::addColumn<QStringList>("pictures");
    QTest::newRow("without the trigger accessory")
        << 0 << QStringList{":ftest_prepare_1", ":ftest_prepare_2", ":ftest_prepare_3", ":ftest_prepare_1"};
    QTest::newRow("with the trigger accessory")
        << 1 << QStringList{":ftest_prepare_1", ":ftest_prepare_2_QXT", ":ftest_prepare_3_QXT", ":ftest_prepare_1"};
}

void TestFunctionCheck::preparationCycle()
{
    QFETCH(int, optQXT);
    QFETCH(QStringList, pictures);
    (*f)["optQXT"].set(optQXT);
    FunctionCheck* const check = startScreen();
    // The screen fills the 320×240 display below a 49-pixel band: 49 + 191 = 240.
    QCOMPARE(check->geometry(), QRect(0, 49, 320, 191));
    QCOMPARE(check->softKeys().geometry().bottom(), check->height() - 1);
    QCOMPARE(check->softKeys().buttonText(Dialog::Right).key(), PATH::strings_dialog_start);
    QCOMPARE(check->softKeys().buttonText(Dialog::Middle).key(), PATH::strings_dialog_cancel);
    // Below the title and above the soft keys the page shows the picture itself.
    const QRect picturePart(0, 30, 320, 100);
    for (const QString& name : pictures) {
        const QImage shown = check->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Only the middle band is compared, so the title and soft keys drawn around the picture do
        // not matter.
        QCOMPARE(shown.copy(picturePart), pictureOf(name).copy(picturePart));
        // Calls the timer handler by name, advancing one picture without waiting for a real timer.
        QVERIFY(QMetaObject::invokeMethod(check, "timerEvent"));
    }
    QCOMPARE(check->getState(), FunctionCheck::State::Prepare);
    // Cycling the preparation pictures never sends the controller's start command 53.
    QCOMPARE(f->io.countOf(53), 0);
}

void TestFunctionCheck::filterPage()
{
    // The filter's time used up.
    (*f)["filterLifetime"].set(0);
    FunctionCheck* const check = startScreen();
    toFilterPage(check);
    // A filter with zero lifetime left is due, so the middle soft key offers reset and the
    // attention mark is drawn at 5,25.
    QCOMPARE(check->softKeys().buttonText(Dialog::Middle).key(), PATH::strings_dialog_reset);
    const QImage due = check->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(showsMark(due, QPoint(5, 25), QStringLiteral(":test_attention")));
    // The needle lies at the worn-out end, halfway between the pivot and its tip.
    QVERIFY(qGray(due.pixel(222, 98)) < 128 || qGray(due.pixel(222, 99)) < 128);

    f->io.airmix().ventilating = true;
    f->io.airmix().airmixOn = true;
    f->io.airmix().update();
    // E is the middle soft key: reset restores the lifetime setting's default, zeroes the filter
    // load and writes one 5005 entry.
    press(Qt::Key_E);
    QCOMPARE((*f)["filterLifetime"].get(), (*f)["filterLifetime"].getDefault());
    QCOMPARE(f->io.getFilterLoad(), 0);
    QCOMPARE(countEntries(f->io, "5005"), 1);
    QVERIFY(check->softKeys().buttonText(Dialog::Middle).qstring().isEmpty());
    const QImage renewed = check->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(!showsMark(renewed, QPoint(5, 25), QStringLiteral(":test_attention")));
    press(Qt::Key_E); // the reset key is gone
    QCOMPARE(countEntries(f->io, "5005"), 1);
    QCOMPARE(check->getState(), FunctionCheck::State::Filter);

    // The filter was changed: the result no longer asks for it.
    finishController(XE::Standby);
    // With the controller already in Standby, W goes straight to final results, which read the
    // filter state after the reset.
    press(Qt::Key_W);
    QCOMPARE(check->getState(), FunctionCheck::State::Results);
    QVERIFY(!check->result().filterDue);
    QVERIFY(check->result().passed());
}

void TestFunctionCheck::filterDueBelowAnHour_data()
{
    QTest::addColumn<int>("lifetime");
    QTest::addColumn<bool>("due");
    // Below 3600 seconds the filter counts as due; exactly an hour does not.
    QTest::newRow("one second short of an hour") << 3599 << true;
    QTest::newRow("an hour") << 3600 << false;
}

void TestFunctionCheck::filterDueBelowAnHour()
{
    QFETCH(int, lifetime);
    QFETCH(bool, due);
    (*f)["filterLifetime"].set(lifetime);
    FunctionCheck* const check = startScreen();
    toFilterPage(check);
    QCOMPARE(showsMark(check->grab().toImage(), QPoint(5, 25), QStringLiteral(":test_attention")), due);
    finishController(XE::Standby);
    press(Qt::Key_W);
    // A due filter asks for attention but does not fail the check.
    QVERIFY(check->result().passed());
    QCOMPARE(lineNames(check->result().details()).contains(QStringLiteral("filter_change")), due);
    QCOMPARE(showsMark(check->grab().toImage(), QPoint(5, 25), QStringLiteral(":test_attention")), due);
    // A due filter does not change the uid: one passed 6000 entry either way.
    QCOMPARE(countEntries(f->io, "6000"), 1);
}

void TestFunctionCheck::resultsWaitForTheController()
{
    FunctionCheck* const check = startScreen();
    QSignalSpy end(check, &FunctionCheck::end);
    toFilterPage(check);
    // W on the filter page before the controller ends still opens the results page, which waits:
    // right key cancel, no middle key, nothing logged.
    press(Qt::Key_W);
    QCOMPARE(check->getState(), FunctionCheck::State::Results);
    QCOMPARE(check->softKeys().buttonText(Dialog::Right).key(), PATH::strings_dialog_cancel);
    QVERIFY(check->softKeys().buttonText(Dialog::Middle).qstring().isEmpty());
    QCOMPARE(f->io.entries.size(), 0);

    // The controller reports a hose fault and ends: the page is drawn again and logged once.
    f->io.emitDeviceMode(XE::FunctionCheck);
    VentilatorStatus hose = f->io.status;
    // Bit 12 is a hose bit, enough to fail the check once the controller ends.
    hose.errors = 1u << 12;
    emit f->io.event_errorChanged(hose);
    f->io.emitDeviceMode(XE::Standby);
    // Once the controller is in Standby the results are final: the right key becomes stop and a
    // 6001 entry is written once.
    QCOMPARE(check->softKeys().buttonText(Dialog::Right).key(), PATH::strings_dialog_stop);
    QCOMPARE(check->result().title(), PATH::strings_ftest_msg_broken);
    QCOMPARE(countEntries(f->io, "6001"), 1);
    // A failed check leaves the last function check time at 0.
    QCOMPARE((*f)["lastFunctioncheck"].get(), 0);

    // Drawn again in another language, it writes nothing more.
    (*f)["language"].set(1);
    // Changing the language redraws the page without writing a second entry.
    QCOMPARE(f->io.entries.size(), 1);
    const QImage marks = check->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Marks stack 20 pixels apart from y 5: failed, then manual, and no maintenance mark in the
    // third place.
    QVERIFY(showsMark(marks, QPoint(5, 5), QStringLiteral(":test_failed")));
    QVERIFY(showsMark(marks, QPoint(5, 25), QStringLiteral(":test_manual")));
    QVERIFY(!showsMark(marks, QPoint(5, 45), QStringLiteral(":test_maintenance")));
    press(Qt::Key_W);
    // Stop ends the screen with exactly one end signal.
    QCOMPARE(end.count(), 1);
}

void TestFunctionCheck::startViewItemOpensAndCancelReturns()
{
    auto* const screen = new VentilationMode(f->context(), &f->display, false, QString()); // deleted with the display
    StartView* const start = screen->currentStartView();
    QVERIFY(start->startMenu().setActiveItem(PATH::menus_startmenu_functionCheck));
    press(Qt::Key_W);
    // The start view is replaced through deferred deletion, so pending deletes must run before its
    // children are counted.
    ViewsFixture::flushDeletes();
    FunctionCheck* const check = screen->currentFunctionCheck();
    QVERIFY(check);
    QVERIFY(check->isVisible());
    QVERIFY(!screen->currentStartView());
    QCOMPARE(screen->findChildren<StartView*>().size(), 0);
    // Opening the check from the menu writes no warning.
    QVERIFY(f->io.messages(Diagnostics::Warning).isEmpty());

    // Start, then switch the alarm test's "no" for a keyboard check of the screen's own keys.
    press(Qt::Key_W);
    // W on the preparation page sends the controller's start command 53 once.
    QCOMPARE(f->io.countOf(53), 1);
    f->io.emitDeviceMode(XE::FunctionCheck);
    // E answers no to the alarm question, failing the alarm outcome.
    press(Qt::Key_E);
    QCOMPARE(check->result().alarm, Outcome::Failed);
    press(Qt::Key_D);
    // Two D presses leave the key test with keys Failed and move on to the filter page.
    press(Qt::Key_D);
    QCOMPARE(check->getState(), FunctionCheck::State::Filter);
    QCOMPARE(check->result().keys, Outcome::Failed);
    press(Qt::Key_W);
    press(Qt::Key_W); // "cancel" while the controller still runs ends the check unlogged
    QVERIFY(screen->currentStartView());
    QVERIFY(!screen->currentFunctionCheck());
    QVERIFY(screen->currentStartView()->hasFocus());
    QCOMPARE(screen->findChildren<FunctionCheck*>().size(), 0);
    // Cancelling sends 54 once, the same stop command FCheckXE sends when destroyed.
    QCOMPARE(f->io.countOf(54), 1);
    QCOMPARE(f->io.entries.size(), 0);

    // Cancel on the preparation page returns at once, without a controller command.
    QVERIFY(screen->currentStartView()->startMenu().setActiveItem(PATH::menus_startmenu_functionCheck));
    press(Qt::Key_W);
    // E is cancel on the preparation page; no 53 is sent, so the count stays at the earlier 1.
    press(Qt::Key_E);
    QVERIFY(screen->currentStartView());
    QCOMPARE(f->io.countOf(53), 1);
}

void TestFunctionCheck::switchOffDuringTheCheck()
{
    auto screen = std::make_unique<VentilationMode>(f->context(), &f->display, false, QString());
    QVERIFY(screen->currentStartView()->startMenu().setActiveItem(PATH::menus_startmenu_functionCheck));
    press(Qt::Key_W);
    press(Qt::Key_W);
    f->io.emitDeviceMode(XE::FunctionCheck);
    // Destroying the screen mid-check sends the stop command 54 once.
    screen.reset();
    QCOMPARE(f->io.countOf(54), 1);
    // Late controller events reach nothing.
    f->io.emitDeviceMode(XE::Standby);
    // Deferred deletions run before counting, so any late handler would already have written its
    // entry.
    ViewsFixture::flushDeletes();
    QCOMPARE(f->io.entries.size(), 0);
}

void TestFunctionCheck::textLengthTests()
{
    FunctionCheck check(f->context(), &f->display);
    const mkList<TLT::Test> tests = check.getTextLengthTests();
    QStringList titles;
    int results = 0;
    for (const TLT::Test& test : tests) {
        if (test.name == QLatin1String("functiontest")) {
            // Titles are 281×18 at font size 15; describe with a bar separator yields the text's
            // key path.
            QCOMPARE(test.box, QSize(281, 18));
            QCOMPARE(test.fontSize, 15);
            titles.append(test.describe(QStringLiteral("|")));
        } else {
            QCOMPARE(test.name, QStringLiteral("functiontest result"));
            QCOMPARE(test.fontSize, 12);
            QCOMPARE(test.box.width(), 281);
            // The result box is the screen's 191 pixels less the soft keys and 26 pixels above the
            // text.
            QCOMPARE(test.box.height(), 191 - check.softKeys().height() - 26);
            // Each result text joins seven lines, hence six newlines.
            QCOMPARE(test.joinedText(QString()).count(QLatin1Char('\n')), 6);
            ++results;
        }
    }
    QCOMPARE(titles, (QStringList{"strings/ftest/prepare", "strings/ftest/alarm", "strings/ftest/filter",
                                  "strings/ftest/msg_ok", "strings/ftest/msg_broken", "strings/ftest/msg_wait"}));
    QCOMPARE(results, 6);
    // The last result test opens with the 60-day maintenance reminder in the default German texts.
    QVERIFY(tests.back().joinedText(QString()).startsWith(QStringLiteral("Wartung fällig in 60 Tagen.\n")));
}

void TestFunctionCheck::textsFitInEveryLanguage()
{
    FunctionCheck check(f->context(), &f->display);
    Setting& language = (*f)["language"];
    QStringList tooLong;
    // Every language between the setting's limits, both inclusive, is measured, with the keys
    // page's texts added.
    for (int lang = language.getMinValue(); lang <= language.getMaxValue(); ++lang) {
        language.set(lang);
        mkList<TLT::Test> tests = check.getTextLengthTests();
        tests.append(check.keys().getTextLengthTests());
        for (const TLT::Test& test : tests) {
            const QFontMetrics metrics(Resource::getFont(test.fontSize));
            const QString text = test.joinedText(QStringLiteral(" "));
            // boundingRect wraps the joined text inside the box with the test's flags; a result
            // wider or taller than the box means the text does not fit.
            const QRect needed = metrics.boundingRect(QRect(QPoint(0, 0), test.box), test.flags, text);
            if (needed.width() > test.box.width() || needed.height() > test.box.height())
                tooLong.append(QStringLiteral("%1 %2: %3x%4 in %5x%6").arg(lang).arg(text).arg(needed.width())
                                   .arg(needed.height()).arg(test.box.width()).arg(test.box.height()));
        }
    }
    // All misfits are gathered first and printed together, one per line, as the failure message.
    QVERIFY2(tooLong.isEmpty(), qPrintable(tooLong.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestFunctionCheck)
#include "tst_functioncheck.moc"
