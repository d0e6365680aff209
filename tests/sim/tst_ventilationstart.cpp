#include "core/io/SensorName.h"
#include "core/log/LogEntry_Error.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"
#include "sim/SampleCounters.h"
#include "tests/sim/PanelDevice.h"
#include "ui/Corvex.h"
#include "ui/kit/MenuItem.h"
#include "ui/kit/MenuWidget.h"
#include "ui/kit/Resource.h"
#include "ui/views/PatientConfig.h"
#include "ui/views/StartView.h"
#include "ui/views/VentilationMode.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>

#include <algorithm>

namespace {

const QByteArray password = "start-Pw-31";
// The airway pressure's swing (1/128 hPa) of a breath at the least, and of a patient at rest at the most.
constexpr int breathSwing = 4 * 128;
constexpr int restSwing = 128;

// The whole device, switched on, with one service connection; it records the airway pressure.
class Device : public PanelDevice
{
public:
    Device() : PanelDevice(password)
    {
        switchOn();
        QObject::connect(io.get(), &IoManager::newSensorData, [this](const InputDataHdr& data) {
            const SensorDataHdr& b = *data.blocks;
            if (b.channel == PAW)
                paw += QList<int>(b.samples, b.samples + b.count);
        });
        QObject::connect(io.get(), &IoManager::event_ventilationphaseChanged, [this](const VentilatorStatus& status) {
            if (status.inspiration)
                ++breaths;
        });
    }

    // The right encoder's press.
    void press() { key(Qt::Key_W); }
    // The trigger accessory's button held for `ms`.
    void trigger(int ms)
    {
        io->simulation().setTriggerInputs(true, true);
        pass(ms);
        io->simulation().setTriggerInputs(true, false);
    }
    // The airway pressure's swing since `paw` was last cleared (1/128 hPa).
    int swing() const
    {
        if (paw.isEmpty())
            return 0;
        const auto [lowest, highest] = std::minmax_element(paw.cbegin(), paw.cend());
        return *highest - *lowest;
    }
    bool showsStartView() const
    {
        const auto* const screen = root->findChild<VentilationMode*>();
        return screen && screen->currentStartView();
    }
    // Presses the right encoder until the start view's preselected patient is ventilated.
    bool startPatient()
    {
        for (int n = 0; n < 3 && !showsVentilation(); ++n)
            press();
        return showsVentilation();
    }
    // The start view's emergency start of the group: the items above the preselected adult's.
    bool startEmergency(PatientPresets::PATIENT group)
    {
        for (int n = group; n < PatientPresets::ADULT; ++n)
            key(Qt::Key_1);
        return startPatient() && settings().getSetting(PATH::settings_patientType)->get() == group;
    }
    // The operator code was accepted on the start view: the operator menu opens.
    bool acceptOperatorCode()
    {
        auto* const screen = root->findChild<VentilationMode*>();
        if (!screen)
            return false;
        emit screen->enterOMode();
        settle();
        return !root->findChild<VentilationMode*>();
    }
    // The service line's software update of a file at hand: the update screen takes the display.
    bool updateSoftware()
    {
        QFile file(QDir::temp().filePath(QStringLiteral("ZK40736-9.hex")));
        if (!file.open(QIODevice::WriteOnly) || file.write("exit 1\n") <= 0)
            return false;
        file.close();
        const bool running = sendLine("firmwareupdate " + QFile::encodeName(file.fileName())).startsWith("A:");
        file.remove();
        return running;
    }
    // From now on: what the controller's model went through and which alarm bits it raised.
    void watch()
    {
        paw.clear();
        modelModes.clear();
        alarms = 0;
    }
    QString watched() const
    {
        QList<int> modes = modelModes.values();
        std::sort(modes.begin(), modes.end());
        QStringList names;
        for (const int mode : modes)
            names.append(QString::number(mode));
        const auto [lowest, highest] = std::minmax_element(paw.cbegin(), paw.cend());
        return QStringLiteral("airway %1..%2 (1/128 hPa), model modes %3, alarms 0x%4")
            .arg(paw.isEmpty() ? 0 : *lowest)
            .arg(paw.isEmpty() ? 0 : *highest)
            .arg(names.join(QLatin1Char(' ')))
            .arg(alarms, 0, 16);
    }

    // The menu the start view shows: its own, or the page of the new patient's set-up.
    MenuWidget* shownMenu() const
    {
        const auto* const screen = root->findChild<VentilationMode*>();
        StartView* const start = screen ? screen->currentStartView() : nullptr;
        if (!start)
            return nullptr;
        return start->isPatientConfigOpen() ? start->patientConfig()->currentMenu() : &start->startMenu();
    }
    bool cursorOn(const BasicsPath& item) const
    {
        const MenuWidget* const menu = shownMenu();
        return menu && menu->getCurrentItem() && menu->getCurrentItem()->path == item;
    }
    // Turns the right encoder until the shown menu's cursor stands on `item`, then presses it `presses`
    // times (twice in a menu that edits through a zoom editor).
    bool choose(const BasicsPath& item, int presses)
    {
        for (const int turn : {Qt::Key_2, Qt::Key_1}) {
            for (int n = 0; n < 12 && !cursorOn(item); ++n)
                key(turn);
        }
        if (!cursorOn(item))
            return false;
        for (int n = 0; n < presses; ++n)
            press();
        return true;
    }
    Setting& setting(const BasicsPath& path) { return *settings().getSetting(path); }

    QList<int> paw; // 1/128 hPa, one sample per millisecond
    int breaths = 0; // inspirations begun
    QSet<int> modelModes; // the device modes of the controller's model, tick by tick
    int alarms = 0; // the controller alarm bits reported

protected:
    void ticked() override
    {
        modelModes.insert(io->simulation().modelProbe().deviceMode);
        alarms |= io->status.alarms;
    }
};

} // namespace

// Every way into ventilation ends with the simulated patient ventilated, whatever the service line
// told the controller before.
class TestVentilationStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("CORVEX_SERVICE_PASSWORD", password); }
    void init() { SampleCounters::process() = SampleCounters(); }
    void cleanupTestCase() { Resource::release(); }

    void patientStartVentilates_data();
    void patientStartVentilates();
    void cprBreathsOnTheTrigger_data();
    void cprBreathsOnTheTrigger();
    void serviceLineWhileVentilating_data();
    void serviceLineWhileVentilating();
    void serviceIdleBeforeTheStartIsAnswered();
    void serviceValuesNeverBecomeThePatient_data();
    void serviceValuesNeverBecomeThePatient();
    void patientOfLengthBreathes_data();
    void patientOfLengthBreathes();
    void accessoryUnpluggedFallsBack_data();
    void accessoryUnpluggedFallsBack();
    void languageChangeKeepsThePatient();
    void endedPatientLeavesTheControllerStill_data();
    void endedPatientLeavesTheControllerStill();
};

void TestVentilationStart::patientStartVentilates_data()
{
    QTest::addColumn<QByteArrayList>("lines"); // on the service line, before the start
    QTest::newRow("nothing") << QByteArrayList{};
    QTest::newRow("bleed test stopped") << QByteArrayList{"testbleedtime 0"};
    QTest::newRow("bleed test started") << QByteArrayList{"testbleedtime 1"};
    QTest::newRow("bleed test after a flow") << QByteArrayList{"setflowstp 10", "testbleedtime 1"};
    QTest::newRow("flow") << QByteArrayList{"setflowstp 10"};
    QTest::newRow("differential pressure") << QByteArrayList{"setdiffpressure 100", "abort"};
    QTest::newRow("mixing chamber pressure") << QByteArrayList{"setpmc 1000", "abort"};
    QTest::newRow("valve current") << QByteArrayList{"setvalvecurrent 100"};
    QTest::newRow("valve enable") << QByteArrayList{"setflowstp 10", "setvalveenable 1"};
    QTest::newRow("leak test aborted") << QByteArrayList{"testleaktightness 3000", "abort"};
    QTest::newRow("valve calibration aborted") << QByteArrayList{"setvalvecalibration", "abort"};
}

void TestVentilationStart::patientStartVentilates()
{
    QFETCH(QByteArrayList, lines);
    Device device;
    device.pass(3000);
    for (const QByteArray& line : lines) {
        device.sendLine(line);
        device.pass(500);
    }
    QVERIFY(device.startPatient());
    device.pass(5000); // a restarted controller runs its self-test first
    // The start view's patient breathes at least every 6 s: each window holds a breath that lifts
    // the airway pressure well above its lowest value.
    for (int window = 0; window < 3; ++window) {
        device.paw.clear();
        device.pass(6000);
        QVERIFY(!device.paw.isEmpty());
        const auto [lowest, highest] = std::minmax_element(device.paw.cbegin(), device.paw.cend());
        QVERIFY2(*highest - *lowest >= breathSwing,
                 qPrintable(QStringLiteral("window %1: %2..%3 (1/128 hPa)").arg(window).arg(*lowest).arg(*highest)));
    }
}

void TestVentilationStart::cprBreathsOnTheTrigger_data()
{
    QTest::addColumn<bool>("onStartView"); // the CPR key on the start view, else on the main view
    QTest::addColumn<int>("cprModeStart"); // 302 0, 152 1, 100 2
    QTest::addColumn<bool>("breathesAlone");
    QTest::newRow("30:2 from the start view") << true << 0 << false;
    QTest::newRow("30:2 from the main view") << false << 0 << false;
    QTest::newRow("15:2 from the start view") << true << 1 << false;
    QTest::newRow("continuous from the start view") << true << 2 << true;
}

// CPR with the trigger accessory connected leaves the breaths to the operator: each press of the
// accessory's button held past its debounce gives one, a shorter touch none. Continuous CPR breathes
// by itself. However CPR was entered, the patient is ventilated the same way.
void TestVentilationStart::cprBreathsOnTheTrigger()
{
    QFETCH(bool, onStartView);
    QFETCH(int, cprModeStart);
    QFETCH(bool, breathesAlone);
    Device device;
    device.settings().getSetting(PATH::settings_cprModeStart, true)->set(cprModeStart);
    device.pass(3000);
    if (onStartView)
        device.key(Qt::Key_C);
    device.press();
    QVERIFY(device.showsVentilation());
    if (!onStartView)
        device.key(Qt::Key_C);
    QVERIFY(XE::isCprMode(liveVentilationMode(device.settings())));
    device.pass(5000); // the controller's self-test and the first breaths settle

    device.paw.clear();
    device.pass(12000);
    const int untouched = device.swing();
    if (breathesAlone) {
        QVERIFY2(untouched >= breathSwing, qPrintable(QString::number(untouched)));
        return;
    }
    QVERIFY2(untouched < restSwing, qPrintable(QString::number(untouched)));
    device.paw.clear();
    device.trigger(100); // shorter than the button's debounce
    device.pass(3000);
    const int touched = device.swing();
    QVERIFY2(touched < restSwing, qPrintable(QString::number(touched)));
    for (int press = 0; press < 3; ++press) {
        device.paw.clear();
        device.trigger(300);
        device.pass(3000);
        const int pressed = device.swing();
        QVERIFY2(pressed >= breathSwing, qPrintable(QStringLiteral("press %1: %2").arg(press).arg(pressed)));
    }
}

void TestVentilationStart::serviceLineWhileVentilating_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("leaves"); // the controller leaves ventilation, and so does the screen
    QTest::newRow("bleed test stopped") << QByteArray("testbleedtime 0") << true;
    QTest::newRow("bleed test started") << QByteArray("testbleedtime 1") << true;
    QTest::newRow("flow") << QByteArray("setflowstp 10") << true;
    QTest::newRow("differential pressure") << QByteArray("setdiffpressure 100") << true;
    QTest::newRow("differential pressure off") << QByteArray("setdiffpressure 0") << true;
    QTest::newRow("mixing chamber pressure") << QByteArray("setpmc 50") << true;
    QTest::newRow("valve current") << QByteArray("setvalvecurrent 100") << true;
    QTest::newRow("leak test") << QByteArray("testleaktightness 3000") << true;
    QTest::newRow("valve calibration") << QByteArray("setvalvecalibration") << true;
    QTest::newRow("valve enable") << QByteArray("setvalveenable 1") << false;
    QTest::newRow("pressure offset") << QByteArray("setoffset PAW") << false;
    QTest::newRow("flow calibration") << QByteArray("setflowcalibration 10 20 30 40") << false;
    QTest::newRow("factory defaults") << QByteArray("setfactorydefaults") << true;
    QTest::newRow("ventilation paused") << QByteArray("setconfig ventilationPaused paused") << false;
}

// A service command while a patient is ventilated never leaves the ventilation view over an idle
// controller: either ventilation goes on, or the screen goes back to the start view, from which the
// patient is ventilated again.
void TestVentilationStart::serviceLineWhileVentilating()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, leaves);
    Device device;
    device.pass(3000);
    QVERIFY(device.startPatient());
    device.pass(5000);
    device.sendLine(line);
    device.pass(1000);
    device.paw.clear();
    device.pass(6000); // a breath every 5 s at the adult's rate
    QCOMPARE(device.showsVentilation(), !leaves);
    if (device.showsVentilation()) {
        QVERIFY2(device.swing() >= breathSwing, qPrintable(QString::number(device.swing())));
        return;
    }
    QVERIFY(device.showsStartView());
    QVERIFY(device.startPatient());
    device.pass(5000); // the controller's restart out of its service mode
    device.paw.clear();
    device.pass(6000);
    QVERIFY2(device.swing() >= breathSwing, qPrintable(QString::number(device.swing())));
}

// The controller reported service idle when the patient was started, and service idle came again
// before the start was answered: the screen still sees the controller leave ventilation.
void TestVentilationStart::serviceIdleBeforeTheStartIsAnswered()
{
    Device device;
    device.pass(3000);
    device.sendLine("testbleedtime 0");
    device.pass(1000);
    QVERIFY(device.startPatient());
    device.sendLine("setflowstp 10");
    device.pass(1000);
    QVERIFY(!device.showsVentilation());
    QVERIFY(device.showsStartView());
}

void TestVentilationStart::serviceValuesNeverBecomeThePatient_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("ventilates"); // the controller, on the command's own setpoints
    QTest::newRow("bleed test") << QByteArray("testbleedtime 1") << true;
    QTest::newRow("factory defaults") << QByteArray("setfactorydefaults") << false;
}

// A service command that replaces the live values while a patient is ventilated ends the patient first:
// the start view offers the patient's values as the previous patient's, not the command's.
void TestVentilationStart::serviceValuesNeverBecomeThePatient()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, ventilates);
    Device device;
    device.pass(3000);
    QVERIFY(device.startPatient());
    QVERIFY(device.sendLine("setconfig vt 750").startsWith("a:"));
    QVERIFY(device.sendLine("setconfig peep 5").startsWith("a:"));
    SettingManager& settings = device.settings();
    const int group = settings.getSetting(PATH::settings_patientType)->get();
    const int mode = settings.getSetting(PATH::settings_ventilationMode)->get();
    device.pass(1000);
    device.sendLine(line);
    QVERIFY(device.showsStartView()); // at once, before the command's values are set
    device.pass(1000);
    QVERIFY(device.showsStartView());
    // The start view waits with the controller in standby, unless the command ventilates on its own.
    QCOMPARE(device.io->status.deviceMode == XE::Ventilating, ventilates);
    QCOMPARE(settings.getSetting(PATH::settings_vt)->getLastPatient(), 750);
    QCOMPARE(settings.getSetting(PATH::settings_peep)->getLastPatient(), 5);
    QCOMPARE(settings.getSetting(PATH::settings_patientType)->getLastPatient(), group);
    QCOMPARE(settings.getSetting(PATH::settings_ventilationMode)->getLastPatient(), mode);
}

void TestVentilationStart::patientOfLengthBreathes_data()
{
    QTest::addColumn<int>("cm");
    QTest::addColumn<QByteArray>("sex");
    QTest::addColumn<QByteArray>("item"); // of the mode page
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("vt");
    QTest::addColumn<int>("freq"); // breaths per minute; 0: on the trigger accessory only
    QTest::newRow("120 cm girl, SIMV") << 120 << QByteArray("female") << QByteArray("SIMV")
                                       << int(XE::VentilationMode::SIMV) << int(PatientPresets::CHILD) << 132 << 20;
    QTest::newRow("180 cm man, IPPV") << 180 << QByteArray("male") << QByteArray("IPPV") << int(XE::VentilationMode::IPPV)
                                      << int(PatientPresets::ADULT) << 450 << 12;
    QTest::newRow("75 cm, the smallest at 6 ml/kg") << 75 << QByteArray("male") << QByteArray("IPPV")
                                                    << int(XE::VentilationMode::IPPV) << int(PatientPresets::INFANT) << 54 << 25;
    QTest::newRow("180 cm woman, CPR 30:2 with the accessory") << 180 << QByteArray("female") << QByteArray("CPR")
                                                               << int(XE::VentilationMode::CPR302)
                                                               << int(PatientPresets::ADULT) << 420 << 0;
}

// A new patient set up by body length and sex on the panel breathes the tidal volume and rate of the
// ideal body weight, in the mode the mode page names.
void TestVentilationStart::patientOfLengthBreathes()
{
    QFETCH(int, cm);
    QFETCH(QByteArray, sex);
    QFETCH(QByteArray, item);
    QFETCH(int, mode);
    QFETCH(int, group);
    QFETCH(int, vt);
    QFETCH(int, freq);
    Device device;
    device.pass(3000);
    const QByteArrayList lines = {"setconfig patientTypeSize size", "setconfig patientSize " + QByteArray::number(cm),
                                  "setconfig patientSex " + sex, "setconfig cprModeStart 0", "setconfig vtKg 6"};
    for (const QByteArray& line : lines)
        QVERIFY2(device.sendLine(line).startsWith("a:"), line.constData());
    QVERIFY(device.choose(PATH::menus_startmenu_newPatient, 1));
    QVERIFY(device.choose(PATH::menus_patsize_next, 2));
    QVERIFY(device.choose(BasicsPath(QString::fromLatin1("menus/main/mode/menu/" + item)), 2));
    QVERIFY(device.showsVentilation());
    QCOMPARE(device.setting(PATH::settings_ventilationMode).get(), mode);
    QCOMPARE(device.setting(PATH::settings_patientType).get(), group);
    QCOMPARE(int(device.io->simulation().modelInputs().vt), vt);
    device.pass(5000); // the controller's self-test and the first breath
    device.breaths = 0;
    device.pass(60000);
    QVERIFY2(qAbs(device.breaths - freq) <= 1, qPrintable(QStringLiteral("%1 breaths in a minute").arg(device.breaths)));
}

void TestVentilationStart::accessoryUnpluggedFallsBack_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<int>("fallback");
    QTest::newRow("CPR 30:2") << QByteArray("CPR302") << int(XE::VentilationMode::CPR100);
    QTest::newRow("CPR 15:2") << QByteArray("CPR152") << int(XE::VentilationMode::CPR100);
    QTest::newRow("RSI manual") << QByteArray("RSI_MANUAL") << int(XE::VentilationMode::RSI_CONT);
}

// In a mode whose breaths wait for the trigger accessory, unplugging it raises its alarm and the
// patient is ventilated on in the continuous form of the mode.
void TestVentilationStart::accessoryUnpluggedFallsBack()
{
    QFETCH(QByteArray, mode);
    QFETCH(int, fallback);
    Device device;
    device.pass(3000);
    QVERIFY(device.startPatient());
    QVERIFY(device.sendLine("setconfig ventilationMode " + mode).startsWith("a:"));
    device.pass(5000);
    device.paw.clear();
    device.pass(8000);
    QVERIFY2(device.swing() < restSwing, qPrintable(QString::number(device.swing()))); // waits for the trigger

    device.io->simulation().setTriggerInputs(false, false);
    device.pass(1000);
    QCOMPARE(device.setting(PATH::settings_ventilationMode).get(), fallback);
    QVERIFY(device.io->messages(Diagnostics::Info).contains("\"activated Quilotrigger\""));
    QVERIFY(device.showsVentilation());
    device.pass(2000);
    device.paw.clear();
    device.pass(8000);
    QVERIFY2(device.swing() >= breathSwing, qPrintable(QString::number(device.swing())));
}

// A language change while a patient is ventilated leaves the patient ventilated: a new patient group
// from the service line restarts ventilation on the group's presets.
void TestVentilationStart::languageChangeKeepsThePatient()
{
    Device device;
    device.pass(3000);
    QVERIFY(device.startPatient());
    QVERIFY(device.sendLine("setconfig language ENGB").startsWith("a:"));
    QVERIFY(device.sendLine("setconfig language CSCS").startsWith("a:"));
    QVERIFY(device.sendLine("setconfig patientType infant").startsWith("a:"));
    QVERIFY(device.showsVentilation());
    const Setting& vt = device.setting(PATH::settings_vt);
    const Setting& freq = device.setting(PATH::settings_freq);
    QCOMPARE(int(device.io->simulation().modelInputs().vt),
             vt.getPreset(PatientPresets::INFANT, XE::VentilationMode::IPPV));
    device.pass(5000);
    device.breaths = 0;
    device.pass(60000);
    const int infantFreq = freq.getPreset(PatientPresets::INFANT, XE::VentilationMode::IPPV);
    QVERIFY2(qAbs(device.breaths - infantFreq) <= 1,
             qPrintable(QStringLiteral("%1 breaths in a minute, %2 set").arg(device.breaths).arg(infantFreq)));
}

namespace {

// The ways a ventilated patient ends besides the service line's commands.
const QByteArray deviceError = "<device error>";
const QByteArray operatorMenu = "<operator menu>"; // the ventilation screen's code accepted
const QByteArray softwareUpdate = "<software update>"; // the service line's, of a file at hand

} // namespace

void TestVentilationStart::endedPatientLeavesTheControllerStill_data()
{
    QTest::addColumn<int>("group"); // the emergency start
    QTest::addColumn<bool>("cpr"); // the CPR key on the start view first
    QTest::addColumn<QByteArrayList>("steps"); // service lines, or one of the ways above
    QTest::addColumn<int>("deviceMode"); // the controller's, as the device is told and as it is
    QTest::addColumn<bool>("startView"); // a new patient can be started there

    const auto child = int(PatientPresets::CHILD);
    const auto adult = int(PatientPresets::ADULT);
    const int standby = XE::Standby;
    const int service = XE::ServiceAndTest;
    QTest::newRow("factory defaults, emergency child")
        << child << false << QByteArrayList{"setfactorydefaults"} << standby << true;
    QTest::newRow("factory defaults, emergency adult")
        << adult << false << QByteArrayList{"setfactorydefaults"} << standby << true;
    QTest::newRow("factory defaults, CPR") << adult << true << QByteArrayList{"setfactorydefaults"} << standby << true;
    QTest::newRow("factory defaults, then the operator menu")
        << child << false << QByteArrayList{"setfactorydefaults", operatorMenu} << standby << false;
    QTest::newRow("device error") << child << false << QByteArrayList{deviceError} << standby << false;
    QTest::newRow("device error in CPR") << adult << true << QByteArrayList{deviceError} << standby << false;
    QTest::newRow("bleed test stopped")
        << child << false << QByteArrayList{"testbleedtime 1", "testbleedtime 0"} << service << true;
    QTest::newRow("differential pressure")
        << child << false << QByteArrayList{"setdiffpressure 100", "abort"} << service << true;
    QTest::newRow("mixing chamber pressure")
        << child << false << QByteArrayList{"setpmc 50", "abort"} << service << true;
    QTest::newRow("flow") << child << false << QByteArrayList{"setflowstp 10"} << service << true;
    QTest::newRow("valve current") << child << false << QByteArrayList{"setvalvecurrent 100"} << service << true;
    QTest::newRow("service menu") << child << false << QByteArrayList{"setservicemode"} << service << false;
    QTest::newRow("software update") << child << false << QByteArrayList{softwareUpdate} << standby << false;
}

// However a ventilated patient ends, the controller does only what that way asks of it: it waits
// still, in standby or in its service mode, for as long as nobody starts a patient, and a patient
// started then is ventilated.
void TestVentilationStart::endedPatientLeavesTheControllerStill()
{
    QFETCH(int, group);
    QFETCH(bool, cpr);
    QFETCH(QByteArrayList, steps);
    QFETCH(int, deviceMode);
    QFETCH(bool, startView);
    Device device;
    device.pass(3000);
    if (cpr)
        device.key(Qt::Key_C);
    QVERIFY(device.startEmergency(PatientPresets::PATIENT(group)));
    QCOMPARE(XE::isCprMode(liveVentilationMode(device.settings())), cpr);
    device.pass(8000);
    for (const QByteArray& step : steps) {
        if (step == deviceError) {
            device.io->reportDeviceError(LogEntry_Error(1, 0));
        } else if (step == operatorMenu) {
            QVERIFY(device.acceptOperatorCode());
        } else if (step == softwareUpdate) {
            QVERIFY(device.updateSoftware());
        } else {
            device.sendLine(step);
        }
        device.pass(500);
    }
    QVERIFY(!device.showsVentilation());
    device.pass(2000); // the breath under way ends
    device.watch();
    device.pass(12000);
    const QString seen = device.watched();
    QVERIFY2(!device.paw.isEmpty() && device.swing() < restSwing, qPrintable(seen));
    QVERIFY2(*std::max_element(device.paw.cbegin(), device.paw.cend()) < restSwing, qPrintable(seen)); // ambient
    QVERIFY2(!device.modelModes.contains(XE::Ventilating), qPrintable(seen));
    QVERIFY2(!(device.alarms & XE::AlarmBit::AirwayPressureHigh), qPrintable(seen));
    QCOMPARE(device.io->status.deviceMode, deviceMode);
    QCOMPARE(int(device.io->simulation().modelProbe().deviceMode), deviceMode);
    if (!startView)
        return;
    QVERIFY(device.showsStartView());
    QVERIFY(device.startEmergency(PatientPresets::PATIENT(group)));
    device.pass(5000); // the controller's restart out of its service mode
    device.paw.clear();
    device.pass(6000);
    QVERIFY2(device.swing() >= breathSwing, qPrintable(QString::number(device.swing())));
}

QTEST_MAIN(TestVentilationStart)
#include "tst_ventilationstart.moc"
