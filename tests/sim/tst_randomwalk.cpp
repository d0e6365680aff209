#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/SensorName.h"
#include "core/io/XE.h"
#include "device/DeviceSoftware.h"
#include "sim/PopupMenu.h"
#include "tests/sim/PanelDevice.h"
#include "tests/support/TimerExpiry.h"
#include "ui/Corvex.h"
#include "ui/kit/Resource.h"
#include "ui/views/LiveSettings.h"
#include "ui/views/MainView.h"
#include "ui/views/VentilationMode.h"

#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// Where the running walk stands, for the sanitizers' report and for the test's time-out (which comes
// from another thread): a failure names the seed and step that replay it (CORVEX_WALK_SEED,
// CORVEX_WALK_STEPS).
struct Position
{
    std::atomic<quint32> seed = 0;
    std::atomic<int> step = -1;
    char action[160] = ""; // the last action done; read racily on a time-out, it is only a hint
};
Position position;

void printPosition()
{
    std::fprintf(stderr, "random walk stopped: seed %u, step %d, last action done: %s\n", position.seed.load(),
                 position.step.load(), position.action);
}

// A fatal message (the test's time-out among them) first says where the walk stands.
QtMessageHandler previousHandler = nullptr;
void walkMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg && position.step >= 0)
        printPosition();
    if (previousHandler)
        previousHandler(type, context, message);
}

// The I/O manager's uptime is the walk's clock, so what depends on it (the sensor stream's warm-up,
// the timed alarms) is the same in every run of a seed, however fast the machine.
class WalkIo : public TestIo
{
public:
    explicit WalkIo(SimClock* clock) : TestIo(clock), clock(clock) {}

    qint64 uptimeMs() override { return clock->nowMs(); }

private:
    SimClock* const clock;
};

constexpr std::array<int, 9> encoderKeys = {Qt::Key_1, Qt::Key_2, Qt::Key_W, Qt::Key_3, Qt::Key_4,
                                            Qt::Key_E, Qt::Key_5, Qt::Key_6, Qt::Key_T};
constexpr std::array<int, 4> panelKeys = {Qt::Key_O, Qt::Key_D, Qt::Key_A, Qt::Key_C};

// The modes the setting offers, and a few it does not.
constexpr std::array<int, 19> modeValues = {2, 4, 5, 6, 7, 8, 9, 101, 102, 103, 104, 105, 106, 107, 108, 0, 11, 109, -1};
constexpr std::array<const char*, 18> settingNames = {
    "pMax", "peep", "freq", "vt", "pInsp", "patientType", "cprMode", "rsiMode", "rsiModeAll", "cprPausePlay",
    "constFlow", "optQXT", "optDevel", "airmix", "cprPause", "cprModeStart", "language", "ventilationPaused"};
constexpr std::array<const char*, 9> settingWords = {"default", "100", "152", "302", "CONT", "DEMAND", "MANUAL",
                                                     "paused", "x"};
// Commands chosen from the table; some run until they end or are aborted. The last ones command the
// controller (service idle, regulators, the bleed-time ventilation) whatever the screen shows; all of
// them answer at once (one that waits for a regulator or a test would hold the interpreter until the
// next power cycle: the walk's time never runs out its Qt timer).
constexpr std::array<const char*, 21> plainCommands = {
    "abort", "abort", "getallconfig", "getsensors 0 1 PAW", "getsensors 0 40 PAW", "getconfig ventilationMode",
    "getstatusquilotrigger", "getpowerinfo temp", "help", "setfactorydefaults", "testscreen 1", "testscreen 0",
    "testkey", "setservicemode", "testbleedtime 0", "testbleedtime 1", "setdiffpressure 0", "setpmc 0",
    "setflowstp 10", "setvalvecurrent 100", "setvalveenable 1"};

// What the screen says about ventilation is what the simulated patient gets: while the main view
// shows, the controller ventilates, whatever the mode, the pause or the alarms; and the time in which
// the main view shows breaths at a set rate (no pause counting down) and no alarm is active brings a
// rise of the airway pressure in every breath. A restarted controller's self-test and a few breaths
// are allowed for; time without such a promise counts neither way.
class VentilationWatch
{
public:
    static constexpr int graceMs = 5000;
    static constexpr double breathsAllowed = 4;
    static constexpr int rise = 2 * 128; // 2 hPa in 1/128 hPa
    // A controller's restart through self-test and valve calibration takes about 2.5 s.
    static constexpr int restartMs = 5000;

    // After a tick of `ms` under the main view: false once the controller has been out of ventilation
    // for longer than a restart takes.
    bool controller(int ms, bool ventilating)
    {
        outsideMs = ventilating ? 0 : outsideMs + ms;
        return outsideMs <= restartMs;
    }

    void samples(const SensorDataHdr& block)
    {
        for (int i = 0; i < block.count; ++i) {
            lowest = std::min(lowest, block.samples[i]);
            highestRise = std::max(highestRise, block.samples[i] - lowest);
        }
    }
    // After a tick of `ms`, with the breaths per minute the screen shows (0: none). False once the
    // screen has shown ventilation for too long without a breath.
    bool check(int ms, int breathsPerMinute)
    {
        if (highestRise >= rise) {
            reset();
            return true;
        }
        if (breathsPerMinute <= 0)
            return true;
        quietMs += ms;
        breathsDue += double(ms) * breathsPerMinute / 60000;
        return quietMs <= graceMs || breathsDue <= breathsAllowed;
    }
    void reset()
    {
        outsideMs = 0;
        quietMs = 0;
        breathsDue = 0;
        lowest = INT_MAX;
        highestRise = 0;
    }
    int quiet() const { return quietMs; }
    int outside() const { return outsideMs; }

private:
    int outsideMs = 0;
    int quietMs = 0;
    double breathsDue = 0;
    int32_t lowest = INT_MAX;
    int32_t highestRise = 0;
};

constexpr int connections = 3;
const QByteArray password = "walk-Pw-31";

// The front panel's right click: the context menu opens over the display and stays open while the
// device goes on.
class Panel : public QWidget
{
public:
    PopupMenu menu{this, false};

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::RightButton)
            menu.popup(event->globalPosition().toPoint());
    }
};

// The real device software with several service connections and the front panel's context menu,
// switched on and off as the front panel does; it watches that the screen's ventilation reaches the
// patient.
class Device : public PanelDevice
{
public:
    Device() : PanelDevice(password, connections, std::make_unique<Panel>()) { switchOn(); }

    int fatalStops() const { return stopsBefore + (io ? io->fatalStops : 0); }
    // Empty while the screen's ventilation reaches the patient; else what the screen showed.
    QByteArray ventilationFault() const { return fault; }
    QByteArrayList errors()
    {
        keepErrors();
        return std::exchange(earlierErrors, {});
    }

    // One of the device's running timers runs out now; false when none runs.
    bool expireTimer(quint32 pick)
    {
        QList<QTimer*> running;
        for (QObject* owner : {static_cast<QObject*>(root), static_cast<QObject*>(io.get())}) {
            for (QTimer* timer : owner->findChildren<QTimer*>()) {
                if (timer->isActive())
                    running.append(timer);
            }
        }
        if (running.isEmpty())
            return false;
        expire(*running[int(pick % quint32(running.size()))]);
        settle();
        return true;
    }
    void trigger(bool connected, bool press)
    {
        accessory = connected;
        pressed = press;
        io->simulation().setTriggerInputs(accessory, pressed);
        pass(SimWrapper::tickMs);
    }
    // The connection signals data again (the interpreter reads one line per signal).
    void poll(int n)
    {
        emit io->newServiceData(connection(n));
        settle();
    }
    // A click through the window system, as the panel gets it, onto whatever lies under `at` in the
    // panel (or in the open context menu).
    void click(Qt::MouseButton button, const QPoint& at, bool onMenu = false)
    {
        QTest::mouseClick((onMenu ? static_cast<QWidget&>(contextMenu()) : *panel).windowHandle(), button,
                          Qt::NoModifier, at);
        settle();
    }
    QMenu& contextMenu() { return frontPanel().menu.contextMenu(); }
    ScreenshotSaver& screenshots() { return frontPanel().menu.screenshotSaver(); }

private:
    std::unique_ptr<TestIo> newIo() override
    {
        auto walkIo = std::make_unique<WalkIo>(&clock);
        walkIo->simulation().setTriggerInputs(accessory, pressed);
        QObject::connect(walkIo.get(), &IoManager::newSensorData, [this](const InputDataHdr& data) {
            if (data.blocks->channel == PAW)
                watch.samples(*data.blocks);
        });
        return walkIo;
    }
    void ticked() override
    {
        if (!showsVentilation()) {
            watch.reset();
            return;
        }
        const int modelMode = io->simulation().modelProbe().deviceMode;
        const QByteArray shown = "shows " + QByteArray(modeName(liveVentilationMode(settings())));
        if (!watch.controller(SimWrapper::tickMs, modelMode == XE::Ventilating) && fault.isEmpty())
            fault = shown + " over the model's mode " + QByteArray::number(modelMode) + " for "
                    + QByteArray::number(watch.outside()) + " ms";
        else if (!watch.check(SimWrapper::tickMs, shownBreathsPerMinute()) && fault.isEmpty())
            fault = shown + " for " + QByteArray::number(watch.quiet())
                    + " ms without a breath or an alarm; the model's mode " + QByteArray::number(modelMode);
    }
    void softwareStopped() override
    {
        stopsBefore += io->fatalStops;
        keepErrors();
        watch.reset();
    }

    // Built as one in the constructor.
    Panel& frontPanel() { return static_cast<Panel&>(*panel); }
    // The rate of the breaths the main view shows without an alarm; 0 when it shows none. A pause is
    // shown only by its countdown: a paused mark without one promises breaths all the same.
    int shownBreathsPerMinute() const
    {
        auto* const screen = root->findChild<VentilationMode*>();
        if (screen->alarms().getTopAlarm() || screen->currentMainView()->pause().isRunning())
            return 0;
        const SettingManager& settings = software->settings();
        if (!XE::isMandatoryMode(liveVentilationMode(settings)))
            return 0;
        return liveSetting(settings, PATH::settings_freq).get();
    }
    void keepErrors()
    {
        if (!io)
            return;
        earlierErrors += io->messages(Diagnostics::Error);
        io->lines.clear();
    }

    bool accessory = true;
    bool pressed = false;
    int stopsBefore = 0;
    QByteArrayList earlierErrors;
    VentilationWatch watch;
    QByteArray fault;
};

// A seeded walk through the device: panel keys and encoders, time, timers running out, the trigger
// accessory, power cycles and service commands on several connections, in random order.
class Walk
{
public:
    explicit Walk(quint32 seed) : rng(seed) {}

    // One step; the returned text says what it did.
    QByteArray step()
    {
        const quint32 roll = next(1000);
        if (roll < 150) // the right encoder's press: it opens, confirms and chooses
            return key(Qt::Key_W);
        if (roll < 450)
            return key(encoderKeys[next(encoderKeys.size())]);
        if (roll < 500)
            return key(panelKeys[next(panelKeys.size())]);
        if (roll < 600) {
            const int ms = int(next(40) + 1) * SimWrapper::tickMs;
            device.pass(ms);
            return "time " + QByteArray::number(ms) + " ms";
        }
        if (roll < 640)
            return device.expireTimer(quint32(rng())) ? "a timer runs out" : "no timer runs";
        if (roll < 660) {
            const bool connected = next(4) != 0;
            const bool press = connected && next(2) != 0;
            device.trigger(connected, press);
            return QByteArray("trigger accessory ") + (connected ? "connected" : "removed") + (press ? ", pressed" : "");
        }
        if (roll < 665) {
            device.switchOff();
            device.switchOn();
            return "power cycle";
        }
        if (roll < 680)
            return contextMenu();
        return service();
    }

    Device device;

private:
    quint32 next(std::size_t n) { return quint32(rng() % n); }

    QByteArray key(int code)
    {
        device.key(code);
        return "key " + QKeySequence(code).toString().toLatin1();
    }

    // The context menu opened over the display and left open (the walk goes on under it), closed, or
    // its screenshot chosen; the file dialog that asks where to save is cancelled.
    QByteArray contextMenu()
    {
        QMenu& menu = device.contextMenu();
        const quint32 roll = next(4);
        QByteArray done;
        if (roll < 2 || !menu.isVisible()) {
            const QPoint at(int(next(320)), int(next(240)));
            device.click(Qt::RightButton, at);
            done = "right click at " + QByteArray::number(at.x()) + "," + QByteArray::number(at.y())
                   + (menu.isVisible() ? ", context menu open" : ", context menu closed");
        } else if (roll == 2) {
            QTest::keyClick(&menu, Qt::Key_Escape);
            done = "context menu closed";
        } else {
            device.click(Qt::LeftButton, menu.actionGeometry(menu.actions().first()).center(), true);
            done = "context menu: save screenshot";
        }
        QFileDialog& dialog = device.screenshots().fileDialog();
        if (dialog.isVisible()) {
            dialog.reject();
            done += ", file dialog cancelled";
        }
        return done;
    }

    QByteArray service()
    {
        const int n = int(next(connections));
        const quint32 roll = next(100);
        QByteArray line;
        if (roll < 40) {
            line = "setconfig ventilationMode " + QByteArray::number(modeValues[next(modeValues.size())]);
        } else if (roll < 55) {
            const QByteArray value = next(2) ? QByteArray::number(int(next(130)) - 5) : QByteArray(settingWords[next(settingWords.size())]);
            line = QByteArray("setconfig ") + settingNames[next(settingNames.size())] + ' ' + value;
        } else if (roll < 65) {
            return setAllConfig(n);
        } else if (roll < 75) {
            device.poll(n);
            return "data again on connection " + QByteArray::number(n);
        } else {
            line = plainCommands[next(plainCommands.size())];
        }
        const QByteArray reply = device.sendLine(n, line);
        if (line == "getallconfig")
            keepDocument(reply);
        return "connection " + QByteArray::number(n) + ": " + line;
    }

    // The document last read with getallconfig, whole, cut short (the rest may follow later) or with
    // one line changed.
    QByteArray setAllConfig(int n)
    {
        device.sendLine(n, "setallconfig");
        const quint32 kind = next(3);
        const int count = kind == 1 ? int(next(quint32(document.size()) + 1)) : int(document.size());
        for (int i = 0; i < count; ++i)
            device.sendLine(n, kind == 2 && i == count / 2 ? document[i] + " " : document[i]);
        if (kind != 1)
            device.sendLine(n, QByteArray());
        return "connection " + QByteArray::number(n) + ": setallconfig, " + QByteArray::number(count) + " lines"
               + (kind == 1 ? ", not ended" : kind == 2 ? ", one changed" : "");
    }
    void keepDocument(const QByteArray& reply)
    {
        QByteArrayList lines;
        for (const QByteArray& line : reply.split('\n')) {
            if (line.startsWith("c:"))
                lines.append(line.mid(2).trimmed());
        }
        if (!lines.isEmpty())
            document = lines;
    }

    std::mt19937 rng;
    QByteArrayList document;
};

quint32 envNumber(const char* name, quint32 fallback)
{
    bool ok = false;
    const quint32 value = qEnvironmentVariable(name).toUInt(&ok);
    return ok ? value : fallback;
}

} // namespace

// Random walks through the whole device software: no sequence of keys, time, accessory changes, power
// cycles and service commands may stop the device. A failure names its seed and step; set
// CORVEX_WALK_SEED (and CORVEX_WALK_STEPS) to replay it.
class TestRandomWalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("CORVEX_SERVICE_PASSWORD", password);
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_set_death_callback(printPosition);
#endif
        previousHandler = qInstallMessageHandler(walkMessageHandler);
    }
    void cleanupTestCase() { Resource::release(); }

    void walk_data();
    void walk();
};

void TestRandomWalk::walk_data()
{
    QTest::addColumn<quint32>("seed");
    const quint32 replay = envNumber("CORVEX_WALK_SEED", 0);
    if (replay != 0) {
        QTest::addRow("seed %u", replay) << replay;
        return;
    }
    for (const quint32 seed : {1u, 24u, 1913u, 77003u})
        QTest::addRow("seed %u", seed) << seed;
}

void TestRandomWalk::walk()
{
    QFETCH(quint32, seed);
    const int steps = int(envNumber("CORVEX_WALK_STEPS", 2500));
    position.seed = seed;
    position.step = -1;
    position.action[0] = '\0';
    Walk walk(seed);
    for (int step = 0; step < steps; ++step) {
        position.step = step;
        const QByteArray action = walk.step();
        qstrncpy(position.action, action.constData(), sizeof position.action);
        if (walk.device.fatalStops() > 0) {
            printPosition();
            QFAIL(qPrintable(QStringLiteral("fatal stop at seed %1, step %2 (%3): %4")
                                 .arg(seed)
                                 .arg(step)
                                 .arg(QLatin1String(action), QString::fromLatin1(walk.device.errors().join(" | ")))));
        }
        if (!walk.device.ventilationFault().isEmpty()) {
            printPosition();
            QFAIL(qPrintable(QStringLiteral("seed %1, step %2 (%3): %4")
                                 .arg(seed)
                                 .arg(step)
                                 .arg(QLatin1String(action), QLatin1String(walk.device.ventilationFault()))));
        }
    }
    position.step = -1;
}

QTEST_MAIN(TestRandomWalk)
#include "tst_randomwalk.moc"
