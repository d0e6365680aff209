/*
 * Qt Test cases for VentilationMode, the screen that switches among the start view, the main view,
 * the code dialog and the device-error screen. Keys reach the current view, or the screen itself,
 * through ViewsFixture::pressOn. The I/O fake in the fixture records the commands sent, the log
 * entries, the diagnostic messages and the count of fatal stops, which most tests check at the
 * end. startAdult takes the screen from the start view to the main view by invoking its private
 * showMainView slot after beginning an adult IPPV patient.
 */
#include "core/log/LogEntry_Error.h"
#include "tests/ui/views/ViewsFixture.h"
#include "ui/kit/CodeDialog.h"
#include "ui/views/LiveSettings.h"
#include "ui/views/MainView.h"
#include "ui/views/StartView.h"
#include "ui/views/VentilationMode.h"

#include <QSignalSpy>
#include <QTest>

// The ventilation mode screen: its start, its keys, the device-error screen and the last patient's
// values it stores.
class TestVentilationMode : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Cleared before each test so configuredMasterCode gives its built-in default unless a
        // test sets the variable.
        qunsetenv("CORVEX_MASTER_CODE");
        f = std::make_unique<ViewsFixture>();
    }
    void cleanup() { ViewsFixture::finish(f); }
    void cleanupTestCase() { Resource::release(); }

    void startsInIppvWithAirmixOff();
    void startsOnDeviceErrorScreen();
    void cprKey_data();
    void cprKey();
    void cprKeyLeavesCprForTheModeBefore();
    void menuKeyOpensCodeDialogOnStartViewOnly();
    void menuKeyDuringDeviceErrorOpensOneDialog();
    void abortedCodeDialogReturnsToStartView();
    void masterCodeLogsAndEntersOperatorMenu();
    void masterCodeFromEnvironment();
    void deviceErrorStoresLastPatient();
    void controllerOutOfVentilationLeavesMainView_data();
    void controllerOutOfVentilationLeavesMainView();
    void airmixKeyOnlyOnMainView();
    void muteKeyOnEveryView();
    void triggerEventLogged();
    void lastPatientRoundTrip();
    void patientVentilatedWhileTheMainViewShows_data();
    void patientVentilatedWhileTheMainViewShows();

private:
    VentilationMode* makeScreen(bool autostart = false)
    {
        // autostart defaults to false, so the start view shows without a last-patient countdown.
        screen = new VentilationMode(f->context(), &f->display, autostart, VentilationMode::configuredMasterCode());
        return screen;
    }
    void startAdult()
    {
        // beginPatient before showMainView, then a flush so the replaced start view is really
        // deleted.
        ventilationSettings(f->context()).beginPatient(PatientPresets::ADULT, XE::VentilationMode::IPPV);
        QVERIFY(QMetaObject::invokeMethod(screen, "showMainView"));
        ViewsFixture::flushDeletes();
        QVERIFY(screen->currentMainView());
    }

    std::unique_ptr<ViewsFixture> f;
    VentilationMode* screen = nullptr;
};

void TestVentilationMode::startsInIppvWithAirmixOff()
{
    (*f)["ventilationMode"].set(int(XE::VentilationMode::SIMV));
    (*f)["airmix"].set(1);
    makeScreen();
    // Building the screen sends commands 55 then 56 and resets the mode to IPPV and airmix to 0,
    // whatever they were set to before.
    QCOMPARE(f->io.commands, (QList<int>{55, 56}));
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::IPPV));
    QCOMPARE((*f)["airmix"].get(), 0);
    QVERIFY(screen->currentStartView());
    QVERIFY(screen->currentStartView()->isVisible());
    QVERIFY(!screen->currentStartView()->isCountdownRunning());
    QCOMPARE(screen->geometry(), QRect(0, 0, 320, 240));
    QCOMPARE(f->io.fatalStops, 0);
}

void TestVentilationMode::startsOnDeviceErrorScreen()
{
    // The error is reported before the screen exists.
    f->io.reportDeviceError(LogEntry_Error(1, 0));
    makeScreen(true);
    QVERIFY(!screen->currentStartView());
    // Starting on the error screen adds a second command 56, shows no start view even with
    // autostart, and paints the window yellow.
    QCOMPARE(f->io.commands, (QList<int>{55, 56, 56}));
    QCOMPARE(screen->palette().color(QPalette::Active, QPalette::Window), QColor(Qt::yellow));
}

void TestVentilationMode::cprKey_data()
{
    QTest::addColumn<int>("optQXT");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QByteArray>("cprModeStart");
    QTest::addColumn<int>("expected");
    // Only with optQXT at 1 and the accessory connected does the C key take the mode from
    // cprModeStart; otherwise it always gives CPR100.
    QTest::newRow("accessory 15:2") << 1 << true << QByteArray("settings/cprModeStart/152") << int(XE::VentilationMode::CPR152);
    QTest::newRow("accessory 30:2") << 1 << true << QByteArray("settings/cprModeStart/302") << int(XE::VentilationMode::CPR302);
    QTest::newRow("accessory continuous") << 1 << true << QByteArray("settings/cprModeStart/100") << int(XE::VentilationMode::CPR100);
    QTest::newRow("disconnected") << 1 << false << QByteArray("settings/cprModeStart/152") << int(XE::VentilationMode::CPR100);
    QTest::newRow("not enabled") << 0 << true << QByteArray("settings/cprModeStart/302") << int(XE::VentilationMode::CPR100);
}

void TestVentilationMode::cprKey()
{
    QFETCH(int, optQXT);
    QFETCH(bool, connected);
    QFETCH(QByteArray, cprModeStart);
    QFETCH(int, expected);
    (*f)["optQXT"].set(optQXT);
    QVERIFY((*f)["cprModeStart"].setByPath(BasicsPath(cprModeStart.constData())));
    f->io.connectAccessory(connected);
    makeScreen();
    startAdult();
    QVERIFY(ViewsFixture::pressOn(screen->currentMainView(), Qt::Key_C));
    QCOMPARE((*f)["ventilationMode"].get(), expected);
    // A second C leaves CPR for the mode before it, IPPV here.
    QVERIFY(ViewsFixture::pressOn(screen->currentMainView(), Qt::Key_C));
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::IPPV));
    QCOMPARE(f->io.fatalStops, 0);
}

void TestVentilationMode::cprKeyLeavesCprForTheModeBefore()
{
    makeScreen();
    // On the start view the key works too and a CPR mode locks the start view's other items.
    QVERIFY(ViewsFixture::pressOn(screen->currentStartView(), Qt::Key_C));
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::CPR100));
    startAdult();
    (*f)["ventilationMode"].set(int(XE::VentilationMode::SIMV));
    // From SIMV the key goes to CPR100 and back to SIMV, not to IPPV.
    ViewsFixture::pressOn(screen->currentMainView(), Qt::Key_C);
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::CPR100));
    ViewsFixture::pressOn(screen->currentMainView(), Qt::Key_C);
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::SIMV));
}

void TestVentilationMode::menuKeyOpensCodeDialogOnStartViewOnly()
{
    makeScreen();
    // D on the start view replaces it with the code dialog in its Verify state, placed 49 pixels
    // down like the start view.
    QVERIFY(ViewsFixture::pressOn(screen->currentStartView(), Qt::Key_D));
    QVERIFY(screen->currentCodeDialog());
    QVERIFY(!screen->currentStartView());
    QCOMPARE(screen->currentCodeDialog()->getState(), int(CodeDialog::Verify));
    QCOMPARE(screen->currentCodeDialog()->y(), 49);
}

void TestVentilationMode::menuKeyDuringDeviceErrorOpensOneDialog()
{
    makeScreen();
    startAdult();
    // D on the main view is the main view's own menu key.
    ViewsFixture::pressOn(screen->currentMainView(), Qt::Key_D);
    QVERIFY(!screen->currentCodeDialog());
    QVERIFY(screen->currentMainView()->openMainMenu());

    f->io.reportDeviceError(LogEntry_Error(1, 0));
    // The device error removes the main view, so D now reaches the screen itself.
    QVERIFY(!screen->currentMainView());
    ViewsFixture::pressOn(screen, Qt::Key_D);
    CodeDialog* const first = screen->currentCodeDialog();
    QVERIFY(first);
    ViewsFixture::pressOn(screen, Qt::Key_D);
    // A second D while the dialog is open keeps the same dialog; only one is ever a child of the
    // screen.
    QCOMPARE(screen->currentCodeDialog(), first);
    QCOMPARE(screen->findChildren<CodeDialog*>().size(), 1);

    // Aborted during the device error: back to the device-error screen, no start view.
    emit first->aborted();
    ViewsFixture::flushDeletes();
    QVERIFY(!screen->currentCodeDialog());
    QVERIFY(!screen->currentStartView());
    QCOMPARE(screen->findChildren<CodeDialog*>().size(), 0);
}

void TestVentilationMode::abortedCodeDialogReturnsToStartView()
{
    makeScreen();
    ViewsFixture::pressOn(screen->currentStartView(), Qt::Key_D);
    CodeDialog* const dialog = screen->currentCodeDialog();
    QVERIFY(dialog);
    // Deleted inside its own signal: the dialog must outlive the emission.
    emit dialog->codeDenied();
    QVERIFY(screen->currentStartView());
    QVERIFY(!screen->currentCodeDialog());
    ViewsFixture::flushDeletes();
    QCOMPARE(screen->findChildren<CodeDialog*>().size(), 0);
    QCOMPARE(screen->findChildren<StartView*>().size(), 1);
}

void TestVentilationMode::masterCodeLogsAndEntersOperatorMenu()
{
    makeScreen();
    QSignalSpy enter(screen, &VentilationMode::enterOMode);
    ViewsFixture::pressOn(screen->currentStartView(), Qt::Key_D);
    // Accepting with true both enters the operator menu and logs one entry naming the master code.
    emit screen->currentCodeDialog()->codeAccepted(true);
    QCOMPARE(enter.count(), 1);
    QCOMPARE(f->io.entries.size(), 1);
    QVERIFY(f->io.entries.first().line.contains("operatormenu mastercode"));
    // The dialog stays current after the first acceptance; accepting with false enters the
    // operator menu again without a log entry.
    emit screen->currentCodeDialog()->codeAccepted(false);
    QCOMPARE(enter.count(), 2);
    QCOMPARE(f->io.entries.size(), 1);
}

void TestVentilationMode::masterCodeFromEnvironment()
{
    // Without the variable the built-in default is returned; a non-empty value replaces it, an
    // empty one does not.
    QCOMPARE(VentilationMode::configuredMasterCode(), QStringLiteral("k7qz"));
    qputenv("CORVEX_MASTER_CODE", "zz01");
    QCOMPARE(VentilationMode::configuredMasterCode(), QStringLiteral("zz01"));
    qputenv("CORVEX_MASTER_CODE", "");
    QCOMPARE(VentilationMode::configuredMasterCode(), QStringLiteral("k7qz"));
    qunsetenv("CORVEX_MASTER_CODE");
    // Never in a log line.
    makeScreen();
    // Building the screen with the default code leaves that code out of every diagnostic message.
    for (const QByteArray& message : f->io.messages())
        QVERIFY(!message.contains("k7qz"));
}

void TestVentilationMode::deviceErrorStoresLastPatient()
{
    makeScreen();
    startAdult();
    (*f)["ventilationMode"].set(int(XE::VentilationMode::SIMV));
    (*f)["freq"].set(17);
    // The error stores the patient as it stands: SIMV and freq 17, both set after the start, and
    // the adult type.
    f->io.reportDeviceError(LogEntry_Error(1, 0));
    QCOMPARE((*f)["ventilationMode"].getLastPatient(), int(XE::VentilationMode::SIMV));
    QCOMPARE((*f)["patientType"].getLastPatient(), int(PatientPresets::ADULT));
    QCOMPARE((*f)["freq"].getLastPatient(), 17);
    QVERIFY(!screen->currentMainView());
    QVERIFY(!screen->currentStartView());
    // Leaving to the error screen ends with command 56, the same command a build sends.
    QCOMPARE(f->io.commands.last(), 56);
    // The main view's pause and metronome went with it.
    QCOMPARE((*f)["ventilationPaused"].get(), 0);
}

void TestVentilationMode::controllerOutOfVentilationLeavesMainView_data()
{
    QTest::addColumn<int>("deviceMode");
    QTest::addColumn<bool>("leaves");
    // Rows: service and test, function check and the reserved mode take the screen out of
    // ventilation; self-test, calibration and standby do not.
    QTest::newRow("service and test") << int(XE::ServiceAndTest) << true;
    QTest::newRow("function check") << int(XE::FunctionCheck) << true;
    QTest::newRow("reserved mode") << int(XE::ReservedMode) << true;
    // On the way back to ventilation: a restart, a lost supply.
    QTest::newRow("self-test") << int(XE::SelfTest) << false;
    QTest::newRow("calibration") << int(XE::Calibration) << false;
    QTest::newRow("standby") << int(XE::Standby) << false;
}

// A controller taken out of ventilation under the main view (by the service line) takes the screen
// back to the start view, the last patient's values kept for a new start; one on its way back to
// ventilation does not.
void TestVentilationMode::controllerOutOfVentilationLeavesMainView()
{
    QFETCH(int, deviceMode);
    QFETCH(bool, leaves);
    makeScreen();
    // Before any main view is shown, no device mode removes the start view.
    f->io.emitDeviceMode(XE::DeviceMode(deviceMode)); // the start view stays whatever the controller does
    QVERIFY(screen->currentStartView());
    f->io.emitDeviceMode(XE::Ventilating);
    startAdult();
    (*f)["freq"].set(17);
    f->io.emitDeviceMode(XE::DeviceMode(deviceMode));
    ViewsFixture::flushDeletes();
    // Leaving drops the main view, rebuilds the start view, stores freq 17 as the last patient and
    // logs exactly one warning; staying does none of these.
    QCOMPARE(!screen->currentMainView(), leaves);
    QCOMPARE(screen->currentStartView() != nullptr, leaves);
    QCOMPARE((*f)["freq"].getLastPatient() == 17, leaves);
    QCOMPARE(f->io.messages(Diagnostics::Warning).size(), leaves ? 1 : 0);
    if (leaves)
        QVERIFY(!screen->currentStartView()->isCountdownRunning());
    QCOMPARE(f->io.fatalStops, 0);
}

void TestVentilationMode::airmixKeyOnlyOnMainView()
{
    makeScreen();
    // A on the start view changes nothing; on the main view it toggles airmix 0 → 1 → 0.
    ViewsFixture::pressOn(screen->currentStartView(), Qt::Key_A);
    QCOMPARE((*f)["airmix"].get(), 0);
    startAdult();
    QVERIFY(ViewsFixture::pressOn(screen->currentMainView(), Qt::Key_A));
    QCOMPARE((*f)["airmix"].get(), 1);
    ViewsFixture::pressOn(screen->currentMainView(), Qt::Key_A);
    QCOMPARE((*f)["airmix"].get(), 0);
    (*f)["airmixBlocked"].set(1);
    // With airmixBlocked at 1, or in CPR 30:2, the key leaves airmix at 0.
    ViewsFixture::pressOn(screen->currentMainView(), Qt::Key_A);
    QCOMPARE((*f)["airmix"].get(), 0);
    // Hidden in CPR 30:2.
    (*f)["airmixBlocked"].set(0);
    (*f)["ventilationMode"].set(int(XE::VentilationMode::CPR302));
    ViewsFixture::pressOn(screen->currentMainView(), Qt::Key_A);
    QCOMPARE((*f)["airmix"].get(), 0);
}

void TestVentilationMode::muteKeyOnEveryView()
{
    makeScreen();
    // The status line takes the top 27 pixels and the alarm display starts right below it.
    QCOMPARE(screen->status().geometry(), QRect(0, 0, 320, 27));
    QCOMPARE(screen->alarmDisplay().y(), 27);
    QVERIFY(ViewsFixture::pressOn(screen->currentStartView(), Qt::Key_O));
    QVERIFY(screen->alarms().isMuted());
    startAdult();
    QVERIFY(ViewsFixture::pressOn(screen->currentMainView(), Qt::Key_O));
    // O on the main view toggles the mute set on the start view back off.
    QVERIFY(!screen->alarms().isMuted());
}

void TestVentilationMode::triggerEventLogged()
{
    makeScreen();
    // An entry is logged only when the event bit turns on: connected alone logs nothing, adding
    // the event logs one, keeping it set with the pressed bit logs none, and clearing then setting
    // it again logs the second.
    const int connected = VentilatorStatus::triggerConnected;
    const int event = VentilatorStatus::triggerEvent;
    f->io.emitQuilotrigger(connected);
    QCOMPARE(f->io.entries.size(), 0);
    f->io.emitQuilotrigger(connected | event);
    QCOMPARE(f->io.entries.size(), 1);
    QVERIFY(f->io.entries.last().line.contains("quilotrigger event"));
    f->io.emitQuilotrigger(connected | event | VentilatorStatus::triggerPressed); // still set: no new event
    QCOMPARE(f->io.entries.size(), 1);
    f->io.emitQuilotrigger(connected);
    f->io.emitQuilotrigger(connected | event);
    QCOMPARE(f->io.entries.size(), 2);
}

void TestVentilationMode::lastPatientRoundTrip()
{
    makeScreen();
    ventilationSettings(f->context()).beginPatient(PatientPresets::CHILD, XE::VentilationMode::SIMV);
    QVERIFY(QMetaObject::invokeMethod(screen, "showMainView"));
    (*f)["freq"].set(21);
    // storeLastPatient saves the child in SIMV with freq 21 changed after the start.
    screen->storeLastPatient();
    ventilationSettings(f->context()).beginPatient(PatientPresets::ADULT, XE::VentilationMode::IPPV);
    // Restoring after an adult IPPV start brings all three values back.
    ventilationSettings(f->context()).restoreLastPatient();
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::SIMV));
    QCOMPARE((*f)["patientType"].get(), int(PatientPresets::CHILD));
    QCOMPARE((*f)["freq"].get(), 21);
    QCOMPARE(f->io.fatalStops, 0);
}

void TestVentilationMode::patientVentilatedWhileTheMainViewShows_data()
{
    QTest::addColumn<QByteArray>("event");
    QTest::addColumn<bool>("ventilated"); // afterwards
    // Rows: four events leave the patient ventilated, while the controller leaving ventilation and
    // the device error end it.
    QTest::newRow("language setting changed") << QByteArray("language") << true;
    QTest::newRow("language switched apart from the setting") << QByteArray("switch") << true;
    QTest::newRow("a main view built and dropped beside it") << QByteArray("view") << true;
    QTest::newRow("main menu opened and closed") << QByteArray("menu") << true;
    QTest::newRow("controller out of ventilation") << QByteArray("service") << false;
    QTest::newRow("device error") << QByteArray("error") << false;
}

// A patient is ventilated from the main view's start to the screen's return to the start view (or the
// device-error screen), whatever is built, rebuilt or translated meanwhile: a change of the patient
// group (the service line, a document) restarts a ventilated patient and only that one.
void TestVentilationMode::patientVentilatedWhileTheMainViewShows()
{
    QFETCH(QByteArray, event);
    QFETCH(bool, ventilated);
    makeScreen();
    ventilationSettings(f->context()).beginPatient(PatientPresets::ADULT, XE::VentilationMode::SIMV);
    // Beginning a patient does not yet mark it ventilated; showing the main view does.
    QVERIFY(!ventilationSettings(f->context()).isPatientVentilated());
    QVERIFY(QMetaObject::invokeMethod(screen, "showMainView"));
    QVERIFY(ventilationSettings(f->context()).isPatientVentilated());
    if (event == "language") {
        (*f)["language"].set(1);
    } else if (event == "switch") {
        QVERIFY(f->basics->setActiveLanguage(QStringLiteral("CS-CS")));
    } else if (event == "view") {
        // A second main view built on the screen and deleted at once must not end the ventilation
        // of the patient shown by the first.
        delete new MainView(f->context(), screen);
    } else if (event == "menu") {
        // The first D opens the main menu and the second closes it.
        ViewsFixture::pressOn(screen->currentMainView(), Qt::Key_D);
        ViewsFixture::pressOn(screen->currentMainView(), Qt::Key_D);
    } else if (event == "service") {
        f->io.emitDeviceMode(XE::ServiceAndTest);
    } else if (event == "error") {
        f->io.reportDeviceError(LogEntry_Error(1, 0));
    }
    ViewsFixture::flushDeletes();
    QCOMPARE(ventilationSettings(f->context()).isPatientVentilated(), ventilated);
    QCOMPARE(screen->currentMainView() != nullptr, ventilated);

    // The freq before the patient group change, to show that an unventilated patient keeps it.
    const int adultFreq = (*f)["freq"].get();
    (*f)["patientType"].set(PatientPresets::INFANT);
    // A ventilated patient restarts as an infant in IPPV with the infant presets; otherwise mode
    // SIMV and the adult freq stay.
    if (ventilated) {
        QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::IPPV));
        for (const char* name : {"vt", "freq", "pMax"})
            QCOMPARE((*f)[name].get(), (*f)[name].getPreset(PatientPresets::INFANT, XE::VentilationMode::IPPV));
    } else {
        QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::SIMV));
        QCOMPARE((*f)["freq"].get(), adultFreq);
    }
    QCOMPARE(f->io.fatalStops, 0);
}

QTEST_MAIN(TestVentilationMode)
#include "tst_ventilationmode.moc"
