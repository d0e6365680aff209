/*
 * Tests the device root widget Corvex, built on a DeviceSoftware whose I/O link is a DeviceIo with
 * a simulation flag, simulation-mode answer and uptime set by each test. Each test constructs the
 * link first, then the device, then Corvex on a skin widget. It then drives Corvex through
 * prepareShutdown, signals emitted on the link, the info overlay's tick slot, service-line data
 * and key events, and checks settings, log entries, messages and files. init and cleanup delete
 * the two settings files in the temp directory so every test starts as a first switch-on; the
 * picture store is released once after all tests.
 */
#include "core/diagnostics/Global.h"
#include "core/io/PowerInfo.h"
#include "core/io/VentilatorStatus.h"
#include "core/log/LogEntry_Error.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "device/DeviceSoftware.h"
#include "resources/Path.h"
#include "tests/service/FakeConnection.h"
#include "tests/support/PaintCounter.h"
#include "tests/support/RecordingIoManager.h"
#include "ui/Corvex.h"
#include "ui/KeyCombinationDetector.h"
#include "ui/kit/Resource.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The device link as the desktop simulation has it: the simulation flag set, but the simulation-mode
// query answering false, so that the settings are saved. Uptime and the switch-off are recorded.
class DeviceIo : public RecordingIoManager
{
public:
    // The defaults match the desktop simulation; the build is marked approved, so the overlay
    // shows no text unless a test clears approval or turns simulation mode on.
    explicit DeviceIo(bool simulationFlag = true, bool simulationMode = false)
        : RecordingIoManager(simulationFlag)
        , simulationMode(simulationMode)
    {
        versionInfo.overall.approved = true;
    }
    // These overrides let tests choose what the link reports and count the calls Corvex makes.
    bool isSimulationMode() override { return simulationMode; }
    qint64 uptimeMs() override { return uptime; }
    void settingsReady() override { ++readyCalls; }
    void powerOff() override { ++powerOffs; }

    bool simulationMode;
    qint64 uptime = 0;
    int readyCalls = 0;
    int powerOffs = 0;
};

// Appends the name straight to the temp path, so each name must begin with a slash.
QString file(const char* name)
{
    return QDir::tempPath() + QLatin1String(name);
}

// With neither file present, the next SettingManager sees a first start, as
// switchOnBuildsTheDeviceSoftware checks.
void removeSettingsFiles()
{
    for (const char* name : {"/settings.bin", "/settings.xml"})
        QFile::remove(file(name));
}

// The result is dereferenced without a check, so the path must name a setting in the catalogue.
Setting& setting(const BasicsPath& path)
{
    return *global::settingManager->getSetting(path);
}

// sendEvent delivers synchronously, so any application-wide event filter sees the key before this
// returns.
void postKey(QObject* receiver, QEvent::Type type, int key)
{
    QKeyEvent event(type, key, Qt::NoModifier, QString());
    QApplication::sendEvent(receiver, &event);
}

} // namespace

// The device root widget: switch-on, switch-off saving, the overlay, power and error events, keys.
class TestCorvex : public QObject
{
    Q_OBJECT

private slots:
    void init() { removeSettingsFiles(); }
    void cleanup() { removeSettingsFiles(); }
    void cleanupTestCase() { Resource::release(); }

    void switchOnBuildsTheDeviceSoftware();
    void powerCycleIsCountedOnce();
    void simulationModeSavesNothing();
    void withoutSimulationFlag();
    void overlayText_data();
    void overlayText();
    void overlayBlinks();
    void overlayTicksRepaintOnlyAText_data();
    void overlayTicksRepaintOnlyAText();
    void serviceStartSwitchesToEnglish();
    void powerEvents_data();
    void powerEvents();
    void controllerErrors();
    void serviceLineReachesTheInterpreter();
    void serviceLineSwitchesToTheServiceView();
    void testScreenCoversTheDisplay();
    void unhandledKeysAreLogged_data();
    void unhandledKeysAreLogged();
    void keyCombination_data();
    void keyCombination();
};

void TestCorvex::switchOnBuildsTheDeviceSoftware()
{
    // Declared first, the link outlives the device and root, which are destroyed in reverse order
    // of declaration.
    DeviceIo io;
    QWidget skin;
    auto device = std::make_unique<DeviceSoftware>();
    auto root =
        std::make_unique<Corvex>(device->repository(), device->settings(), device->modeScreens(), false, &skin);
    QVERIFY(global::basics);
    QVERIFY(global::settingManager);
    QVERIFY(global::settingManager->isFirstStart());
    // The simulation flag is stored as simMode 1, and the first switch-on counts as power cycle 1.
    QCOMPARE(setting(PATH::settings_simMode).get(), 1);
    QCOMPARE(setting(PATH::settings_powerCycles).get(), 1);
    // Log lines are tab-separated; the switch-on entry names the simulation.
    QCOMPARE(io.entryKinds(), QList<QByteArray>{"power\ton simulation\t0\t"});
    QCOMPARE(io.readyCalls, 1);
    QCOMPARE(root->geometry(), QRect(0, 0, 320, 240));
    QCOMPARE(QApplication::font().family(), global::resource->font.family());
    QCOMPARE(root->palette().color(QPalette::Active, QPalette::Window), QColor(Qt::white));
    QCOMPARE(io.fatalStops, 0);
    // The vt step function is installed: 150 steps up to 175.
    QCOMPARE(setting(PATH::settings_vt).stepUp(150), 175);

    // The root goes before the device it was built from; once both are gone, the globals are null
    // again.
    root.reset();
    device.reset();
    QCOMPARE(global::basics, nullptr);
    QCOMPARE(global::settingManager, nullptr);
    QCOMPARE(io.fatalStops, 0);
}

void TestCorvex::powerCycleIsCountedOnce()
{
    DeviceIo io;
    QWidget skin;
    {
        DeviceSoftware device;
        Corvex root(device.repository(), device.settings(), device.modeScreens(), false, &skin);
        // Uptime is kept in whole seconds: 1000 plus 90500 ms, floored to 90 s, gives 1090.
        setting(PATH::settings_uptime).set(1000);
        const int lifetime = setting(PATH::settings_filterLifetime).get();
        io.uptime = 90500; // 90 whole seconds
        root.prepareShutdown(); // software update
        QCOMPARE(setting(PATH::settings_uptime).get(), 1090);
        io.uptime = 95000;
        // A second preparation at 95000 ms gives 1095, not 1090 + 95, so seconds already saved are
        // not added again.
        root.prepareShutdown(); // then the switch-off
        QCOMPARE(setting(PATH::settings_uptime).get(), 1095);
        // The filter lifetime ends lower by exactly the load the link reports.
        QCOMPARE(setting(PATH::settings_filterLifetime).get(), lifetime - io.getFilterLoad());
        QVERIFY(QFile::exists(file("/settings.bin")));
        QVERIFY(QFile::exists(file("/settings.xml")));
    }
    io.uptime = 0;
    // The second switch-on reads the saved files, so it is not a first start, it counts cycle 2
    // and it keeps the uptime.
    DeviceSoftware second;
    Corvex again(second.repository(), second.settings(), second.modeScreens(), false, &skin);
    QVERIFY(!global::settingManager->isFirstStart());
    QCOMPARE(setting(PATH::settings_powerCycles).get(), 2);
    QCOMPARE(setting(PATH::settings_uptime).get(), 1095);
    QCOMPARE(io.fatalStops, 0);
}

void TestCorvex::simulationModeSavesNothing()
{
    // With simulation mode answered true, prepareShutdown stores no uptime and writes neither
    // file.
    DeviceIo io(true, true);
    QWidget skin;
    DeviceSoftware device;
    Corvex root(device.repository(), device.settings(), device.modeScreens(), false, &skin);
    io.uptime = 60000;
    root.prepareShutdown();
    QCOMPARE(setting(PATH::settings_uptime).get(), 0);
    QVERIFY(!QFile::exists(file("/settings.bin")));
    QVERIFY(!QFile::exists(file("/settings.xml")));
}

void TestCorvex::withoutSimulationFlag()
{
    DeviceIo io(false, false);
    QWidget skin;
    DeviceSoftware device;
    Corvex root(device.repository(), device.settings(), device.modeScreens(), false, &skin);
    QCOMPARE(setting(PATH::settings_simMode).get(), 0);
    // Without the flag, simMode is 0, the power entry lacks the simulation word, and only the
    // binary file is written.
    QCOMPARE(io.entryKinds(), QList<QByteArray>{"power\ton\t0\t"});
    root.prepareShutdown();
    QVERIFY(QFile::exists(file("/settings.bin")));
    QVERIFY(!QFile::exists(file("/settings.xml")));
}

void TestCorvex::overlayText_data()
{
    QTest::addColumn<bool>("simulationMode");
    QTest::addColumn<bool>("approved");
    QTest::addColumn<QString>("text");
    QTest::newRow("simulation mode") << true << true << QStringLiteral("Simulation Mode!");
    QTest::newRow("not approved") << false << false << QStringLiteral("Not for patient use!");
    // Simulation mode takes precedence over a build that is not approved.
    QTest::newRow("simulation wins") << true << false << QStringLiteral("Simulation Mode!");
    QTest::newRow("approved device") << false << true << QString();
}

void TestCorvex::overlayText()
{
    QFETCH(bool, simulationMode);
    QFETCH(bool, approved);
    QFETCH(QString, text);
    DeviceIo io(true, simulationMode);
    io.versionInfo.overall.approved = approved;
    QWidget skin;
    DeviceSoftware device;
    Corvex root(device.repository(), device.settings(), device.modeScreens(), false, &skin);
    QCOMPARE(root.infoOverlay().text(), text);
    // A QRect built from two points includes both, so this is a 320 x 50 strip at the top.
    QCOMPARE(root.infoOverlay().geometry(), QRect(QPoint(0, 0), QPoint(319, 49)));
}

void TestCorvex::overlayBlinks()
{
    DeviceIo io(true, true);
    QWidget skin;
    DeviceSoftware device;
    Corvex root(device.repository(), device.settings(), device.modeScreens(), false, &skin);
    InfoOverlay& overlay = root.infoOverlay();
    QVERIFY(!overlay.isBlinkOn()); // starts hidden
    // tick toggles the blink; while it is on, a scan finds at least one magenta pixel, and the
    // loops stop at the first one.
    QVERIFY(QMetaObject::invokeMethod(&overlay, "tick"));
    QVERIFY(overlay.isBlinkOn());
    const QImage shown = overlay.grab().toImage();
    bool magenta = false;
    for (int y = 0; y < shown.height() && !magenta; ++y) {
        for (int x = 0; x < shown.width() && !magenta; ++x)
            magenta = shown.pixelColor(x, y) == QColor(255, 0, 255);
    }
    QVERIFY(magenta);
    QVERIFY(QMetaObject::invokeMethod(&overlay, "tick"));
    QVERIFY(!overlay.isBlinkOn());
}

void TestCorvex::overlayTicksRepaintOnlyAText_data()
{
    QTest::addColumn<bool>("simulationMode");
    QTest::addColumn<int>("paintsPerTick");
    QTest::newRow("no text: nothing changes") << false << 0;
    QTest::newRow("text: it blinks") << true << 1;
}

void TestCorvex::overlayTicksRepaintOnlyAText()
{
    QFETCH(bool, simulationMode);
    QFETCH(int, paintsPerTick);
    DeviceIo io(true, simulationMode);
    QWidget skin;
    DeviceSoftware device;
    Corvex root(device.repository(), device.settings(), device.modeScreens(), false, &skin);
    // The skin is exposed and pending paints run before counting starts, so only paints caused by
    // a tick are counted.
    skin.show();
    QVERIFY(QTest::qWaitForWindowExposed(&skin));
    QCoreApplication::processEvents();
    PaintCounter counter;
    root.infoOverlay().installEventFilter(&counter);
    // Two ticks cover turning the blink on and turning it off; with no text, neither tick
    // repaints.
    for (int tick = 0; tick < 2; ++tick) {
        counter.paints = 0;
        QVERIFY(QMetaObject::invokeMethod(&root.infoOverlay(), "tick"));
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints, paintsPerTick);
    }
}

void TestCorvex::serviceStartSwitchesToEnglish()
{
    DeviceIo io;
    QWidget skin;
    DeviceSoftware device;
    // true marks a service start: the language setting keeps its German value while texts come out
    // in English, and no language-switch failure is logged.
    Corvex root(device.repository(), device.settings(), device.modeScreens(), true, &skin);
    QCOMPARE(setting(PATH::settings_language).getValuePath(), BasicsPath("settings/language/DEDE"));
    QCOMPARE(I18nString(PATH::strings_dialog_cancel).qstring(), QStringLiteral("cancel")); // German: "abbrechen"
    QVERIFY(!io.messages(3).join().contains("setActiveLanguage")); // the switch succeeded
}

void TestCorvex::powerEvents_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QByteArray>("entry");
    // Each row carries ShutdownRequest; the added flags name the cause in the entry, and the
    // development flag wins over a power failure.
    QTest::newRow("off") << int(PowerInfo::ShutdownRequest) << QByteArray("power\toff\t0\t");
    QTest::newRow("power failure") << int(PowerInfo::ShutdownRequest | PowerInfo::PowerFailure)
                                   << QByteArray("power\toff powerfail\t0\t");
    QTest::newRow("failure") << int(PowerInfo::ShutdownRequest | PowerInfo::Failure) << QByteArray("power\toff failure\t0\t");
    QTest::newRow("development wins")
        << int(PowerInfo::ShutdownRequest | PowerInfo::DevelopmentShutdown | PowerInfo::PowerFailure)
        << QByteArray("power\toff develop\t0\t");
    // Without ShutdownRequest the event is only logged and then ignored, with no power-off and no
    // saved file.
    QTest::newRow("no shutdown request") << int(PowerInfo::Rebooted) << QByteArray();
}

void TestCorvex::powerEvents()
{
    QFETCH(int, flags);
    QFETCH(QByteArray, entry);
    DeviceIo io;
    QWidget skin;
    DeviceSoftware device;
    Corvex root(device.repository(), device.settings(), device.modeScreens(), false, &skin);
    // Drops the switch-on entries so that only the event's own entries are compared.
    io.clear();
    PowerInfo info;
    info.flags = flags;
    emit io.event_powerinfo(info);
    if (entry.isEmpty()) {
        QCOMPARE(io.messages(3), QByteArrayList{"\"ignoring non-shutdown rebooted=1\""});
        QCOMPARE(io.powerOffs, 0);
        QVERIFY(!QFile::exists(file("/settings.bin")));
        return;
    }
    QCOMPARE(io.entryKinds(), QList<QByteArray>{entry});
    QCOMPARE(io.powerOffs, 1);
    QVERIFY(QFile::exists(file("/settings.bin")));
}

void TestCorvex::controllerErrors()
{
    DeviceIo io;
    QWidget skin;
    DeviceSoftware device;
    Corvex root(device.repository(), device.settings(), device.modeScreens(), false, &skin);
    io.clear();
    VentilatorStatus status;
    // Bits 2, 5 and 10 are set; bit 10 lies in the ignored range 9 to 15, so the mask keeps bits 2
    // and 5. One entry follows for each remaining bit, with code bit + 1, giving codes 3 and 6.
    status.errors = (1u << 2) | (1u << 5) | (1u << 10);
    emit io.event_errorChanged(status);
    // Only the fields from the fourth tab-separated one onwards are compared, leaving out the
    // first three.
    const auto tail = [](const QByteArray& line) { return line.split('\t').mid(3); };
    const unsigned long long masked = (1u << 2) | (1u << 5);
    QCOMPARE(io.entries.size(), 2);
    QCOMPARE(tail(io.entries[0].line), tail(LogEntry_Error(3, masked).getLine()));
    QCOMPARE(tail(io.entries[1].line), tail(LogEntry_Error(6, masked).getLine()));
    // The reported errors become the link's status, which is the previous state for the events
    // below.
    io.status.errors = status.errors;

    // Only bits 9 to 15 changed: nothing.
    io.clear();
    status.errors = (1u << 2) | (1u << 5) | (1u << 12);
    emit io.event_errorChanged(status);
    QCOMPARE(io.entries.size(), 0);

    // Bits only went away: one entry with code 0.
    status.errors = 1u << 2;
    emit io.event_errorChanged(status);
    QCOMPARE(io.entries.size(), 1);
    QCOMPARE(tail(io.entries[0].line), tail(LogEntry_Error(0, 1u << 2).getLine()));
}

void TestCorvex::serviceLineReachesTheInterpreter()
{
    DeviceIo io;
    QWidget skin;
    DeviceSoftware device;
    Corvex root(device.repository(), device.settings(), device.modeScreens(), false, &skin);
    FakeConnection line;
    line.feed("help\r\n");
    emit io.newServiceData(line);
    // A locked interpreter refuses help; after unlock with the configured password, the reply
    // starts with "a:" and the interpreter is unlocked.
    QCOMPARE(line.takeOutput(), QByteArray("?:help:#interpreter is locked\r\n"));
    line.feed("unlock " + ServiceInterpreter::configuredPassword().toLatin1() + "\r\n");
    emit io.newServiceData(line);
    QVERIFY(line.takeOutput().startsWith("a:unlock "));
    QVERIFY(!device.interpreter().isLocked());
}

void TestCorvex::serviceLineSwitchesToTheServiceView()
{
    DeviceIo io;
    QWidget skin;
    DeviceSoftware device;
    Corvex root(device.repository(), device.settings(), device.modeScreens(), false, &skin);
    io.setRootWidget(&root);
    QWidget* const ventilation = root.modeScreen();
    QVERIFY(ventilation);
    const QPointer<QWidget> watch(ventilation);
    FakeConnection line;
    // Both commands are fed at once and the signal is emitted twice; only the tail of the output
    // is checked.
    line.feed("unlock " + ServiceInterpreter::configuredPassword().toLatin1() + "\r\nsetservicemode\r\n");
    emit io.newServiceData(line);
    emit io.newServiceData(line);
    QVERIFY(line.takeOutput().endsWith("a:setservicemode:#device has been switched to service view\r\n"));
    QVERIFY(watch.isNull()); // the ventilation screen is gone
    QCOMPARE(I18nString(PATH::strings_dialog_cancel).qstring(), QStringLiteral("cancel")); // the service view is English
    QCOMPARE(io.fatalStops, 0);
}

void TestCorvex::testScreenCoversTheDisplay()
{
    DeviceIo io;
    QWidget skin;
    DeviceSoftware device;
    Corvex root(device.repository(), device.settings(), device.modeScreens(), false, &skin);
    // Held in a QPointer so that the label's deletion below can be observed as null.
    QPointer<QWidget> screen = root.showTestScreen();
    auto* const label = qobject_cast<QLabel*>(screen.data());
    QVERIFY(label);
    QCOMPARE(label->parentWidget(), &root);
    QCOMPARE(label->geometry(), QRect(0, 0, 320, 240));
    QCOMPARE(label->pixmap().size(), QSize(320, 240));
    QVERIFY(label->isVisibleTo(&root));
    QCOMPARE(root.children().last(), label); // above the mode screen and the overlay
    // It stays above every screen the device switches to until it is switched off.
    root.enterSMode();
    QVERIFY(root.modeScreen());
    QCOMPARE(root.children().last(), label);
    delete label;
    QVERIFY(screen.isNull());
    QCOMPARE(io.fatalStops, 0);
}

void TestCorvex::unhandledKeysAreLogged_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("letter") << int(Qt::Key_D) << QByteArray("D");
    QTest::newRow("digit") << int(Qt::Key_1) << QByteArray("1");
    // Keys beyond Latin-1 are logged by their key name, for example Esc.
    QTest::newRow("beyond Latin-1") << int(Qt::Key_Escape) << QByteArray("Esc");
}

void TestCorvex::unhandledKeysAreLogged()
{
    QFETCH(int, key);
    QFETCH(QByteArray, name);
    DeviceIo io;
    QWidget skin;
    DeviceSoftware device;
    Corvex root(device.repository(), device.settings(), device.modeScreens(), false, &skin);
    io.clear();
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString());
    QApplication::sendEvent(&root, &event);
    // The root leaves unhandled keys unaccepted and logs three level-3 lines: the key, the widget
    // class and the active window.
    QVERIFY(!event.isAccepted());
    const QByteArrayList lines = io.messages(3);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], "\"got unhandled keyevent '" + name + "':\"");
    QVERIFY(lines[1].startsWith("\"\t -> Widget class '"));
    QVERIFY(lines[2].endsWith("' is the active window.\""));
}

void TestCorvex::keyCombination_data()
{
    QTest::addColumn<QList<int>>("presses");
    QTest::addColumn<bool>("triggers");
    QTest::newRow("A then O") << QList<int>{Qt::Key_A, Qt::Key_O} << true;
    QTest::newRow("O then A") << QList<int>{Qt::Key_O, Qt::Key_A} << true;
    QTest::newRow("A, third key, O") << QList<int>{Qt::Key_A, Qt::Key_1, Qt::Key_O} << false;
    // A 0 in the list stands for releasing A.
    QTest::newRow("released in between") << QList<int>{Qt::Key_A, 0, Qt::Key_O} << false;
}

void TestCorvex::keyCombination()
{
    QFETCH(QList<int>, presses);
    QFETCH(bool, triggers);
    // The keys go to a plain object with no key handling, while the detector is given the
    // application object.
    QObject target;
    KeyCombinationDetector detector(QCoreApplication::instance(), Qt::Key_A, Qt::Key_O, 0);
    QSignalSpy triggered(&detector, &KeyCombinationDetector::triggered);
    for (const int key : presses) {
        if (key)
            postKey(&target, QEvent::KeyPress, key);
        else
            postKey(&target, QEvent::KeyRelease, Qt::Key_A);
    }
    QCOMPARE(triggered.size(), 0); // only from the event loop
    QCoreApplication::processEvents();
    // Once the event loop runs, A and O in either order trigger once; a third key or a release of
    // A in between cancels the trigger.
    QCOMPARE(triggered.size(), triggers ? 1 : 0);
}

QTEST_MAIN(TestCorvex)
#include "tst_corvex.moc"
