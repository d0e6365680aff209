/*
 * Tests the CPR helpers used by the main view: the metronome's tick series and the gaps between
 * them, the ventilation pause countdown, the mode display bar and the CPR/RSI time box. Each test
 * gets a fresh ViewsFixture whose io records mute and metronome commands and whose settings are
 * changed through (*f)[name]. Timers never run on their own: their slots are invoked by name, the
 * device's end-of-series report is injected through playDone, and expire() runs a timer out.
 * Assertions read what the helpers sent to io, their state and timers, and the fixture's
 * ventilationPaused setting.
 */
#include "tests/support/FailedChecks.h"
#include "tests/support/TimerExpiry.h"
#include "tests/ui/views/ViewsFixture.h"
#include "ui/views/CprMetronome.h"
#include "ui/views/ModusDisplay.h"
#include "ui/views/VTimeInfo.h"
#include "ui/views/VentilationPause.h"

#include <QSignalSpy>
#include <QTest>

// The CPR helpers of the main view: metronome series and gaps, the ventilation pause, the mode
// pop-up and the CPR/RSI time box. Timers are stepped by invoking their slots.
class TestCprHelpers : public QObject
{
    Q_OBJECT

private slots:
    void init() { f = std::make_unique<ViewsFixture>(); }
    void cleanup() { ViewsFixture::finish(f); }
    void cleanupTestCase() { Resource::release(); }

    void metronomeSeries_data();
    void metronomeSeries();
    void metronomeStopInGap();
    void metronomeFollowsSettingsWhileRunning();
    void pauseCountsDown();
    void pauseOfZero();
    void pauseMarkGoesWithOwner();
    void modeDisplayLooks();
    void modeDisplayTwoSeconds();
    void timeBox();
    void textLengthTests();

private:
    static void step(QObject* object, const char* slot) { QVERIFY(QMetaObject::invokeMethod(object, slot)); }
    // Stands in for the device's report on a metronome series, passing count to metronomePlayDone.
    static void playDone(CprMetronome& m, int count)
    {
        QVERIFY(QMetaObject::invokeMethod(&m, "metronomePlayDone", Q_ARG(int, count)));
    }

    std::unique_ptr<ViewsFixture> f;
};

void TestCprHelpers::metronomeSeries_data()
{
    QTest::addColumn<QByteArray>("cprMode");
    QTest::addColumn<int>("perMinute");
    QTest::addColumn<int>("pause");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("gapMs");
    // ticks is the series length sent to the device: 15 or 30, or -1 for continuous mode, which
    // has no series end.
    QTest::newRow("15:2, 120/min, 2 s") << QByteArray("settings/cprMode/152") << 120 << 2 << 15 << 2500;
    QTest::newRow("30:2, 100/min, 4 s") << QByteArray("settings/cprMode/302") << 100 << 4 << 30 << 4600;
    QTest::newRow("continuous") << QByteArray("settings/cprMode/100") << 100 << 4 << -1 << 0;
}

void TestCprHelpers::metronomeSeries()
{
    QFETCH(QByteArray, cprMode);
    QFETCH(int, perMinute);
    QFETCH(int, pause);
    QFETCH(int, ticks);
    QFETCH(int, gapMs);
    QVERIFY((*f)["cprMode"].setByPath(BasicsPath(cprMode.constData())));
    (*f)["cprTickFreq"].set(perMinute);
    (*f)["cprPause"].set(pause);
    CprMetronome metronome(f->context());
    // One start sends one mute command and one series; a second start while running sends nothing.
    metronome.start();
    metronome.start(); // running: nothing more
    QCOMPARE(f->io.mutes, QList<bool>{false});
    QCOMPARE(f->io.metronome, QList<int>{ticks});
    // Only a count of 0 ends a series: it moves to Ventilating and starts the gap timer.
    playDone(metronome, 3); // not the end of a series
    QCOMPARE(metronome.getState(), int(CprMetronome::Ticking));
    playDone(metronome, 0);
    if (ticks < 0) {
        // Without end: the report does not come from the device, but a gap would still follow it.
        QCOMPARE(metronome.getState(), int(CprMetronome::Ventilating));
        return;
    }
    QCOMPARE(metronome.getState(), int(CprMetronome::Ventilating));
    QVERIFY(metronome.gapTimer().isActive());
    QCOMPARE(metronome.gapTimer().interval(), gapMs);
    // A report that arrives during the gap changes nothing; the gap's end starts the next series
    // and sends the series length again.
    playDone(metronome, 0); // in the gap: ignored
    step(&metronome, "timeout_VENTILATE");
    QCOMPARE(metronome.getState(), int(CprMetronome::Ticking));
    QCOMPARE(f->io.metronome, (QList<int>{ticks, ticks}));
}

// Stopping during the gap sends 0, and the gap's slot afterwards leaves the metronome Stopped, so
// io holds exactly two commands: start and stop.
void TestCprHelpers::metronomeStopInGap()
{
    CprMetronome metronome(f->context());
    metronome.start();
    playDone(metronome, 0);
    metronome.stop();
    QCOMPARE(f->io.metronome.last(), 0);
    step(&metronome, "timeout_VENTILATE");
    QCOMPARE(metronome.getState(), int(CprMetronome::Stopped));
    QCOMPARE(f->io.metronome.size(), 2);
    metronome.stop(); // already stopped: nothing sent
    QCOMPARE(f->io.metronome.size(), 2);
}

// Settings changed before start send nothing; while it runs, a cprMode change resends the series
// length and a cprTick change resends the mute.
void TestCprHelpers::metronomeFollowsSettingsWhileRunning()
{
    CprMetronome metronome(f->context());
    QVERIFY((*f)["cprTick"].setByPath(PATH::settings_cprTick_notick));
    QVERIFY((*f)["cprMode"].setByPath(PATH::settings_cprMode_152));
    QVERIFY(f->io.mutes.isEmpty());
    QVERIFY(f->io.metronome.isEmpty());
    metronome.start();
    QCOMPARE(f->io.mutes, QList<bool>{true});
    QCOMPARE(f->io.metronome, QList<int>{15});
    QVERIFY((*f)["cprMode"].setByPath(PATH::settings_cprMode_302));
    QCOMPARE(f->io.metronome, (QList<int>{15, 30}));
    QVERIFY((*f)["cprTick"].setByPath(PATH::settings_cprTick_tick));
    QCOMPARE(f->io.mutes, (QList<bool>{true, false}));
    {
        CprMetronome second(f->context()); // destroyed stopped: sends nothing
    }
    QCOMPARE(f->io.metronome, (QList<int>{15, 30}));
}

// pause(49) reports 49 at once and then one value per timeout down to 0, 50 signals in all;
// ventilationPaused reads 1 at every reading while running and 0 at the end.
void TestCprHelpers::pauseCountsDown()
{
    VentilationPause pause(*f->manager);
    QSignalSpy changes(&pause, &VentilationPause::pauseChanged);
    QList<int> paused;
    pause.pause(49);
    paused.append((*f)["ventilationPaused"].get());
    for (int second = 0; second < 49; ++second) {
        step(&pause, "timeout");
        if (pause.isRunning())
            paused.append((*f)["ventilationPaused"].get());
    }
    QList<int> times;
    for (const QList<QVariant>& change : changes)
        times.append(change.first().toInt());
    QList<int> expected;
    for (int t = 49; t >= 0; --t)
        expected.append(t);
    QCOMPARE(times, expected);
    QCOMPARE(paused, QList<int>(49, 1));
    QCOMPARE((*f)["ventilationPaused"].get(), 0);
    QVERIFY(!pause.isRunning());
}

// A pause of 0 logs one warning yet still sets the mark and reports 0; one timeout ends it, giving
// two signals.
void TestCprHelpers::pauseOfZero()
{
    VentilationPause pause(*f->manager);
    QSignalSpy changes(&pause, &VentilationPause::pauseChanged);
    pause.pause(0);
    QCOMPARE(FailedChecks::count(f->io, Diagnostics::Warning, "VentilationPause::pause"), 1);
    QCOMPARE((*f)["ventilationPaused"].get(), 1);
    step(&pause, "timeout");
    QCOMPARE((*f)["ventilationPaused"].get(), 0);
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes.last().first().toInt(), 0);
}

// Destroying a running pause clears the mark.
void TestCprHelpers::pauseMarkGoesWithOwner()
{
    {
        VentilationPause pause(*f->manager);
        pause.pause(49);
        QCOMPARE((*f)["ventilationPaused"].get(), 1);
    }
    QCOMPARE((*f)["ventilationPaused"].get(), 0);
}

// The bar sits at the bottom of the 191-high view: 30 high at y = 191 − 30 = 161 for the mode, and
// 60 high at y = 191 − 60 = 131 while paused.
void TestCprHelpers::modeDisplayLooks()
{
    QWidget view(&f->display);
    view.setGeometry(0, 49, 320, 191);
    view.show();
    ModusDisplay display(*f->manager, &view);
    QVERIFY(!display.isVisible());
    (*f)["ventilationMode"].set(int(XE::VentilationMode::CPR100));
    QVERIFY(display.isVisible());
    QCOMPARE(display.geometry(), QRect(0, 161, 320, 30));
    QCOMPARE(display.text(), QStringLiteral("CPR kontinuierlich"));
    QVERIFY((*f)["ventilationPaused"].setByPath(PATH::settings_ventilationPaused_paused));
    display.pauseTimeChanged(17);
    QCOMPARE(display.geometry(), QRect(0, 131, 320, 60));
    QCOMPARE(display.text(), QStringLiteral("pausiert 17 s"));
    // The white text on the bar picture.
    const QImage image = display.grab().toImage();
    bool white = false;
    for (int x = 0; x < image.width() && !white; ++x)
        white = image.pixelColor(x, image.height() / 2) == QColor(Qt::white);
    QVERIFY(white);
}

// A mode change shows the bar for a single-shot 2000 ms; another change restarts the timer, the
// bar hides when it runs out, and a non-mode setting leaves it hidden.
void TestCprHelpers::modeDisplayTwoSeconds()
{
    QWidget view(&f->display);
    view.resize(320, 191);
    view.show();
    ModusDisplay display(*f->manager, &view);
    (*f)["ventilationMode"].set(int(XE::VentilationMode::SIMV));
    QCOMPARE(display.timer().interval(), 2000);
    QVERIFY(display.timer().isSingleShot());
    QVERIFY(display.timer().isActive());
    // A second change restarts the two seconds; when they run out the bar goes.
    display.timer().stop();
    (*f)["ventilationMode"].set(int(XE::VentilationMode::IPPV));
    QVERIFY(display.timer().isActive());
    QCOMPARE(display.text(), QStringLiteral("IPPV"));
    QVERIFY(expire(display.timer()));
    QVERIFY(!display.isVisible());
    (*f)["vt"].set(700); // other settings leave it hidden
    QVERIFY(!display.isVisible());
}

// The box is 135x60 and hidden until started; 125 ticks read 02:05. A ventilation phase event
// resets only the phase seconds, times at or above 6000 s (100 minutes) are capped at 99:59, and a
// new start resets the total.
void TestCprHelpers::timeBox()
{
    QWidget view(&f->display);
    view.show();
    VTimeInfo box(f->io, &view);
    QVERIFY(!box.isVisible());
    QCOMPARE(box.size(), QSize(135, 60));
    box.start(VTimeInfo::Rsi);
    QVERIFY(box.isVisible());
    for (int i = 0; i < 125; ++i)
        step(&box, "tick");
    QCOMPARE(VTimeInfo::timeText(box.totalSeconds()), QStringLiteral("02:05"));
    f->io.emitVentilationphase(true);
    QCOMPARE(box.phaseSeconds(), 0);
    QCOMPARE(box.totalSeconds(), 125);
    f->io.emitVentilationphase(false);
    step(&box, "tick");
    QCOMPARE(box.phaseSeconds(), 1);
    QCOMPARE(VTimeInfo::timeText(6000), QStringLiteral("99:59"));
    QCOMPARE(VTimeInfo::timeText(7300), QStringLiteral("99:59"));
    box.start(VTimeInfo::Cpr);
    QCOMPARE(box.totalSeconds(), 0);
    QCOMPARE(box.getKind(), int(VTimeInfo::Cpr));
    box.stop();
    QVERIFY(!box.isVisible());
}

// The mode display offers 16 length tests, the paused text first and the mode bar last; the time
// box offers two, the first for the CPR time.
void TestCprHelpers::textLengthTests()
{
    QWidget view(&f->display);
    ModusDisplay display(*f->manager, &view);
    const mkList<TLT::Test> modeTests = display.getTextLengthTests();
    QCOMPARE(int(modeTests.size()), 1 + 15);
    QCOMPARE(modeTests.front().name, QStringLiteral("ventilation paused"));
    QCOMPARE(modeTests.front().texts.front().qstring(), QStringLiteral("pausiert 99 s"));
    QCOMPARE(modeTests.front().box, QSize(320, 60));
    QCOMPARE(modeTests.back().name, QStringLiteral("mode display"));
    QCOMPARE(modeTests.back().box, QSize(320, 30));
    QCOMPARE(modeTests.back().fontSize, 23);

    VTimeInfo box(f->io, &view);
    const mkList<TLT::Test> timeTests = box.getTextLengthTests();
    QCOMPARE(int(timeTests.size()), 2);
    QCOMPARE(timeTests.front().name, QStringLiteral("cpr time"));
    QCOMPARE(timeTests.front().box, QSize(72, 30));
    QCOMPARE(timeTests.front().fontSize, 22);
}

QTEST_MAIN(TestCprHelpers)
#include "tst_cprhelpers.moc"
