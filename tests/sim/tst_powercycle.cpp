#include "core/io/SensorName.h"
#include "core/settings/Md5Xml.h"
#include "core/settings/SettingLimits.h"
#include "resources/Path.h"
#include "tests/sim/PanelDevice.h"
#include "tests/support/InvokeByName.h"
#include "ui/Corvex.h"
#include "ui/kit/Resource.h"
#include "ui/views/StartView.h"
#include "ui/views/VentilationMode.h"

#include <QDir>
#include <QDomDocument>
#include <QTest>

#include <algorithm>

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
// keeps the states its starts loaded and its switch-offs left, and the airway pressure.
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
    // The power lost (a battery pulled out): the device stops without saving anything.
    void losePower() { powerDown(); }
    // A line on the service line, or a panel action: "@C" the CPR key, "@start" the start view's
    // preselected emergency start (the adult) and "@child" the child's, each pressed until the device
    // ventilates, "@cycle" switching off and on.
    void step(const QByteArray& text)
    {
        if (text == "@C")
            key(Qt::Key_C);
        else if (text == "@start")
            startPatient();
        else if (text == "@child")
            startPatient(Qt::Key_1);
        else if (text == "@cycle")
            cycle();
        else
            sendLine(text);
        pass(500);
    }
    void cycle()
    {
        switchOff();
        switchOn();
    }
    // The start view's countdown runs out (its timer stands still here).
    void countDown()
    {
        for (int step = 0; step < StartView::countdownSecs; ++step) {
            const auto* const screen = root->findChild<VentilationMode*>();
            if (!screen || !screen->currentStartView())
                return;
            INVOKE_BY_NAME(screen->currentStartView(), "updateLastPatientItem");
            settle();
        }
    }
    // The signed document getallconfig sends, as one text.
    QByteArray document()
    {
        QByteArray text;
        for (const QByteArray& line : sendLine("getallconfig").split('\n')) {
            if (line.startsWith("c::"))
                text += line.mid(3).chopped(1) + '\n';
        }
        return text;
    }
    // setallconfig with a signed document; the final reply.
    QByteArray setDocument(const QByteArray& text)
    {
        if (!sendLine("setallconfig").startsWith("A:"))
            return QByteArray();
        for (const QByteArray& line : text.split('\n')) {
            if (!line.isEmpty())
                sendLine(line);
        }
        return sendLine(QByteArray());
    }
    Setting& setting(const BasicsPath& gid) { return *settings().getSetting(gid); }
    // The highest airway pressure since `paw` was last cleared, in hPa.
    double peakPressure() const
    {
        return paw.isEmpty() ? 0.0 : *std::max_element(paw.cbegin(), paw.cend()) / 128.0;
    }

    QString loaded; // the state the last start loaded, before the screens changed anything
    int loadedCycles = 0;
    QString saved; // the state the last switch-off left
    int savedCycles = 0;
    QList<int> paw; // 1/128 hPa, one sample per millisecond

private:
    void startPatient(int turn = 0)
    {
        if (turn)
            key(turn);
        for (int press = 0; press < 3 && !showsVentilation(); ++press)
            key(Qt::Key_W);
    }
    void softwareStarted() override
    {
        loaded = savedState(settings());
        loadedCycles = setting(PATH::settings_powerCycles).get();
        QObject::connect(io.get(), &IoManager::newSensorData, [this](const InputDataHdr& data) {
            const SensorDataHdr& b = *data.blocks;
            if (b.channel == PAW)
                paw += QList<int>(b.samples, b.samples + b.count);
        });
    }
    void poweringDown() override
    {
        saved = savedState(settings());
        savedCycles = setting(PATH::settings_powerCycles).get();
    }
};

// Whether `io` reported a contradiction among the settings.
bool reportedContradiction(const TestIo& io)
{
    for (const auto& line : io.lines) {
        if (line.second.contains("contradicts the other settings"))
            return true;
    }
    return false;
}

// States the device saves, reached by service lines and keys (Device::step).
struct State
{
    const char* name;
    QByteArrayList steps;
    bool contradicting; // the live values that count in the live mode contradict each other
};
const State states[] = {
    {"factory settings", {}, false},
    {"bleed test on the start view", {"testbleedtime 1", "testbleedtime 0"}, true},
    {"bleed test left running", {"testbleedtime 1"}, true},
    {"bleed test in the service menu", {"setservicemode", "testbleedtime 1"}, true},
    {"bleed test, switched off and on", {"testbleedtime 1", "testbleedtime 0", "@cycle"}, false},
    // A mode change and the start of a patient hold the values to each other, whoever asks for them.
    {"PEEP of PCV's inspiration pressure", {"setconfig peep 20", "setconfig ventilationMode 6"}, false},
    {"CPR 15:2 with the shortest pause", {"setconfig cprPause 2", "setconfig cprModeStart 1", "@C", "@start"}, false},
    // The encoders keep a value that the live mode hides as it is.
    {"Pmax below the hidden Pinsp", {"@start", "setconfig pMax 19"}, false},
    {"Pmax below the hidden Pinsp, switched off and on", {"@start", "setconfig pMax 19", "@cycle"}, false},
    {"patient in PCV", {"@start", "setconfig vt 800", "setconfig ventilationMode 6"}, false},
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
    void lostPowerResumesOneStoredPatient_data();
    void lostPowerResumesOneStoredPatient();
    void keptValuesAreSettledWhenBreathed_data();
    void keptValuesAreSettledWhenBreathed();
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
    QVERIFY(!reportedContradiction(*device.io));
    QCOMPARE(device.io->fatalStops, 0);
}

void TestPowerCycle::ownDocumentIsTakenBack_data()
{
    QTest::addColumn<QByteArrayList>("steps");
    QTest::addColumn<bool>("card"); // else the service line
    for (const State& state : states) {
        QTest::addRow("%s, service line", state.name) << state.steps << false;
        QTest::addRow("%s, card", state.name) << state.steps << true;
    }
}

// What the device gives out (getallconfig, the card's export) it takes back unchanged in any state it
// can be in, byte for byte and without a report.
void TestPowerCycle::ownDocumentIsTakenBack()
{
    QFETCH(QByteArrayList, steps);
    QFETCH(bool, card);
    Device device;
    device.pass(1000);
    QVERIFY(device.sendLine("setconfig serialDevice 123456").startsWith("a:"));
    for (const QByteArray& step : steps)
        device.step(step);
    device.io->lines.clear();

    if (card) {
        const QString file = QDir::tempPath() + QStringLiteral("/crvxconf.xml");
        QVERIFY(device.settings().saveXML(file, true));
        QFile exported(file);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        const QByteArray text = exported.readAll();
        exported.close();
        QVERIFY(device.settings().loadXML(file, true));
        QVERIFY(device.settings().saveXML(file, true));
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QCOMPARE(exported.readAll(), text);
    } else {
        const QByteArray text = device.document();
        QCOMPARE(device.setDocument(text), QByteArray("a:setallconfig:\r\n"));
        QCOMPARE(device.document(), text);
    }

    QVERIFY2(device.io->messages(Diagnostics::Warning).isEmpty(), device.io->messages(Diagnostics::Warning).join('\n'));
    QVERIFY(!reportedContradiction(*device.io));
    QCOMPARE(device.setting(PATH::settings_serialDevice).get(), 123456);
    QCOMPARE(device.io->fatalStops, 0);
}

void TestPowerCycle::lostPowerResumesOneStoredPatient_data()
{
    QTest::addColumn<QByteArrayList>("steps");
    QTest::addColumn<int>("patientType"); // -1: no previous patient
    QTest::addColumn<int>("ventilationMode");
    QTest::addColumn<int>("vt");
    QTest::addColumn<int>("peep");
    QTest::addColumn<int>("pMax");
    const QByteArrayList adultStored = {"@start", "setconfig vt 950", "setconfig peep 8", "@cycle"};
    QTest::newRow("nothing stored, a child after a service change")
        << QByteArrayList{"@child", "setconfig peep 5"} << 1 << 2 << 200 << 5 << 25;
    QTest::newRow("an adult stored, a child in RSI Demand by the service line")
        << adultStored + QByteArrayList{"@child", "setconfig ventilationMode 105"} << 1 << 105 << 200 << 0 << 25;
    QTest::newRow("an adult stored, a child in PCV by the service line")
        << adultStored + QByteArrayList{"@child", "setconfig peep 4", "setconfig ventilationMode 6"} << 1 << 6 << 200
        << 4 << 25;
    QTest::newRow("an adult stored, a child regrouped as an adult")
        << adultStored + QByteArrayList{"@child", "setconfig patientType 2"} << 2 << 2 << 600 << 0 << 30;
    // A patient's start is written: the child, not the adult kept before.
    QTest::newRow("an adult stored, a child without a service change")
        << adultStored + QByteArrayList{"@child"} << 1 << 2 << 200 << 0 << 25;
    QTest::newRow("nothing stored, a child without a service change")
        << QByteArrayList{"@child"} << 1 << 2 << 200 << 0 << 25;
    QTest::newRow("nothing stored, a service change on the start view")
        << QByteArrayList{"setconfig peep 5"} << -1 << 0 << 0 << 0 << 0;
}

// The power lost (no switch-off saves): the next switch-on's countdown resumes one whole patient that
// the settings files hold, the one ventilated when they were last written, or none; never the
// settings' defaults or a mix of two patients.
void TestPowerCycle::lostPowerResumesOneStoredPatient()
{
    QFETCH(QByteArrayList, steps);
    QFETCH(int, patientType);
    QFETCH(int, ventilationMode);
    QFETCH(int, vt);
    QFETCH(int, peep);
    QFETCH(int, pMax);
    Device device;
    device.pass(1000);
    for (const QByteArray& step : steps)
        device.step(step);
    device.losePower();
    device.switchOn();
    device.countDown();
    device.pass(500);
    if (patientType < 0) {
        QVERIFY(!device.showsVentilation());
        return;
    }
    QVERIFY(device.showsVentilation());
    QCOMPARE(device.setting(PATH::settings_patientType).get(), patientType);
    QCOMPARE(device.setting(PATH::settings_ventilationMode).get(), ventilationMode);
    QCOMPARE(device.setting(PATH::settings_vt).get(), vt);
    QCOMPARE(device.setting(PATH::settings_peep).get(), peep);
    QCOMPARE(device.setting(PATH::settings_pMax).get(), pMax);
    QVERIFY2(device.io->messages(Diagnostics::Warning).isEmpty(), device.io->messages(Diagnostics::Warning).join('\n'));
    QCOMPARE(device.io->fatalStops, 0);
}

namespace {

// `text` (a signed document) with the attributes `changes` ("gid attribute value ...") set, signed again.
QByteArray changed(const QByteArray& text, const QByteArrayList& changes)
{
    QDomDocument doc;
    if (!Md5Xml::verify(text, doc))
        return QByteArray();
    const QDomNodeList elements = doc.elementsByTagName("setting");
    for (int c = 0; c + 2 < changes.size(); c += 3) {
        for (int i = 0; i < elements.count(); ++i) {
            QDomElement e = elements.at(i).toElement();
            if (e.attribute("gid") == QLatin1String("settings/" + changes.at(c)))
                e.setAttribute(QString::fromLatin1(changes.at(c + 1)), QString::fromLatin1(changes.at(c + 2)));
        }
    }
    return Md5Xml::sign(doc);
}

} // namespace

void TestPowerCycle::keptValuesAreSettledWhenBreathed_data()
{
    QTest::addColumn<QByteArrayList>("steps"); // before the document
    QTest::addColumn<QByteArrayList>("document"); // attributes changed in the device's own document
    QTest::addColumn<QByteArrayList>("breathe"); // the steps that make the kept value breathed
    QTest::addColumn<QByteArray>("report"); // the start of the report then
    const QByteArrayList lastAdult = {"patientType", "last_patient", "2", "freq", "last_patient", "40",
                                      "i2e", "last_patient", "40", "vt", "last_patient", "2000",
                                      "vt", "preset_loaded", "1"};
    QTest::newRow("hidden Pinsp, breathed in PCV")
        << QByteArrayList{"@start", "setconfig pMax 19"} << QByteArrayList()
        << QByteArrayList{"setconfig ventilationMode 6"}
        << QByteArray("\"'settings/pInsp' contradicts the other settings (value 20), applied as 18\"");
    QTest::newRow("last patient's vt, breathed by the countdown")
        << QByteArrayList() << lastAdult + QByteArrayList{"ventilationMode", "last_patient", "2"}
        << QByteArrayList{"@cycle", "@countdown"}
        << QByteArray("\"'settings/vt' contradicts the other settings (value 2000), applied as 450\"");
    QTest::newRow("last patient's vt in PCV, breathed in IPPV")
        << QByteArrayList() << lastAdult + QByteArrayList{"ventilationMode", "last_patient", "6"}
        << QByteArrayList{"@cycle", "@countdown", "setconfig ventilationMode 2"}
        << QByteArray("\"'settings/vt' contradicts the other settings (value 2000), applied as 450\"");
}

// A value the live mode hides, or the last patient's, is kept as it was given (no move, no report)
// until it is breathed: then it is settled with a report, and the controller ventilates within the
// limits.
void TestPowerCycle::keptValuesAreSettledWhenBreathed()
{
    QFETCH(QByteArrayList, steps);
    QFETCH(QByteArrayList, document);
    QFETCH(QByteArrayList, breathe);
    QFETCH(QByteArray, report);
    Device device;
    device.pass(1000);
    for (const QByteArray& step : steps)
        device.step(step);
    if (!document.isEmpty())
        QCOMPARE(device.setDocument(changed(device.document(), document)), QByteArray("a:setallconfig:\r\n"));
    QVERIFY2(!reportedContradiction(*device.io), device.io->messages(Diagnostics::Warning).join('\n'));

    for (const QByteArray& step : breathe) {
        QVERIFY2(!reportedContradiction(*device.io), step.constData());
        if (step == "@countdown")
            device.countDown();
        else
            device.step(step);
    }
    QVERIFY(device.showsVentilation());
    const QByteArrayList warnings = device.io->messages(Diagnostics::Warning);
    QVERIFY2(warnings.count(report) == 1, warnings.join('\n').constData());
    QCOMPARE(SettingLimits::firstContradiction(SettingLimits::Values()), nullptr);

    device.paw.clear();
    device.pass(10000);
    const int limit = device.setting(PATH::settings_pMax).get();
    QVERIFY2(device.peakPressure() > device.setting(PATH::settings_peep).get() + 3, "not ventilated");
    QVERIFY2(device.peakPressure() <= limit, QByteArray::number(device.peakPressure()).constData());
    QCOMPARE(device.io->fatalStops, 0);
}

QTEST_MAIN(TestPowerCycle)
#include "tst_powercycle.moc"
