#include "core/settings/SettingLimits.h"
#include "resources/Path.h"
#include "tests/sim/PanelDevice.h"
#include "ui/Corvex.h"
#include "ui/kit/Resource.h"

#include <QDir>
#include <QDomDocument>
#include <QRegularExpression>
#include <QTest>

namespace {

const QByteArray password = "cycle-Pw-47";

// How the device goes off, and which of its files the next start finds.
enum class Ending {
    SwitchedOff,
    SwitchedOffBinaryLost, // only the fallback file is left
    UpdateCancelled, // the update saves, its cancel restarts without saving again
};

// `doc` as text without the settings named in `gids`.
QString without(QDomDocument doc, const QStringList& gids)
{
    QDomElement root = doc.documentElement();
    for (QDomElement e = root.firstChildElement(); !e.isNull();) {
        const QDomElement next = e.nextSiblingElement();
        if (gids.contains(e.attribute("gid")))
            root.removeChild(e);
        e = next;
    }
    return doc.toString();
}

// The persistent settings as the fallback file holds them, without the power-cycle count, which the
// next start counts up.
QString savedState(const SettingManager& settings)
{
    return without(settings.getXML(false), {PATH::settings_powerCycles.qstring()});
}

// The whole device with one service connection, switched off and on as the front panel does it; it
// keeps the states its starts loaded and its switch-offs left.
class Device : public PanelDevice
{
public:
    Device() : PanelDevice(password) { switchOn(); }

    // The software update's cancel: the update screen saved when it opened; the restart saves nothing.
    void cancelUpdate()
    {
        QVERIFY(root->fwUpdate(I18nString("Software update"), QString()));
        settle();
        powerDown();
    }
    // A line on the service line, or "@C" for the CPR key and "@start" for the start view's emergency
    // start, pressed until the device ventilates.
    void step(const QByteArray& text)
    {
        if (text == "@C")
            key(Qt::Key_C);
        else if (text == "@start")
            for (int press = 0; press < 3 && !showsVentilation(); ++press)
                key(Qt::Key_W);
        else
            sendLine(text);
        pass(500);
    }
    Setting& setting(const BasicsPath& gid) { return *settings().getSetting(gid); }

    QString loaded; // the state the last start loaded, before the screens changed anything
    int loadedCycles = 0;
    QString saved; // the state the last switch-off left
    int savedCycles = 0;

private:
    void softwareStarted() override
    {
        loaded = savedState(settings());
        loadedCycles = setting(PATH::settings_powerCycles).get();
    }
    void poweringDown() override
    {
        saved = savedState(settings());
        savedCycles = setting(PATH::settings_powerCycles).get();
    }
};

// States the device saves, reached by service lines and keys (Device::step).
struct State
{
    const char* name;
    QByteArrayList steps;
    bool contradicting; // the related settings contradict each other
};
const State states[] = {
    {"factory settings", {}, false},
    {"bleed test on the start view", {"testbleedtime 1", "testbleedtime 0"}, true},
    {"bleed test left running", {"testbleedtime 1"}, true},
    {"bleed test in the service menu", {"setservicemode", "testbleedtime 1"}, true},
    // A mode change and the start of a patient hold the values to each other, whoever asks for them.
    {"PEEP of PCV's inspiration pressure", {"setconfig peep 20", "setconfig ventilationMode 6"}, false},
    {"CPR 15:2 with the shortest pause", {"setconfig cprPause 2", "setconfig cprModeStart 1", "@C", "@start"}, false},
};

} // namespace

Q_DECLARE_METATYPE(Ending)

// Whatever state the device is in when it saves, the next start reads it back: its identity, its
// counters and every persistent setting, from the binary file and from the fallback file alone.
class TestPowerCycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("CORVEX_SERVICE_PASSWORD", password); }
    void init();
    void cleanupTestCase() { Resource::release(); }

    void savedStateIsReadBack_data();
    void savedStateIsReadBack();
    void ownDocumentIsTakenBack_data();
    void ownDocumentIsTakenBack();
};

void TestPowerCycle::init()
{
    for (const char* name : {"/settings.bin", "/settings.xml"})
        QFile::remove(QDir::tempPath() + QLatin1String(name));
}

void TestPowerCycle::savedStateIsReadBack_data()
{
    QTest::addColumn<QByteArrayList>("steps");
    QTest::addColumn<bool>("contradicting"); // the related settings contradict each other when saved
    QTest::addColumn<Ending>("ending");
    const std::pair<const char*, Ending> endings[] = {
        {"switched off", Ending::SwitchedOff},
        {"switched off, binary file lost", Ending::SwitchedOffBinaryLost},
        {"update cancelled", Ending::UpdateCancelled},
    };
    for (const State& state : states) {
        for (const auto& [how, ending] : endings)
            QTest::addRow("%s, %s", state.name, how) << state.steps << state.contradicting << ending;
    }
}

void TestPowerCycle::savedStateIsReadBack()
{
    QFETCH(QByteArrayList, steps);
    QFETCH(bool, contradicting);
    QFETCH(Ending, ending);
    Device device;
    device.pass(1000);
    for (const char* line : {"setconfig serialDevice 123456", "setconfig lastFunctioncheck 1765000000"})
        QVERIFY(device.sendLine(line).startsWith("a:"));
    for (const QByteArray& step : steps)
        device.step(step);
    QCOMPARE(SettingLimits::firstContradiction(SettingLimits::Values()) != nullptr, contradicting);

    if (ending == Ending::UpdateCancelled)
        device.cancelUpdate();
    else
        device.switchOff();
    const QString binary = QDir::tempPath() + QStringLiteral("/settings.bin");
    QVERIFY(QFile::exists(binary));
    QVERIFY(QFile::exists(QDir::tempPath() + QStringLiteral("/settings.xml")));
    if (ending == Ending::SwitchedOffBinaryLost)
        QVERIFY(QFile::remove(binary));

    device.switchOn();
    QVERIFY(!device.settings().isFirstStart());
    QVERIFY2(device.io->messages(Diagnostics::Warning).isEmpty(), device.io->messages(Diagnostics::Warning).join('\n'));
    QCOMPARE(device.setting(PATH::settings_serialDevice).get(), 123456);
    QCOMPARE(device.setting(PATH::settings_lastFunctioncheck).get(), 1765000000);
    QCOMPARE(device.loadedCycles, device.savedCycles + 1);
    QCOMPARE(device.loaded, device.saved);
    QCOMPARE(device.io->fatalStops, 0);
}

void TestPowerCycle::ownDocumentIsTakenBack_data()
{
    QTest::addColumn<QByteArrayList>("steps");
    QTest::addColumn<bool>("contradicting");
    QTest::addColumn<bool>("card"); // else the service line
    for (const State& state : states) {
        QTest::addRow("%s, service line", state.name) << state.steps << state.contradicting << false;
        QTest::addRow("%s, card", state.name) << state.steps << state.contradicting << true;
    }
}

// What the device gives out (getallconfig, the card's export) it takes back in any state it can be
// in: values that contradict the others come back within the limits the encoders keep, each reported,
// and nothing else changes.
void TestPowerCycle::ownDocumentIsTakenBack()
{
    QFETCH(QByteArrayList, steps);
    QFETCH(bool, contradicting);
    QFETCH(bool, card);
    Device device;
    device.pass(1000);
    QVERIFY(device.sendLine("setconfig serialDevice 123456").startsWith("a:"));
    for (const QByteArray& step : steps)
        device.step(step);
    QCOMPARE(SettingLimits::firstContradiction(SettingLimits::Values()) != nullptr, contradicting);
    const QDomDocument before = device.settings().getXML(false);
    const qsizetype warnedBefore = device.io->messages(Diagnostics::Warning).size();

    if (card) {
        const QString file = QDir::tempPath() + QStringLiteral("/crvxconf.xml");
        QVERIFY(device.settings().saveXML(file, true));
        QVERIFY(device.settings().loadXML(file, true));
    } else {
        const QByteArray document = device.sendLine("getallconfig");
        QVERIFY(device.sendLine("setallconfig").startsWith("A:"));
        for (const QByteArray& line : document.split('\n')) {
            if (line.startsWith("c::"))
                device.sendLine(line.mid(3).chopped(1));
        }
        QCOMPARE(device.sendLine(QByteArray()), QByteArray("a:setallconfig:\r\n"));
    }

    QCOMPARE(SettingLimits::firstContradiction(SettingLimits::Values()), nullptr);
    QStringList moved;
    const QRegularExpression report("^\"'(settings/\\w+)' contradicts the other settings \\((value|emergency preset|last patient's value) "
                                    "\\d+\\), applied as \\d+\"$");
    const QByteArrayList warnings = device.io->messages(Diagnostics::Warning).mid(warnedBefore);
    for (const QByteArray& warning : warnings) {
        const QRegularExpressionMatch match = report.match(QString::fromLatin1(warning));
        QVERIFY2(match.hasMatch(), warning.constData());
        moved.append(match.captured(1));
    }
    QCOMPARE(moved.isEmpty(), !contradicting);
    QCOMPARE(without(device.settings().getXML(false), moved), without(before, moved));
    QCOMPARE(device.setting(PATH::settings_serialDevice).get(), 123456);
    QCOMPARE(device.io->fatalStops, 0);
}

QTEST_MAIN(TestPowerCycle)
#include "tst_powercycle.moc"
