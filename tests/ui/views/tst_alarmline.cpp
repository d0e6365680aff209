/*
 * Tests the alarm line widget: how an alarm's priority picks a bar row, and the pictures, text
 * colours, blink period, tone and LED each row gets. It also covers how mute, a missing alarm and
 * quick alarm changes are handled, and the information texts the line shows when no alarm is up.
 * Each test gets a fresh AlarmFixture and a 320x240 screen that owns the AlarmLine. show() feeds
 * an alarm through updateAlarm and then runs displayChanges at once, so the display's state can be
 * read without waiting for its update timer. Timer slots such as toggleAlarmDisplay,
 * playAlarmSound and updateLed are called by hand in the same way, and pictures are compared by
 * the colour of pixel (1,1).
 */
#include "tests/core/alarms/AlarmFixture.h"
#include "tests/support/Screenshots.h"
#include "ui/kit/Resource.h"
#include "ui/views/AlarmLine.h"

#include <QTest>

namespace {

// An alarm of any priority, built without a manager as the unit tests may.
class TestAlarm : public Alarm
{
public:
    // The key defaults to the apnoe text, which the tests expect to read "Apnoe"; setTextArg is
    // made public so a test can change the argument after the alarm is shown.
    TestAlarm(int prio, const char* key = "strings/alarms/apnoe")
        : Alarm(nullptr, 5, ALARM_PRIO(prio), I18nString(BasicsPath(key)))
    {
    }
    using Alarm::setTextArg;
};

// Returns store picture number index from the global resource as an image, calling check() on it
// before its pixmap is read; the indices used here are those listed in bar_data.
QImage picture(int index)
{
    const QuiloImage& image = global::resource->alarmImages[std::size_t(index)];
    image.check();
    return image.pixmap.toImage();
}

// Whether some pixel of `shown` has `colour` where the bar picture has not: the text's colour.
bool hasTextIn(const QImage& shown, const QImage& bar, const QColor& colour)
{
    // bar is read at shown's coordinates, so both images are expected to have the same size; the
    // scan stops at the first pixel that matches.
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixelColor(x, y) == colour && bar.pixelColor(x, y) != colour)
                return true;
        }
    }
    return false;
}

} // namespace

// The alarm line: the alarm bar's rows, blinking, tones and LED, and the information texts.
class TestAlarmLine : public QObject
{
    Q_OBJECT

private slots:
    // Resource::instance() is called in each init but released only once in cleanupTestCase, so
    // the alarm images stay loaded across tests.
    void init()
    {
        fx = std::make_unique<AlarmFixture>(false);
        Resource::instance();
        screen = std::make_unique<QWidget>();
        screen->setGeometry(0, 0, 320, 240);
        line = new AlarmLine(ScreenContext{*fx->basics, *fx->settings, fx->io}, screen.get()); // owned by the screen
        screen->show();
    }
    void cleanup()
    {
        // The screen goes first: it deletes the line, which still uses the fixture's basics,
        // settings and io through its ScreenContext, and ledBackToNormal shows that this deletion
        // writes the LED through fx->io.
        screen.reset();
        fx.reset();
    }
    void cleanupTestCase() { Resource::release(); }

    void rows_data();
    void rows();
    void bar_data();
    void bar();
    void sameRowKeepsRhythm();
    void changesCoalesce();
    void newTextOnNextToggle();
    void noAlarm();
    void fromTheManager();
    void ledBackToNormal();
    void ventilationValues_data();
    void ventilationValues();
    void lastFunctionCheck();
    void textLengthTest();
    void screenshot();

private:
    // Gives the tests direct access to the line's AlarmDisplay member and its timers and state
    // fields.
    AlarmDisplay& display() const { return line->display; }
    void show(bool muted, const Alarm* alarm)
    {
        line->updateAlarm(muted, alarm);
        display().displayChanges(); // what the 100 ms update timer runs
    }

    std::unique_ptr<AlarmFixture> fx;
    std::unique_ptr<QWidget> screen;
    AlarmLine* line = nullptr;
};

// Boundary table: the row changes just above 100 and just above 200, so 101 is already medium and
// 201 is already high.
void TestAlarmLine::rows_data()
{
    QTest::addColumn<int>("prio");
    QTest::addColumn<int>("row");
    QTest::newRow("100") << 100 << int(AlarmDisplay::PRIO_LOW);
    QTest::newRow("101") << 101 << int(AlarmDisplay::PRIO_MEDIUM);
    QTest::newRow("200") << 200 << int(AlarmDisplay::PRIO_MEDIUM);
    QTest::newRow("201") << 201 << int(AlarmDisplay::PRIO_HIGH);
    QTest::newRow("300") << 300 << int(AlarmDisplay::PRIO_HIGH);
    QTest::newRow("302") << 302 << int(AlarmDisplay::PRIO_HIGH);
}

void TestAlarmLine::rows()
{
    QFETCH(int, prio);
    QFETCH(int, row);
    QCOMPARE(AlarmDisplay::rowOf(prio), row);
}

void TestAlarmLine::bar_data()
{
    QTest::addColumn<int>("prio");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<QList<int>>("pictures"); // store index per phase: gray 0, cyan 1, yellow 2, red 3
    QTest::addColumn<QList<QColor>>("textColours");
    QTest::addColumn<int>("flashMs");
    QTest::addColumn<int>("sound"); // 0: silent
    QTest::addColumn<int>("soundMs");
    QTest::addColumn<int>("led");

    const QColor black(Qt::black);
    const QColor white(Qt::white);
    // Reading the unmuted rows: a low alarm shows cyan in both phases with black text, blinks
    // every 1000 ms, plays tone 1 every 45000 ms and sets LED 2; a high alarm swaps red (white
    // text) with gray every 250 ms, plays tone 3 every 8000 ms and sets LED 0.
    QTest::newRow("100") << 100 << false << QList<int>{1, 1} << QList<QColor>{black, black} << 1000 << 1 << 45000 << 2;
    QTest::newRow("200") << 200 << false << QList<int>{2, 0} << QList<QColor>{black, black} << 500 << 2 << 15000 << 2;
    QTest::newRow("300") << 300 << false << QList<int>{3, 0} << QList<QColor>{white, black} << 250 << 3 << 8000 << 0;
    QTest::newRow("100 muted") << 100 << true << QList<int>{1, 1} << QList<QColor>{black, black} << 1000 << 0 << 0 << 2;
    QTest::newRow("200 muted") << 200 << true << QList<int>{2, 0} << QList<QColor>{black, black} << 500 << 0 << 0 << 2;
    QTest::newRow("300 muted") << 300 << true << QList<int>{3, 0} << QList<QColor>{white, black} << 250 << 0 << 0 << 0;
    // Unlike 300, priorities 301 and 302 keep their tone and its 8000 ms repeat while muted.
    QTest::newRow("301 muted") << 301 << true << QList<int>{3, 0} << QList<QColor>{white, black} << 250 << 3 << 8000 << 0;
    QTest::newRow("302 muted") << 302 << true << QList<int>{3, 0} << QList<QColor>{white, black} << 250 << 3 << 8000 << 0;
}

void TestAlarmLine::bar()
{
    QFETCH(int, prio);
    QFETCH(bool, muted);
    QFETCH(QList<int>, pictures);
    QFETCH(QList<QColor>, textColours);
    QFETCH(int, flashMs);
    QFETCH(int, sound);
    QFETCH(int, soundMs);
    QFETCH(int, led);

    const TestAlarm alarm(prio);
    show(muted, &alarm);
    QVERIFY(display().isVisible());
    QCOMPARE(display().geometry(), QRect(0, 0, 320, 22));
    QCOMPARE(display().alarmText, QStringLiteral("Apnoe"));
    // For both phases, the background pixel must match the store picture, and some pixel must
    // carry the text colour where the bare bar does not, which shows the text was drawn in that
    // colour.
    for (int phase = 0; phase < 2; ++phase) {
        const QImage shown = display().phasePicture[std::size_t(phase)].toImage();
        const QImage bar = picture(pictures.at(phase));
        QCOMPARE(shown.pixelColor(1, 1), bar.pixelColor(1, 1));
        QVERIFY2(hasTextIn(shown, bar, textColours.at(phase)), qPrintable(QString::number(phase)));
    }
    // The blink swaps the pictures at the row's period.
    QVERIFY(display().flashTimer.isActive());
    QCOMPARE(display().flashTimer.interval(), flashMs);
    // Before any toggle the widget shows phase 0; one toggle sets flashPhase and shows the phase 1
    // picture.
    QCOMPARE(display().grab().toImage().pixelColor(1, 1), picture(pictures.at(0)).pixelColor(1, 1));
    display().toggleAlarmDisplay();
    QVERIFY(display().flashPhase);
    QCOMPARE(display().grab().toImage().pixelColor(1, 1), picture(pictures.at(1)).pixelColor(1, 1));
    // The tone sounds at once and repeats at the row's period, unless muted.
    QCOMPARE(fx->io.sounds, sound ? QList<int>{sound} : QList<int>{});
    QCOMPARE(display().soundTimer.isActive(), sound != 0);
    if (sound) {
        QCOMPARE(display().soundTimer.interval(), soundMs);
        display().playAlarmSound();
        QCOMPARE(fx->io.sounds, (QList<int>{sound, sound}));
    }
    // The LED value is written when the alarm is shown and is refreshed by a one-second timer.
    QCOMPARE(fx->io.leds.last(), led);
    QCOMPARE(display().ledTimer.interval(), 1000);
    QVERIFY(display().ledTimer.isActive());

    // The end of a mute sounds the tone at once.
    if (muted && !sound) {
        // Only the muted rows that stayed silent (100, 200 and 300) are unmuted here; exactly one
        // tone must follow and the repeat timer must start.
        show(false, &alarm);
        QCOMPARE(fx->io.sounds.count(), 1);
        QVERIFY(display().soundTimer.isActive());
    }
}

void TestAlarmLine::sameRowKeepsRhythm()
{
    // Two alarms of the same high row: the second one replaces the text, but neither the blink
    // phase nor the tone is restarted.
    const TestAlarm first(300);
    const TestAlarm second(300, "strings/alarms/Paw_low");
    show(false, &first);
    display().toggleAlarmDisplay();
    show(false, &second);
    QCOMPARE(display().alarmText, QStringLiteral("Atemwegsdruck ↓"));
    QVERIFY(display().flashPhase); // the blinking goes on undisturbed
    QCOMPARE(fx->io.sounds, QList<int>{3}); // the tone keeps its rhythm
    // Another row restarts both.
    const TestAlarm medium(200, "strings/alarms/flow_unrealisable");
    // A medium alarm changes the row, so the blink starts again at phase 0 with 500 ms and tone 2
    // plays at once.
    show(false, &medium);
    QVERIFY(!display().flashPhase);
    QCOMPARE(display().flashTimer.interval(), 500);
    QCOMPARE(fx->io.sounds, (QList<int>{3, 2}));
}

// updateAlarm alone only arms a 100 ms single-shot timer and leaves the display hidden; after two
// updates, displayChanges applies only the latest one, so the high alarm never sounds and only
// tone 1 is played.
void TestAlarmLine::changesCoalesce()
{
    const TestAlarm first(300);
    const TestAlarm second(100, "strings/alarms/temp_high");
    line->updateAlarm(false, &first);
    QVERIFY(display().updateTimer.isActive());
    QCOMPARE(display().updateTimer.interval(), 100);
    QVERIFY(display().updateTimer.isSingleShot());
    line->updateAlarm(false, &second);
    QVERIFY(display().isHidden());
    display().displayChanges();
    QCOMPARE(display().activeAlarmPrio, int(AlarmDisplay::PRIO_LOW));
    QCOMPARE(display().alarmText, QStringLiteral("Gerätetemperatur ↑"));
    QCOMPARE(fx->io.sounds, QList<int>{1});
}

// The text argument is read again at each toggle, so a countdown in the text changes without a new
// tone.
void TestAlarmLine::newTextOnNextToggle()
{
    TestAlarm nearEmpty(300, "strings/alarms/batteryNearEmpty");
    nearEmpty.setTextArg(QStringLiteral("2:05"));
    show(false, &nearEmpty);
    QCOMPARE(display().alarmText, QStringLiteral("Akku fast leer (t < 2:05)"));
    nearEmpty.setTextArg(QStringLiteral("2:04"));
    display().toggleAlarmDisplay();
    QCOMPARE(display().alarmText, QStringLiteral("Akku fast leer (t < 2:04)"));
    QVERIFY(display().flashPhase);
    QCOMPARE(fx->io.sounds.count(), 1);
}

// A muted high alarm followed by no alarm: the display hides, its priority becomes -1, its text
// empties, all three timers stop and the LED returns to 2, while the mute kept every tone away.
void TestAlarmLine::noAlarm()
{
    const TestAlarm alarm(300);
    show(true, &alarm);
    show(true, nullptr);
    QVERIFY(display().isHidden());
    QCOMPARE(display().activeAlarmPrio, -1);
    QVERIFY(display().alarmText.isEmpty());
    QVERIFY(!display().soundTimer.isActive());
    QVERIFY(!display().flashTimer.isActive());
    QVERIFY(!display().ledTimer.isActive());
    QCOMPARE(fx->io.leds.last(), 2);
    QVERIFY(fx->io.sounds.isEmpty());
}

// The manager is built here and connected to updateAlarm, so the alarm masks emitted by io reach
// the line as they would in the device.
void TestAlarmLine::fromTheManager()
{
    fx->manager = std::make_unique<AlarmManager>(false);
    AlarmManager& manager = *fx->manager;
    QObject::connect(&manager, &AlarmManager::alarmViewChanged, line, &AlarmLine::updateAlarm);
    fx->io.emitAlarms(0x0800 | 0x0200); // apnoe and vt not achievable
    display().displayChanges();
    QCOMPARE(display().alarmText, QStringLiteral("Apnoe"));
    QCOMPARE(fx->io.sounds, QList<int>{3});
    // After toggleMute the repeat timer stops.
    manager.toggleMute(); // key O
    display().displayChanges();
    QVERIFY(!display().soundTimer.isActive());
    // Dropping to the medium alarm changes the row, yet no tone plays because the mute still
    // holds.
    fx->io.emitAlarms(0x0200);
    display().displayChanges();
    QCOMPARE(display().alarmText, QStringLiteral("Vt nicht realisierbar"));
    QCOMPARE(display().activeAlarmPrio, int(AlarmDisplay::PRIO_MEDIUM));
    QCOMPARE(fx->io.sounds, QList<int>{3}); // still muted
    // An empty mask hides the line.
    fx->io.emitAlarms(0);
    display().displayChanges();
    QVERIFY(display().isHidden());
    fx->manager.reset(); // after the line's last use of its alarms
}

// While a high alarm is shown, the periodic updateLed keeps LED 0; deleting the screen, and the
// line with it, writes 2.
void TestAlarmLine::ledBackToNormal()
{
    const TestAlarm alarm(300);
    show(false, &alarm);
    QCOMPARE(fx->io.leds.last(), 0);
    display().updateLed(); // every second while shown
    QCOMPARE(fx->io.leds.last(), 0);
    screen.reset();
    QCOMPARE(fx->io.leds.last(), 2);
}

// The minute volume is vt × freq: 500 ml × 12/min = 6000 ml, shown as 6.0 l/min; 333 × 17 = 5661
// ml, shown as 5.7; 600 × 12 = 7200 ml, shown as 7.2, the same value the adult preset gives.
void TestAlarmLine::ventilationValues_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("vt");
    QTest::addColumn<int>("freq");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right"); // "*": some inspiration time

    // vt and freq 0: those of the adult emergency preset.
    QTest::newRow("IPPV adult") << 2 << 0 << 0 << "MV = 7.2 l/min" << "Ti = 1.9 s";
    QTest::newRow("IPPV 500 ml") << 2 << 500 << 12 << "MV = 6.0 l/min" << "Ti = 1.9 s";
    QTest::newRow("IPPV 333 ml, 17/min") << 2 << 333 << 17 << "MV = 5.7 l/min" << "*";
    QTest::newRow("CPAP") << 5 << 600 << 12 << "" << "";
    QTest::newRow("CPR 30:2") << 103 << 600 << 12 << "" << "";
    QTest::newRow("RSI continuous") << 106 << 600 << 12 << "MV = 7.2 l/min" << "*";
}

void TestAlarmLine::ventilationValues()
{
    QFETCH(int, mode);
    QFETCH(int, vt);
    QFETCH(int, freq);
    QFETCH(QString, left);
    QFETCH(QString, right);

    // vt, freq and i2e are first reset to their adult presets, so each row starts from the same
    // values whatever an earlier row set.
    for (const char* name : {"vt", "freq", "i2e"})
        (*fx)[name].set((*fx)[name].get(PatientPresets::ADULT));
    // The kind is set before the values change, and the texts are read straight after each set, so
    // they follow setting changes without any further call.
    line->setInfoKind(AlarmLine::VentilationInfo);
    if (vt) {
        (*fx)["vt"].set(vt);
        (*fx)["freq"].set(freq);
    }
    (*fx)["ventilationMode"].set(mode);
    QCOMPARE(line->leftText, left);
    if (right == QLatin1String("*"))
        QVERIFY(line->rightText.startsWith(QStringLiteral("Ti = ")));
    else
        QCOMPARE(line->rightText, right);
    // NoInfo empties both texts.
    line->setInfoKind(AlarmLine::NoInfo);
    QVERIFY(line->leftText.isEmpty());
    QVERIFY(line->rightText.isEmpty());
}

void TestAlarmLine::lastFunctionCheck()
{
    // Without a stored check time the date reads "-"; a stored time is shown as date and minutes,
    // and a language change translates the text again.
    line->setInfoKind(AlarmLine::FunctionCheckInfo);
    QCOMPARE(line->leftText, QStringLiteral("zuletzt bestanden: -"));
    const QDateTime passed(QDate(2026, 3, 4), QTime(5, 6));
    (*fx)["lastFunctioncheck"].set(int(passed.toSecsSinceEpoch()));
    QCOMPARE(line->leftText, QStringLiteral("zuletzt bestanden: 2026-03-04 05:06"));
    (*fx)["language"].setByPath(BasicsPath("settings/language/ENGB"));
    QCOMPARE(line->leftText, QStringLiteral("Last successful: 2026-03-04 05:06"));
    // Other kinds ignore the function check.
    line->setInfoKind(AlarmLine::VentilationInfo);
    (*fx)["lastFunctioncheck"].set(0);
    // Under VentilationInfo, a change of lastFunctioncheck leaves the ventilation text in place.
    QVERIFY(line->leftText.startsWith(QStringLiteral("MV = ")));
}

void TestAlarmLine::textLengthTest()
{
    // The line offers a single length test: the function-check text with an all-zero date, to fit
    // a 314x20 box at font size 16.
    const mkList<TLT::Test> tests = line->getTextLengthTests();
    QCOMPARE(tests.size(), std::size_t(1));
    QCOMPARE(tests.front().name, QStringLiteral("last functiontest"));
    QCOMPARE(tests.front().box, QSize(314, 20));
    QCOMPARE(tests.front().fontSize, 16);
    QCOMPARE(tests.front().texts.front().qstring(), QStringLiteral("zuletzt bestanden: 0000-00-00 00:00"));
}

// Keeps images of the info view and of a high alarm; the alarm bar covers the whole 320x22 line,
// and its background matches store picture 3.
void TestAlarmLine::screenshot()
{
    line->setInfoKind(AlarmLine::VentilationInfo);
    keepScreenshot(line->grab().toImage(), "alarmline-info");
    const TestAlarm alarm(300, "strings/alarms/Paw_low");
    show(false, &alarm);
    const QImage shown = line->grab().toImage();
    keepScreenshot(shown, "alarmline-high");
    QCOMPARE(shown.size(), QSize(320, 22));
    QCOMPARE(shown.pixelColor(1, 1), picture(3).pixelColor(1, 1));
}

QTEST_MAIN(TestAlarmLine)
#include "tst_alarmline.moc"
