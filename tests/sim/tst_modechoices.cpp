#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/settings/VentilationSettings.h"
#include "resources/Path.h"
#include "tests/sim/PanelDevice.h"
#include "tests/support/InvokeByName.h"
#include "ui/Corvex.h"
#include "ui/kit/Resource.h"
#include "ui/views/StartView.h"
#include "ui/views/VentilationMode.h"

#include <QCryptographicHash>
#include <QTest>

namespace {

const QByteArray password = "choice-Pw-56";

// The whole device with one service connection; it counts the controller's breaths.
class Device : public PanelDevice
{
public:
    Device() : PanelDevice(password)
    {
        switchOn();
        countBreaths();
    }

    // Switched off and on again, with the trigger accessory or without; the start view's countdown
    // runs out and the previous patient is ventilated.
    void restartWithThePreviousPatient(bool accessory)
    {
        switchOff();
        switchOn();
        countBreaths();
        io->simulation().setTriggerInputs(accessory, false);
        pass(1000);
        StartView* const start = root->findChild<VentilationMode*>()->currentStartView();
        QVERIFY(start && start->isCountdownRunning());
        for (int second = 0; second <= StartView::countdownSecs && !showsVentilation(); ++second)
            INVOKE_BY_NAME(start, "updateLastPatientItem");
        settle();
        QVERIFY(showsVentilation());
    }
    // A service line, "@C" for the CPR key or "@start" for the start view's preselected patient.
    void step(const QByteArray& text)
    {
        if (text == "@C") {
            key(Qt::Key_C);
        } else if (text == "@start") {
            for (int press = 0; press < 3 && !showsVentilation(); ++press)
                key(Qt::Key_W);
        } else {
            QVERIFY2(sendLine(text).startsWith("a:"), text.constData());
        }
        pass(500);
    }
    // The breaths the controller gives in `ms`.
    int breathsIn(int ms)
    {
        breaths = 0;
        pass(ms);
        return breaths;
    }
    // What getconfig answers after the command and its colon.
    QByteArray config(const char* name)
    {
        const QByteArray line = QByteArray("getconfig ") + name;
        return sendLine(line).mid(line.size() + 3).chopped(2);
    }
    // The document getallconfig gives, without its comment.
    QByteArray document()
    {
        QByteArray body;
        for (const QByteArray& line : sendLine("getallconfig").split('\n')) {
            if (line.startsWith("c::") && !line.startsWith("c::<!--"))
                body += line.mid(3).chopped(1) + '\n';
        }
        return body;
    }
    // `body`, signed, sent with setallconfig; the final reply.
    QByteArray setAll(const QByteArray& body)
    {
        sendLine("setallconfig");
        const QByteArray text = body + "<!--" + QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex() + "-->";
        for (const QByteArray& line : text.split('\n'))
            sendLine(line);
        return sendLine(QByteArray());
    }
    int modelFrequency() const { return io->simulation().modelInputs().freq; }

private:
    void countBreaths()
    {
        QObject::connect(io.get(), &IoManager::event_ventilationphaseChanged, [this](const VentilatorStatus& status) {
            if (status.inspiration == 1)
                ++breaths;
        });
    }

    int breaths = 0;
};

// The breaths of `perMinute` in 20 s, give or take the one the window cuts.
bool breathesAt(int breaths, int perMinute)
{
    return qAbs(breaths - perMinute / 3) <= 1;
}

} // namespace

// A mode and the choices that name it are one state: whichever way the mode or a choice is set (the
// service line, a document), the controller breathes the mode they name, and the next start restores it.
class TestModeChoices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("CORVEX_SERVICE_PASSWORD", password); }
    void init();
    void cleanupTestCase() { Resource::release(); }

    void choiceOnTheServiceLine_data();
    void choiceOnTheServiceLine();
    void documentChangesTheMode_data();
    void documentChangesTheMode();
};

void TestModeChoices::init()
{
    for (const char* name : {"/settings.bin", "/settings.xml"})
        QFile::remove(QDir::tempPath() + QLatin1String(name));
}

void TestModeChoices::choiceOnTheServiceLine_data()
{
    QTest::addColumn<QByteArrayList>("steps"); // to the ventilated patient
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("mode"); // the live mode afterwards
    QTest::addColumn<int>("freq"); // the controller's frequency
    QTest::addColumn<int>("perMinute"); // breaths the controller gives by itself
    // With the trigger accessory the CPR breaths are the operator's; 15:2 takes the frequency of the
    // pause set while 30:2 ran.
    QTest::newRow("CPR 30:2, 15:2")
        << QByteArrayList{"setconfig cprPause 2", "@C", "@start", "setconfig cprPause 5"} << QByteArray("setconfig cprMode 1")
        << QByteArray("a:setconfig cprMode 1:#1 152") << int(XE::VentilationMode::CPR152) << 19 << 0;
    QTest::newRow("RSI demand, continuous")
        << QByteArrayList{"@start", "setconfig ventilationMode 105"} << QByteArray("setconfig rsiMode 2")
        << QByteArray("a:setconfig rsiMode 2:#2 CONT") << int(XE::VentilationMode::RSI_CONT) << 12 << 12;
    QTest::newRow("RSI demand, continuous of all")
        << QByteArrayList{"@start", "setconfig ventilationMode 105"} << QByteArray("setconfig rsiModeAll CONT")
        << QByteArray("a:setconfig rsiModeAll CONT:#2 CONT") << int(XE::VentilationMode::RSI_CONT) << 12 << 12;
    QTest::newRow("RSI continuous, demand")
        << QByteArrayList{"@start", "setconfig ventilationMode 106"} << QByteArray("setconfig rsiModeAll 0")
        << QByteArray("a:setconfig rsiModeAll 0:#0 DEMAND") << int(XE::VentilationMode::RSI_DEMAND) << 12 << 0;
    QTest::newRow("IPPV, a CPR choice") << QByteArrayList{"@start"} << QByteArray("setconfig cprMode 1")
                                        << QByteArray("!:setconfig cprMode 1:#value out of range")
                                        << int(XE::VentilationMode::IPPV) << 12 << 12;
}

void TestModeChoices::choiceOnTheServiceLine()
{
    QFETCH(QByteArrayList, steps);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, reply);
    QFETCH(int, mode);
    QFETCH(int, freq);
    QFETCH(int, perMinute);
    Device device;
    device.pass(3000);
    for (const QByteArray& step : steps)
        device.step(step);
    QVERIFY(device.showsVentilation());
    QCOMPARE(device.sendLine(line), reply + "\r\n");
    device.pass(2000);
    QVERIFY(device.showsVentilation());
    QCOMPARE(device.config("ventilationMode").split('#').at(0), QByteArray::number(mode));
    QCOMPARE(device.modelFrequency(), freq);
    const int breaths = device.breathsIn(20000);
    QVERIFY2(perMinute == 0 ? breaths == 0 : breathesAt(breaths, perMinute), qPrintable(QString::number(breaths)));

    device.restartWithThePreviousPatient(true);
    QCOMPARE(device.config("ventilationMode").split('#').at(0), QByteArray::number(mode));
    if (XE::isCprMode(XE::VentilationMode(mode)))
        QCOMPARE(device.settings().ventilation().modeOfChoice(*device.settings().getSetting(PATH::settings_cprMode)),
                 XE::VentilationMode(mode));
    if (XE::isRsiMode(XE::VentilationMode(mode)))
        QCOMPARE(device.settings().ventilation().modeOfChoice(*device.settings().getSetting(PATH::settings_rsiModeAll)),
                 XE::VentilationMode(mode));
    QCOMPARE(device.io->fatalStops, 0);
}

void TestModeChoices::documentChangesTheMode_data()
{
    QTest::addColumn<QByteArray>("mode"); // the document's
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArrayList>("config"); // getconfig names and answers afterwards
    QTest::addColumn<int>("perMinute");
    const QByteArray applied = "a:setallconfig:\r\n";
    const QByteArray refused = "!:setallconfig:#received configuration is inconsistent\r\n";
    QTest::newRow("CPR 15:2") << QByteArray("102") << applied
                              << QByteArrayList{"ventilationMode", "102#[] CPR152", "cprMode", "1#[] 152", "freq", "24#[/min] "}
                              << 24;
    QTest::newRow("RSI continuous") << QByteArray("106") << applied
                                    << QByteArrayList{"ventilationMode", "106#[] RSI_CONT", "rsiModeAll", "2#[] CONT",
                                                      "rsiMode", "2#[] CONT"}
                                    << 12;
    QTest::newRow("no mode 99") << QByteArray("99") << refused << QByteArrayList{"ventilationMode", "2#[] IPPV"} << 12;
    QTest::newRow("no mode 3") << QByteArray("3") << refused << QByteArrayList{"ventilationMode", "2#[] IPPV"} << 12;
}

// A document that changes the mode of a ventilated adult does what the single change does, and one
// whose mode names none is refused: the controller breathes the mode getconfig names, before and
// after the next start.
void TestModeChoices::documentChangesTheMode()
{
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArrayList, config);
    QFETCH(int, perMinute);
    Device device;
    device.io->simulation().setTriggerInputs(false, false); // CPR breathes by itself without the accessory
    device.pass(3000);
    device.step("@start");
    QVERIFY(device.showsVentilation());
    QByteArray body = device.document();
    const QByteArray ippv = "\"settings/ventilationMode\" value=\"2\"";
    QCOMPARE(body.count(ippv), 1);
    body.replace(ippv, "\"settings/ventilationMode\" value=\"" + mode + '"');
    QCOMPARE(device.setAll(body), reply);

    for (int start = 0; start < 2; ++start) {
        device.pass(2000);
        QVERIFY(device.showsVentilation());
        for (int i = 0; i + 1 < config.size(); i += 2)
            QCOMPARE(device.config(config.at(i).constData()), config.at(i + 1));
        const int breaths = device.breathsIn(20000);
        QVERIFY2(breathesAt(breaths, perMinute), qPrintable(QString::number(breaths)));
        device.restartWithThePreviousPatient(false);
    }
    QCOMPARE(device.io->fatalStops, 0);
}

QTEST_MAIN(TestModeChoices)
#include "tst_modechoices.moc"
