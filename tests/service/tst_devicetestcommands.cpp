/*
 * Tests the device test commands of the service interpreter by sending text lines over a fake
 * connection and checking the reply lines, the recorded outputs and the controller commands.
 * FakeAdapter, DeviceTestIoManager and Display stand in for the Bluetooth adapter, the device
 * outputs and the screen, and DeviceExchange wires them to settings and unlocks the line. Going by
 * the expected replies, "A" starts a command that keeps running, "a" ends one, "c" is a report in
 * between, "e" is an error and "!" rejects the arguments. Several tests check that a running
 * command's late answers go nowhere once it was aborted or its client left, and that no fatal stop
 * follows.
 */
#include "core/io/BTAdapter.h"
#include "core/io/DeviceScreens.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "service/commands/CmdTestLeakTightness.h"
#include "service/commands/CmdTestScreen.h"
#include "tests/service/ServiceExchange.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

using namespace std::chrono_literals;

namespace {

// An adapter whose address the test chooses; like the device's it answers from the event loop.
class FakeAdapter : public BTAdapter
{
    Q_OBJECT

public:
    void setMac(const QString& address) { mac = address; }
    void makeDiscoverable() override
    {
        calls.append(QStringLiteral("discoverable"));
        // The ready signal is posted to the event loop, so the command only sees it after send has
        // returned; this is why testbluetooth waits with QTRY_COMPARE or qWait.
        QTimer::singleShot(0, this, &BTAdapter::ready);
    }
    // testbluetooth expects "hidden" before "discoverable", so the command ends discoverability
    // before it starts it.
    void endDiscoverable() override { calls.append(QStringLiteral("hidden")); }
    bool connectTo(const QString&) override { return false; }
    quint64 transfer(quint64 bytes) override { return bytes; }
    void closeConnections() override {}

    QStringList calls;
};

// The device's outputs that the test commands drive, recorded in the order they were set.
class DeviceTestIoManager : public ServiceIoManager
{
    Q_OBJECT

public:
    // Each override appends one text line, so a data row can compare the whole sequence in order,
    // for example "volume 100", "sound 4", "led 1" for "setalarmepc 1 boost".
    void setAudioVolume(int percent) override { outputs.append(QStringLiteral("volume %1").arg(percent)); }
    void playSound(int id) override { outputs.append(QStringLiteral("sound %1").arg(id)); }
    void setAlarmLed(int state) override { outputs.append(QStringLiteral("led %1").arg(state)); }
    void setMspAlarm(bool on) override { outputs.append(QStringLiteral("msp %1").arg(on)); }
    // Only address 16 answers. The rows show that "0x10" and the octal "020" both parse to 16 and
    // are detected, while the decimal "10" and the unparsable "0x1g" are not.
    bool testI2cClient(int address) override { return address == 0x10; }
    BTAdapter* getBTAdapter() override { return &adapter; }

    QStringList outputs;
    FakeAdapter adapter;
};

// The root widget's display as the test screen sees it: a picture label over the whole display.
class Display : public QWidget, public DeviceScreens
{
public:
    void enterSMode() override {}
    QWidget* showTestScreen() override
    {
        // The label is a child of the display, so testScreens finds it with findChildren. It
        // covers the whole display with a pixmap of the display's size, and testscreen checks
        // both.
        auto* const label = new QLabel(this);
        label->setGeometry(rect());
        label->setPixmap(QPixmap(size()));
        label->show();
        return label;
    }
    QObject* updateFirmware(const I18nString&, const QString&, QObject*, const std::function<void(bool)>&) override
    {
        return nullptr;
    }
};

// The service line on a device with settings and a display.
struct DeviceExchange : ServiceExchangeOf<DeviceTestIoManager>
{
    Basics basics{QStringLiteral(":basics.bxml"), QStringLiteral(":languages.bxml")};
    SettingManager settings;
    Display root;

    // The root is sized 320 by 240, the geometry testscreen expects of the label. The line is
    // unlocked so that the test commands are accepted and not refused.
    DeviceExchange()
    {
        settings.init(false);
        root.resize(320, 240);
        io.setRootWidget(&root);
        unlock();
    }
    // testleaktightness uses this to check that the requested pressure was stored in the setting.
    int value(const char* path) const { return settings.getSetting(BasicsPath(path))->get(); }
    QList<QLabel*> testScreens() const { return root.findChildren<QLabel*>(); }
};

// A widget of the device that counts the keys reaching it.
class KeyTarget : public QWidget
{
public:
    int presses = 0;

protected:
    // The key is accepted and counted. A count that stays at 0 while testkey runs shows that the
    // command takes the keys before they reach the widget.
    void keyPressEvent(QKeyEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

// The last field is the status: 2 gives the result line "200 5000 4800" (drop, start, end), and 3
// gives the "pressure too high" error.
XE::CommandReply leakReply(int status)
{
    XE::CommandReply reply;
    reply.command = XE::TestLeakTightness;
    reply.leakTightness = {1, 5000, 4800, 200, uint16_t(status)};
    return reply;
}

} // namespace

// The device test commands: pneumatic tests, keys, display, buses, Bluetooth, alarm outputs.
class TestDeviceTestCommands : public QObject
{
    Q_OBJECT

private slots:
    void exchange_data();
    void exchange();
    void testleaktightness();
    void testkeyReportsKeysUntilAborted();
    void testkeyGivesTheKeysBackWhenItsClientGoes();
    void testscreen();
    void testbluetooth();
};

void TestDeviceTestCommands::exchange_data()
{
    // The columns hold the line sent, the expected reply, the recorded outputs and the controller
    // command ids. The last two default to empty, so a row lists only what it expects.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QList<int>>("commands");
    const auto row = [](const char* line, const char* expected, const QStringList& outputs = {},
                        const QList<int>& commands = {}) {
        QTest::newRow(line) << QByteArray(line) << QByteArray(expected) << outputs << commands;
    };
    // 25551 and -1 each lie just outside the range named in the reply.
    row("testleaktightness 25551", "!:testleaktightness 25551:#invalid pressure 25551, pressure must be in range (0,25550)\r\n");
    row("testleaktightness -1", "!:testleaktightness -1:#invalid pressure -1, pressure must be in range (0,25550)\r\n");
    row("testscreen on", "!:testscreen on:#failed to parse argument\r\n");
    row("testbluetooth yes", "!:testbluetooth yes:#Failed to parse argument. Use '1' for 'on', '0' for 'off'.\r\n");
    row("setalarmepc on", "!:setalarmepc on:#failed to parse first argument\r\n");
    row("setalarmepc 1 Boost", "!:setalarmepc 1 Boost:#failed to parse second argument\r\n");
    row("setalarmmsp x", "!:setalarmmsp x:#failed to parse argument\r\n");
    row("setledquilotrigger on", "!:setledquilotrigger on:#failed to parse argument\r\n");
    row("setalarmepc 1 boost", "a:setalarmepc 1 boost:#alarm-led and -speaker have been switched on, boost is on\r\n",
        {"volume 100", "sound 4", "led 1"});
    row("setalarmepc 0", "a:setalarmepc 0:#alarm-led and -speaker have been switched off, boost is off\r\n",
        {"volume 50", "sound 5", "led 2"});
    row("setalarmmsp 0x1", "a:setalarmmsp 0x1:#alarm-led and -buzzer have been switched on\r\n", {"msp 1"});
    row("setalarmmsp 0", "a:setalarmmsp 0:#alarm-led and -buzzer have been switched off\r\n", {"msp 0"});
    row("testi2cclient 0x10", "a:testi2cclient 0x10:1#detected\r\n");
    row("testi2cclient 020", "a:testi2cclient 020:1#detected\r\n");
    row("testi2cclient 10", "a:testi2cclient 10:0#not detected\r\n");
    row("testi2cclient 0x1g", "a:testi2cclient 0x1g:0#not detected\r\n");
    // "test" answers at once with an empty payload, whatever its arguments.
    row("test", "a:test:\r\n");
    row("test anything", "a:test anything:\r\n");
    // Starting the bleed test sends two controller commands in order. Stopping it, or an argument
    // that does not parse, sends only 52, the id that aborting sends in testleaktightness.
    row("testbleedtime 1", "a:testbleedtime 1:#test started, result can be read from sensor 'DROPTIME'.\r\n", {}, {55, 51});
    row("testbleedtime 0", "a:testbleedtime 0:#test stopped\r\n", {}, {52});
    row("testbleedtime x", "a:testbleedtime x:#test stopped\r\n", {}, {52});
    // testkey takes no arguments, so one argument is refused.
    row("testkey 1", "!:testkey 1:#wrong number of arguments min: 0 max: 0\r\n");
}

// Each row gets a fresh exchange. After the reply, no command may remain active.
void TestDeviceTestCommands::exchange()
{
    QFETCH(QByteArray, line);
    DeviceExchange x;
    QTEST(x.send(line + "\r\n"), "expected");
    QTEST(x.io.outputs, "outputs");
    QTEST(x.io.commands, "commands");
    QCOMPARE(x.interpreter.activeCommand(), nullptr);
    QCOMPARE(x.io.fatalStops, 0);
}

void TestDeviceTestCommands::testleaktightness()
{
    DeviceExchange x;
    // Starting sends 52 and then 6 and stores the pressure. The result comes later as a controller
    // reply and becomes an "a" line with the drop, start and end pressures.
    QCOMPARE(x.send("testleaktightness 5000\r\n"), QByteArray("A:testleaktightness 5000:#test startet\r\n"));
    QCOMPARE(x.io.commands, (QList<int>{52, 6}));
    QCOMPARE(x.value("settings/tightnessPressure"), 5000);
    emit x.io.event_commandReply(leakReply(2));
    QCOMPARE(x.connection.takeOutput(),
             QByteArray("a:testleaktightness 5000:200 5000 4800#P_drop [Pa] P_start [Pa] P_end [Pa]\r\n"));

    // The hex form 0x1388 is accepted like its decimal value, 5000.
    QCOMPARE(x.send("testleaktightness 0x1388\r\n"), QByteArray("A:testleaktightness 0x1388:#test startet\r\n"));
    x.io.commands.clear();
    QCOMPARE(x.send("abort\r\n"), QByteArray("a:abort:#aborted command 'testleaktightness'\r\n"));
    QCOMPARE(x.io.commands, QList<int>{52}); // the controller leaves the test
    emit x.io.event_commandReply(leakReply(3)); // too late: nobody to tell
    QCOMPARE(x.connection.takeOutput(), QByteArray());
    QCOMPARE(x.send("testleaktightness 0x1388\r\n"), QByteArray("A:testleaktightness 0x1388:#test startet\r\n"));
    emit x.io.event_commandReply(leakReply(3));
    QCOMPARE(x.connection.takeOutput(), QByteArray("e:testleaktightness 0x1388:#pressure too high\r\n"));

    // With a zero timeout the test expires on the next pass of the event loop. QTRY_COMPARE spins
    // the loop until the command ends with "timeout", and the interval is then restored.
    auto* const command = qobject_cast<CmdTestLeakTightness*>(x.interpreter.findCommand("testleaktightness"));
    command->tightnessTest().setTimeoutInterval(0ms);
    QCOMPARE(x.send("testleaktightness 5000\r\n"), QByteArray("A:testleaktightness 5000:#test startet\r\n"));
    QTRY_COMPARE(x.interpreter.activeCommand(), nullptr);
    QCOMPARE(x.connection.takeOutput(), QByteArray("e:testleaktightness 5000:#timeout\r\n"));

    // The test goes on when its client has gone; meanwhile a new one is busy.
    command->tightnessTest().setTimeoutInterval(TightnessTest::timeoutInterval);
    {
        // The other connection is destroyed at the end of the block while its test still runs. The
        // main line therefore gets "test is busy", and the reply that ends the test is sent
        // nowhere.
        FakeConnection other;
        QVERIFY(x.unlock(&other));
        QCOMPARE(x.send("testleaktightness 5000\r\n", &other), QByteArray("A:testleaktightness 5000:#test startet\r\n"));
    }
    QCOMPARE(x.send("testleaktightness 5000\r\n"), QByteArray("e:testleaktightness 5000:#test is busy\r\n"));
    emit x.io.event_commandReply(leakReply(2)); // nobody to tell
    QCOMPARE(x.connection.takeOutput(), QByteArray());
    QCOMPARE(x.send("testleaktightness 5000\r\n"), QByteArray("A:testleaktightness 5000:#test startet\r\n"));
    QCOMPARE(x.io.fatalStops, 0);
}

void TestDeviceTestCommands::testkeyReportsKeysUntilAborted()
{
    DeviceExchange x;
    KeyTarget target;
    target.show();
    QCOMPARE(x.send("testkey\r\n"), QByteArray("A:testkey:#command will run until it will be aborted\r\n"));
    // The first thirteen keys map in order to reports 1 to 13. Key_X has no mapping and is
    // reported as 0, "unknown key".
    const Qt::Key keys[] = {Qt::Key_O, Qt::Key_D, Qt::Key_A, Qt::Key_C, Qt::Key_2, Qt::Key_1, Qt::Key_W,
                            Qt::Key_4, Qt::Key_3, Qt::Key_E, Qt::Key_6, Qt::Key_5, Qt::Key_T, Qt::Key_X};
    for (const Qt::Key key : keys)
        QTest::keyClick(&target, key);
    QCOMPARE(x.connection.takeOutput(), QByteArray("c::1#key 'mute' has been pressed\r\n"
                                                   "c::2#key 'menu' has been pressed\r\n"
                                                   "c::3#key 'airmix' has been pressed\r\n"
                                                   "c::4#key 'cpr' has been pressed\r\n"
                                                   "c::5#key 'encoder 1 right' has been pressed\r\n"
                                                   "c::6#key 'encoder 1 left' has been pressed\r\n"
                                                   "c::7#key 'encoder 1 button' has been pressed\r\n"
                                                   "c::8#key 'encoder 2 right' has been pressed\r\n"
                                                   "c::9#key 'encoder 2 left' has been pressed\r\n"
                                                   "c::10#key 'encoder 2 button' has been pressed\r\n"
                                                   "c::11#key 'encoder 3 right' has been pressed\r\n"
                                                   "c::12#key 'encoder 3 left' has been pressed\r\n"
                                                   "c::13#key 'encoder 3 button' has been pressed\r\n"
                                                   "c::0#unknown key\r\n"));
    // While testkey runs, no key reaches the widget.
    QCOMPARE(target.presses, 0);
    QCOMPARE(x.send("abort\r\n"), QByteArray("a:abort:#aborted command 'testkey'\r\n"));
    // After the abort, keys go to the widget again.
    QTest::keyClick(&target, Qt::Key_D);
    QCOMPARE(target.presses, 1);
    QCOMPARE(x.connection.takeOutput(), QByteArray());
}

// Checks that the keys are released both when the client's connection goes and when the whole
// exchange is destroyed while testkey runs.
void TestDeviceTestCommands::testkeyGivesTheKeysBackWhenItsClientGoes()
{
    KeyTarget target;
    target.show();
    {
        DeviceExchange x;
        {
            FakeConnection other;
            QVERIFY(x.unlock(&other));
            QCOMPARE(x.send("testkey\r\n", &other), QByteArray("A:testkey:#command will run until it will be aborted\r\n"));
            QTest::keyClick(&target, Qt::Key_D);
            QCOMPARE(other.takeOutput(), QByteArray("c::2#key 'menu' has been pressed\r\n"));
        }
        // The other client is gone, so this key reaches the widget and is counted.
        QTest::keyClick(&target, Qt::Key_D);
        QCOMPARE(target.presses, 1);
        QCOMPARE(x.send("testkey\r\n"), QByteArray("A:testkey:#command will run until it will be aborted\r\n"));
    } // the device is switched off while the key test runs
    // The exchange was destroyed with testkey running, and the key still reaches the widget.
    QTest::keyClick(&target, Qt::Key_D);
    QCOMPARE(target.presses, 2);
}

void TestDeviceTestCommands::testscreen()
{
    DeviceExchange x;
    // The command is kept so the test can check that testScreen() follows the label's life.
    auto* const command = qobject_cast<CmdTestScreen*>(x.interpreter.findCommand("testscreen"));
    QCOMPARE(x.send("testscreen 0\r\n"), QByteArray("a:testscreen 0:#testscreen has been switched off\r\n"));
    QCOMPARE(x.send("testscreen 1\r\n"), QByteArray("a:testscreen 1:#testscreen has been switched on\r\n"));
    // 2 also switches the screen on, and switching on again reuses the single label.
    QCOMPARE(x.send("testscreen 2\r\n"), QByteArray("a:testscreen 2:#testscreen has been switched on\r\n"));
    QCOMPARE(x.testScreens().size(), 1); // created once
    QLabel* const label = x.testScreens().at(0);
    QCOMPARE(command->testScreen(), label);
    QCOMPARE(label->geometry(), QRect(0, 0, 320, 240));
    QVERIFY(!label->pixmap().isNull());
    QVERIFY(label->isVisibleTo(&x.root));
    // Switching off deletes the label.
    QCOMPARE(x.send("testscreen 0\r\n"), QByteArray("a:testscreen 0:#testscreen has been switched off\r\n"));
    QVERIFY(x.testScreens().isEmpty());

    // The root widget may take its children down first; the command then builds a new one.
    QCOMPARE(x.send("testscreen 1\r\n"), QByteArray("a:testscreen 1:#testscreen has been switched on\r\n"));
    // The label is deleted from outside the command. The command must notice this, answer nullptr
    // and build a new label on the next switch-on.
    delete x.testScreens().at(0);
    QCOMPARE(command->testScreen(), nullptr);
    QCOMPARE(x.send("testscreen 1\r\n"), QByteArray("a:testscreen 1:#testscreen has been switched on\r\n"));
    QCOMPARE(x.testScreens().size(), 1);
    x.send("testscreen 0\r\n");

    // The picture outlives the client that switched it on; only "testscreen 0" ends it.
    {
        FakeConnection other;
        QVERIFY(x.unlock(&other));
        x.send("testscreen 1\r\n", &other);
        // The screen stays after its client closes and goes; only the main line's "testscreen 0"
        // removes it.
        other.close();
    }
    QCOMPARE(x.testScreens().size(), 1);
    QCOMPARE(command->testScreen(), x.testScreens().at(0));
    QCOMPARE(x.send("testscreen 1\r\n"), QByteArray("a:testscreen 1:#testscreen has been switched on\r\n"));
    QCOMPARE(x.testScreens().size(), 1);
    QCOMPARE(x.send("testscreen 0\r\n"), QByteArray("a:testscreen 0:#testscreen has been switched off\r\n"));
    QVERIFY(x.testScreens().isEmpty());

    // With no root widget the command has no display to draw on and answers with an error.
    x.io.setRootWidget(nullptr);
    QCOMPARE(x.send("testscreen 1\r\n"), QByteArray("e:testscreen 1:#no display\r\n"));
    QCOMPARE(x.io.fatalStops, 0);
}

void TestDeviceTestCommands::testbluetooth()
{
    DeviceExchange x;
    // The address is sent as a "c" report, and the "a" line follows once the posted ready signal
    // arrives.
    x.io.adapter.setMac(QStringLiteral("00:1a:7d:da:71:13"));
    QCOMPARE(x.send("testbluetooth 1\r\n"), QByteArray("A:testbluetooth 1:#test has been started\r\n"));
    QTRY_COMPARE(x.interpreter.activeCommand(), nullptr);
    QCOMPARE(x.connection.takeOutput(),
             QByteArray("c::00:1a:7d:da:71:13#mac address\r\na:testbluetooth 1:#device is now discoverable\r\n"));
    QCOMPARE(x.io.adapter.calls, (QStringList{"hidden", "discoverable"}));

    QCOMPARE(x.send("testbluetooth 0\r\n"), QByteArray("a:testbluetooth 0:#test has been stopped, device is no longer discoverable\r\n"));
    QCOMPARE(x.io.adapter.calls, (QStringList{"hidden", "discoverable", "hidden"}));

    // With an empty address the report is empty and the command ends with an error.
    x.io.adapter.setMac(QString());
    QCOMPARE(x.send("testbluetooth 1\r\n"), QByteArray("A:testbluetooth 1:#test has been started\r\n"));
    QTRY_COMPARE(x.interpreter.activeCommand(), nullptr);
    QCOMPARE(x.connection.takeOutput(), QByteArray("c::#mac address\r\ne:testbluetooth 1:#bluetooth device did not answer\r\n"));

    QCOMPARE(x.send("testbluetooth 1\r\n"), QByteArray("A:testbluetooth 1:#test has been started\r\n"));
    QCOMPARE(x.send("abort\r\n"), QByteArray("a:abort:#aborted command 'testbluetooth'\r\n"));
    // qWait(0) delivers the posted ready signal after the abort, and nothing may be written for
    // it.
    QTest::qWait(0); // the adapter's answer comes to nobody
    QCOMPARE(x.connection.takeOutput(), QByteArray());
    QCOMPARE(x.io.fatalStops, 0);
}

QTEST_MAIN(TestDeviceTestCommands)
#include "tst_devicetestcommands.moc"
