#include "core/log/LogEntry.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/settings/StepFunctions.h"
#include "core/texts/Basics.h"
#include "resources/Path.h"
#include "sim/SimIoManager.h"
#include "tests/sim/FakeClock.h"
#include "tests/support/FrontPanel.h"
#include "ui/ScreenContext.h"
#include "ui/kit/Resource.h"
#include "ui/views/FunctionCheck.h"
#include "ui/views/StartView.h"
#include "ui/views/VentilationMode.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// The simulated device link on a stepped clock, with what reaches the outside world recorded: log
// entries, diagnostics, fatal stops and the alarm outputs.
class RunIo : public SimIoManager
{
public:
    explicit RunIo(SimClock* clock) : SimIoManager(clock) {}

    void log(int level, const char* /*location*/, const char* message) override
    {
        if (level != 0)
            lines.append(message);
    }
    void logEntry(const LogEntry& entry) override { entries.append(entry.getLine()); }
    void fatal() override { ++fatalStops; }
    void playSound(int id) override { sounds.append(id); }
    void setAlarmLed(int state) override { leds.append(state); }
    void setMspAlarm(bool on) override { msp.append(on); }

    int countEntries(const QByteArray& uid) const
    {
        int n = 0;
        for (const QByteArray& line : entries)
            n += line.contains('\t' + uid + '\t');
        return n;
    }

    QByteArrayList lines;
    QByteArrayList entries;
    QList<int> sounds;
    QList<int> leds;
    QList<bool> msp;
    int fatalStops = 0;
};

void press(int key)
{
    QVERIFY(QApplication::focusWidget());
    FrontPanel::press(key);
}

} // namespace

// The whole function check on a switched-on simulated device, as an operator runs it with the panel's
// keys: the controller's answers come from the simulated ventilator.
class TestFunctionCheckRun : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        io = std::make_unique<RunIo>(&clock);
        basics = std::make_unique<Basics>(QStringLiteral(":basics.bxml"), QStringLiteral(":languages.bxml"));
        settings = std::make_unique<SettingManager>();
        settings->init(false);
        StepFunctions::registerAll(*settings);
        Resource::instance();
        display = std::make_unique<QWidget>();
        display->setGeometry(0, 0, 320, 240);
        display->show();
        display->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(display.get()));
        // From here on the event loop does not run: the simulated ventilator's ticks, on the system's
        // timer, would report its own trigger and alarm state into the recorded run.
        io->settingsReady();
        // deleted with the display
        screen = new VentilationMode(ScreenContext{*basics, *settings, *io}, display.get(), false, QString());
    }
    void cleanup()
    {
        display.reset();
        settings.reset();
        basics.reset();
        const int fatalStops = io->fatalStops;
        io.reset();
        QCOMPARE(fatalStops, 0);
    }
    void cleanupTestCase() { Resource::release(); }

    void wholeCheck_data();
    void wholeCheck();

private:
    Setting& setting(const BasicsPath& path) { return *settings->getSetting(path); }

    FakeClock clock;
    std::unique_ptr<RunIo> io;
    std::unique_ptr<Basics> basics;
    std::unique_ptr<SettingManager> settings;
    std::unique_ptr<QWidget> display;
    VentilationMode* screen = nullptr;
};

void TestFunctionCheckRun::wholeCheck_data()
{
    QTest::addColumn<int>("answer"); // to "alarm seen and heard?"
    QTest::addColumn<QByteArray>("uid");
    QTest::addColumn<QString>("title");
    QTest::newRow("passed") << int(Qt::Key_W) << QByteArray("6000") << QStringLiteral("Gerät einsatzbereit.");
    QTest::newRow("alarm not heard") << int(Qt::Key_E) << QByteArray("6001")
                                     << QStringLiteral("Gerät nicht einsatzbereit.");
}

void TestFunctionCheckRun::wholeCheck()
{
    QFETCH(int, answer);
    QFETCH(QByteArray, uid);
    QFETCH(QString, title);
    setting(PATH::settings_optQXT).set(1);
    clock.advance(200); // the screen's start-up commands answered
    const qint64 before = QDateTime::currentSecsSinceEpoch();

    // "Function check" on the start view, then "start" on the preparation page.
    QVERIFY(screen->currentStartView()->startMenu().setActiveItem(PATH::menus_startmenu_functionCheck));
    press(Qt::Key_W);
    FunctionCheck* const check = screen->currentFunctionCheck();
    QVERIFY(check);
    press(Qt::Key_W);
    QCOMPARE(check->getState(), FunctionCheck::State::AlarmTest);
    clock.advance(SimWrapper::answerDelayMs);
    QCOMPARE(io->status.deviceMode, int(XE::FunctionCheck));

    // The alarm-test cycle: tone and LED, quiet, LED and second generator, quiet.
    for (int phase = 0; phase < 3; ++phase)
        QVERIFY(QMetaObject::invokeMethod(check, "timerEvent"));
    QCOMPARE(io->sounds, (QList<int>{4, 5, 5}));
    QCOMPARE(io->leds, (QList<int>{1, 2, 1, 2}));
    QCOMPARE(io->msp, (QList<bool>{false, true, false}));
    press(answer);
    QCOMPARE(io->sounds.last(), 5);
    QCOMPARE(io->leds.last(), 2);
    QCOMPARE(io->msp.last(), false);

    // Every key, then the trigger accessory's button.
    QCOMPARE(check->getState(), FunctionCheck::State::KeyTest);
    for (const char key : QByteArray("ODAC56T34E12W"))
        press(key);
    QCOMPARE(check->getState(), FunctionCheck::State::KeyTest);
    QCOMPARE(setting(PATH::settings_quiloTriggerLed).get(), 1);
    emit io->simulation().quilotriggerChanged(VentilatorStatus::triggerConnected);
    emit io->simulation().quilotriggerChanged(VentilatorStatus::triggerConnected | VentilatorStatus::triggerPressed);
    emit io->simulation().quilotriggerChanged(VentilatorStatus::triggerConnected);
    QCOMPARE(check->getState(), FunctionCheck::State::Filter);
    QCOMPARE(setting(PATH::settings_quiloTriggerLed).get(), 0);

    // The controller's check ends while the filter page is shown; "next" shows the results.
    clock.advance(SimWrapper::functionCheckMs);
    QCOMPARE(io->status.deviceMode, int(XE::Standby));
    press(Qt::Key_W);
    QCOMPARE(check->getState(), FunctionCheck::State::Results);
    QCOMPARE(I18nString(check->result().title()).qstring(), title);
    QCOMPARE(io->countEntries(uid), 1);
    QCOMPARE(io->entries.size(), 1);
    const int last = setting(PATH::settings_lastFunctioncheck).get();
    if (uid == "6000")
        QVERIFY(last >= before && last <= QDateTime::currentSecsSinceEpoch());
    else
        QCOMPARE(last, 0);

    // "stop": the start view again, the controller's check stopped.
    press(Qt::Key_W);
    QVERIFY(screen->currentStartView());
    QVERIFY(screen->currentStartView()->isVisible());
    QVERIFY(!screen->currentFunctionCheck());
    clock.advance(SimWrapper::answerDelayMs);
    QCOMPARE(io->status.deviceMode, int(XE::Standby));
    QCOMPARE(io->entries.size(), 1);
    const auto done = std::count_if(io->lines.begin(), io->lines.end(),
                                    [](const QByteArray& line) { return line.contains("function check done"); });
    QVERIFY2(done == 1, io->lines.join('\n').constData());
}

QTEST_MAIN(TestFunctionCheckRun)
#include "tst_functioncheckrun.moc"
