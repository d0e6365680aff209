/*
 * Tests the root widget Corvex around the ventilation mode screen: the offer of the last patient
 * with a countdown at switch-on, leaving the screen for operator mode, service mode or a software
 * update, and what is stored as the last patient at switch-off. Each test removes settings.bin and
 * settings.xml from the temp directory, then builds a SavingIo, a fresh DeviceSoftware and a
 * Corvex from the device's repository, settings and mode screens; screen holds the VentilationMode
 * the root shows. A switch-off is simulated with prepareShutdown and the deletion of root and
 * device, and a switch-on by building both again while io lives on. Screen changes made from
 * inside a signal or key handler are awaited by processing events and deferred deletes.
 */
#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/io/PowerInfo.h"
#include "device/DeviceSoftware.h"
#include "resources/Path.h"
#include "tests/support/RecordingIoManager.h"
#include "service/pages/OperatorMode.h"
#include "service/pages/UpdateMode.h"
#include "ui/Corvex.h"
#include "ui/kit/CodeDialog.h"
#include "ui/kit/Field.h"
#include "ui/kit/MenuItem.h"
#include "ui/kit/Resource.h"
#include "core/settings/VentilationSettings.h"
#include "ui/views/MainView.h"
#include "ui/views/StartView.h"
#include "ui/views/VentilationMode.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

// A device link whose settings are saved at switch-off (the simulation-mode query answers false).
class SavingIo : public RecordingIoManager
{
public:
    SavingIo() : RecordingIoManager(true) {}
    bool isSimulationMode() override { return false; }
};

// Dereferences the setting manager's result, so path must name an existing setting.
Setting& setting(const BasicsPath& path)
{
    return *global::settingManager->getSetting(path);
}

} // namespace

// The ventilation mode screen inside the root widget: built at switch-on with the countdown, left for
// the operator menu from inside its code dialog's signal, asked for the last patient at switch-off.
class TestCorvexHook : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        for (const char* name : {"/settings.bin", "/settings.xml"})
            QFile::remove(QDir::tempPath() + QLatin1String(name));
        io = std::make_unique<SavingIo>();
        device = std::make_unique<DeviceSoftware>();
        root = std::make_unique<Corvex>(device->repository(), device->settings(), device->modeScreens(), false,
                                        nullptr);
        screen = qobject_cast<VentilationMode*>(root->modeScreen());
    }
    // root is deleted before device, whose parts it was built from; the count of fatal stops is
    // read before io goes, and any fatal stop fails the test.
    void cleanup()
    {
        root.reset();
        device.reset();
        const int fatalStops = io->fatalStops;
        io.reset();
        QCOMPARE(fatalStops, 0);
    }
    void cleanupTestCase() { Resource::release(); }

    void switchOnOffersOnlyAStoredPatient();
    void operatorCodeLeavesScreenSafely();
    void switchOffStoresLastPatient();
    void updateReplacesTheScreenAndRelaysTheRestart();
    void operatorMenuBackAndUpdate();
    void everyWayOutOfVentilationKeepsThePatient_data();
    void everyWayOutOfVentilationKeepsThePatient();

private:
    // Switched off as the skin does it: saved, then deleted; after a software update without saving.
    void switchOff(bool saving)
    {
        if (saving)
            root->prepareShutdown();
        root.reset();
        device.reset();
    }
    // Builds the same way init does but keeps io and the stored settings files, so whatever
    // switchOff saved is read back.
    void switchOn()
    {
        device = std::make_unique<DeviceSoftware>();
        root = std::make_unique<Corvex>(device->repository(), device->settings(), device->modeScreens(), false,
                                        nullptr);
        screen = qobject_cast<VentilationMode*>(root->modeScreen());
    }

    std::unique_ptr<SavingIo> io;
    std::unique_ptr<DeviceSoftware> device;
    std::unique_ptr<Corvex> root;
    VentilationMode* screen = nullptr;
};

void TestCorvexHook::switchOnOffersOnlyAStoredPatient()
{
    // Counts as offered only when the countdown runs and the item is selectable; if only one of
    // the two holds, it logs a warning and returns false.
    const auto lastPatientOffered = [this] {
        StartView* const view = screen ? screen->currentStartView() : nullptr;
        if (!view)
            return false;
        const bool selectable = view->startMenu().findItem(PATH::menus_startmenu_lastPatient)->field->isSelectable();
        if (view->isCountdownRunning() != selectable)
            qWarning("countdown and choice of the previous patient disagree");
        return view->isCountdownRunning() && selectable;
    };
    // Always saves before deleting root and device, then builds both anew with screen pointing at
    // the new ventilation screen.
    const auto switchOnAgain = [this] {
        root->prepareShutdown();
        root.reset();
        device.reset();
        device = std::make_unique<DeviceSoftware>();
        root = std::make_unique<Corvex>(device->repository(), device->settings(), device->modeScreens(), false,
                                        nullptr);
        screen = qobject_cast<VentilationMode*>(root->modeScreen());
    };
    // First start: no settings, no previous patient.
    QVERIFY(screen && screen->currentStartView());
    QVERIFY(!lastPatientOffered());
    // The last-patient item is visible even while it is not offered.
    QVERIFY(screen->currentStartView()->startMenu().isItemVisible(PATH::menus_startmenu_lastPatient));
    // Switched off from the start view: settings stored, still no patient.
    switchOnAgain();
    QVERIFY(!lastPatientOffered());
    // Switched off while ventilating: the patient is offered, with the countdown.
    device->settings().ventilation().beginPatient(PatientPresets::CHILD, XE::VentilationMode::SIMV);
    QVERIFY(QMetaObject::invokeMethod(screen, "showMainView"));
    switchOnAgain();
    QVERIFY(lastPatientOffered());
    // Stopping the countdown leaves the item to choose.
    screen->currentStartView()->stopLastPatientCounter();
    QVERIFY(screen->currentStartView()->startMenu().findItem(PATH::menus_startmenu_lastPatient)->field->isSelectable());
}

// Key D on the start view opens the code dialog, and the accepted signal is emitted straight from
// the test.
void TestCorvexHook::operatorCodeLeavesScreenSafely()
{
    QKeyEvent d(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, QString());
    QApplication::sendEvent(screen->currentStartView(), &d);
    CodeDialog* const dialog = screen->currentCodeDialog();
    QVERIFY(dialog);
    emit dialog->codeAccepted(true);
    // The screen goes once its dialog's signal has returned.
    QCOMPARE(root->modeScreen(), screen);
    // Only after pending events and deferred deletes have run is the operator mode in place.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(qobject_cast<OperatorMode*>(root->modeScreen()));
}

// Shutting down from the start view stores nothing, so the raised freq value is not kept; after
// the main view has been shown, freq 23, SIMV and CHILD all become the last patient.
void TestCorvexHook::switchOffStoresLastPatient()
{
    const int kept = setting(PATH::settings_freq).getLastPatient();
    setting(PATH::settings_freq).set(kept + 3);
    root->prepareShutdown();
    QCOMPARE(setting(PATH::settings_freq).getLastPatient(), kept); // no main view: nothing stored
    device->settings().ventilation().beginPatient(PatientPresets::CHILD, XE::VentilationMode::SIMV);
    QVERIFY(QMetaObject::invokeMethod(screen, "showMainView"));
    setting(PATH::settings_freq).set(23);
    root->prepareShutdown();
    QCOMPARE(setting(PATH::settings_freq).getLastPatient(), 23);
    QCOMPARE(setting(PATH::settings_ventilationMode).getLastPatient(), int(XE::VentilationMode::SIMV));
    QCOMPARE(setting(PATH::settings_patientType).getLastPatient(), int(PatientPresets::CHILD));
}

// Unlike the operator code path, fwUpdate replaces the screen at once: the guarded pointer is
// already null on return, and after the cleared io exactly one log line comes from the update.
void TestCorvexHook::updateReplacesTheScreenAndRelaysTheRestart()
{
    QPointer<VentilationMode> ventilation = screen;
    io->clear();
    auto* const update = qobject_cast<UpdateMode*>(root->fwUpdate(I18nString("Software update"), QString()));
    QVERIFY(update);
    QVERIFY(!ventilation);
    QCOMPARE(root->modeScreen(), update);
    QVERIFY(update->isVisible());
    QCOMPARE(io->entries.size(), 1);
    QVERIFY(io->entries.front().line.contains("off software update menu"));
    // The update screen's rebooted signal is passed on exactly once by the root's own rebooted
    // signal.
    QSignalSpy rebooted(root.get(), &Corvex::rebooted);
    emit update->rebooted();
    QCOMPARE(rebooted.size(), 1);
}

// Key W on the back item returns to ventilation only once events are processed; the menu is then
// hidden but not yet deleted, and the start view's countdown does not run again.
void TestCorvexHook::operatorMenuBackAndUpdate()
{
    const auto pressOn = [](QWidget* target, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString());
        QApplication::sendEvent(target, &event);
    };
    QVERIFY(QMetaObject::invokeMethod(root.get(), "enterOMode"));
    QPointer<OperatorMode> menu = qobject_cast<OperatorMode*>(root->modeScreen());
    QVERIFY(menu);
    QVERIFY(menu->operatorMenu().setActiveItem(PATH::menus_backdummy_item));
    pressOn(menu, Qt::Key_W);
    QCOMPARE(root->modeScreen(), menu.data()); // back to ventilation once the menu's handler has returned
    QCoreApplication::processEvents();
    auto* const ventilation = qobject_cast<VentilationMode*>(root->modeScreen());
    QVERIFY(ventilation);
    QVERIFY(!ventilation->currentStartView()->isCountdownRunning());
    QVERIFY(menu);
    QVERIFY(menu->isHidden());

    // Entering operator mode again deletes the earlier, hidden menu.
    QVERIFY(QMetaObject::invokeMethod(root.get(), "enterOMode"));
    QVERIFY(!menu);
    menu = qobject_cast<OperatorMode*>(root->modeScreen());
    QVERIFY(menu->operatorMenu().setActiveItem(PATH::menus_operator_update));
    // Two W presses on the update item replace the menu with the update screen, which happens only
    // after events and deferred deletes.
    pressOn(menu, Qt::Key_W);
    pressOn(menu, Qt::Key_W); // the update screen replaces the menu after its handler has returned
    QVERIFY(menu);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!menu);
    QVERIFY(qobject_cast<UpdateMode*>(root->modeScreen()));
}

// The patient ventilated when the ventilation screen goes, whichever way it goes, is the previous
// patient of the next switch-on: its group together with its own values, never the group of one
// patient with the values of another.
void TestCorvexHook::everyWayOutOfVentilationKeepsThePatient_data()
{
    // upTurns is the number of Key_1 presses from Emergency Adult: 0 keeps the adult, 1 chooses
    // the child and 2 the infant, as the patient column records.
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("upTurns"); // on the start view, from Emergency Adult
    QTest::addColumn<int>("patient");
    QTest::newRow("switch-off") << "switch-off" << 2 << int(PatientPresets::INFANT);
    QTest::newRow("service mode, infant") << "service mode" << 2 << int(PatientPresets::INFANT);
    QTest::newRow("service mode, adult") << "service mode" << 0 << int(PatientPresets::ADULT);
    QTest::newRow("software update") << "software update" << 1 << int(PatientPresets::CHILD);
    QTest::newRow("power event") << "power event" << 2 << int(PatientPresets::INFANT);
}

// Here each key press also flushes deferred deletes, so screen changes are finished before the
// next step.
void TestCorvexHook::everyWayOutOfVentilationKeepsThePatient()
{
    QFETCH(QString, way);
    QFETCH(int, upTurns);
    QFETCH(int, patient);
    const char* const names[] = {"settings/vt", "settings/freq", "settings/pMax", "settings/peep"};
    const auto pressOn = [](QWidget* target, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString());
        QApplication::sendEvent(target, &event);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    for (int turn = 0; turn < upTurns; ++turn)
        pressOn(screen->currentStartView(), Qt::Key_1);
    // W starts the chosen patient; its type and four of its values are recorded for comparison
    // after switch-on.
    pressOn(screen->currentStartView(), Qt::Key_W);
    QVERIFY(screen->currentMainView());
    QCOMPARE(setting(PATH::settings_patientType).get(), patient);
    QList<int> values;
    for (const char* name : names)
        values.append(setting(BasicsPath(name)).get());

    // The switch-off row leaves ventilation only through switchOff itself; the others leave it
    // first, and a power event arrives as a shutdown request from io.
    bool saving = true;
    if (way == QLatin1String("service mode")) {
        root->enterSMode();
    } else if (way == QLatin1String("software update")) {
        root->fwUpdate(I18nString("Software update"), QString());
        saving = false; // the restart after the update does not save again
    } else if (way == QLatin1String("power event")) {
        PowerInfo info;
        info.flags = PowerInfo::ShutdownRequest;
        emit io->event_powerinfo(info);
    }
    // Every way except switch-off must already have replaced the ventilation screen.
    QVERIFY(!qobject_cast<VentilationMode*>(root->modeScreen()) || way == QLatin1String("switch-off"));
    switchOff(saving);
    switchOn();

    StartView* const view = screen->currentStartView();
    QVERIFY(view->isCountdownRunning());
    // Invoking updateLastPatientItem countdownSecs times runs the countdown out, after which the
    // main view must show the same patient type and values.
    for (int step = 0; step < StartView::countdownSecs; ++step)
        QVERIFY(QMetaObject::invokeMethod(view, "updateLastPatientItem"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(screen->currentMainView());
    QCOMPARE(setting(PATH::settings_patientType).get(), patient);
    QList<int> restored;
    for (const char* name : names)
        restored.append(setting(BasicsPath(name)).get());
    QCOMPARE(restored, values);
}

QTEST_MAIN(TestCorvexHook)
#include "tst_corvexhook.moc"
