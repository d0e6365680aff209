/*
 * Qt Test cases for the start view as the ventilation mode screen builds it. Each test function
 * (and each data row) gets a fresh ViewsFixture in init and finishes it in cleanup, then builds
 * the screen through makeScreen. Keys reach the view through ViewsFixture::pressOn, and settings
 * are read and written through the fixture's subscript by setting name. The countdown is not
 * waited for: the private slot updateLastPatientItem is invoked directly, one call per second.
 * Tests that expect a countdown store a patient with storePatient before building the screen with
 * autostart true.
 */
#include "core/log/LogEntry_Error.h"
#include "tests/ui/views/ViewsFixture.h"
#include "ui/kit/ButtonField.h"
#include "ui/kit/MenuItem.h"
#include "ui/views/LiveSettings.h"
#include "ui/views/MainView.h"
#include "ui/views/PatientConfig.h"
#include "ui/views/StartView.h"
#include "ui/views/VentilationMode.h"

#include <QSignalSpy>
#include <QTest>

// The start view inside its ventilation mode screen: the emergency starts, the previous patient's
// countdown, the CPR lock and the new-patient set-up.
class TestStartView : public QObject
{
    Q_OBJECT

private slots:
    void init() { f = std::make_unique<ViewsFixture>(); }
    void cleanup() { ViewsFixture::finish(f); }
    // Released once after the last test function, not per test, while the fixtures come and go
    // around it.
    void cleanupTestCase() { Resource::release(); }

    void emergencyStart_data();
    void emergencyStart();
    void menuPlacement();
    void countdownStartsLastPatient();
    void keyStopsCountdown();
    void noStoredPatientNoCountdown();
    void patientInAnyModeIsStored();
    void cprLocksItems();
    void deviceErrorIgnoresItemsAndCountdown();
    void newPatientOpensAndAborts();
    void textLengthTests();

private:
    // Passes an empty master code. The screen pointer is kept so tests can reach the main view
    // that replaces the start view; the returned start view is only valid until that happens.
    StartView* makeScreen(bool autostart)
    {
        screen = new VentilationMode(f->context(), &f->display, autostart, QString());
        return screen->currentStartView();
    }
    // The static_cast relies on the countdown item's field being a ButtonField; its label is the
    // countdown text compared below.
    static QString countdownText(StartView* view)
    {
        MenuItem* const item = view->startMenu().findItem(PATH::menus_startmenu_lastPatientTimeout);
        return static_cast<const ButtonField*>(item->field.get())->getText().qstring();
    }
    // A patient ventilated before: beginning it marks its values as loaded.
    void storePatient(XE::VentilationMode mode, PatientPresets::PATIENT patient)
    {
        // beginPatient alone already makes lastPatientStored true (see patientInAnyModeIsStored).
        // Every setting then records its last-patient value for the mode with false, and the two
        // settings that identify the patient record theirs with true.
        ventilationSettings(f->context()).beginPatient(patient, mode);
        for (Setting* s : f->manager->allSettings())
            s->updateLastPatient(mode, false);
        liveSetting(*f->manager, PATH::settings_ventilationMode).updateLastPatient(mode, true);
        liveSetting(*f->manager, PATH::settings_patientType).updateLastPatient(mode, true);
    }
    // The path must name an item of the start menu, since the result of findItem is dereferenced
    // unchecked.
    static bool selectable(StartView* view, const BasicsPath& path)
    {
        return view->startMenu().findItem(path)->field->isSelectable();
    }

    std::unique_ptr<ViewsFixture> f;
    VentilationMode* screen = nullptr;
};

// upTurns is how many Key_1 presses move the cursor up from its first item, the adult emergency
// start (see menuPlacement): 0 stays on adult, 1 reaches child, 2 reaches infant.
void TestStartView::emergencyStart_data()
{
    QTest::addColumn<int>("upTurns");
    QTest::addColumn<int>("patient");
    QTest::newRow("adult") << 0 << int(PatientPresets::ADULT);
    QTest::newRow("child") << 1 << int(PatientPresets::CHILD);
    QTest::newRow("infant") << 2 << int(PatientPresets::INFANT);
}

void TestStartView::emergencyStart()
{
    QFETCH(int, upTurns);
    QFETCH(int, patient);
    (*f)["vt"].set(1000);
    // vt is changed before the screen is built, so its equality with the preset afterwards comes
    // from the emergency start itself.
    StartView* const view = makeScreen(false);
    QSignalSpy mainView(view, &StartView::showMainView);
    for (int i = 0; i < upTurns; ++i)
        QVERIFY(ViewsFixture::pressOn(view, Qt::Key_1));
    // Key_W confirms the current item; for an emergency start that emits showMainView once and the
    // screen swaps the start view for the main view.
    QVERIFY(ViewsFixture::pressOn(view, Qt::Key_W));
    QCOMPARE(mainView.count(), 1);
    QVERIFY(screen->currentMainView());
    QVERIFY(screen->currentMainView()->isVisible());
    QVERIFY(!screen->currentStartView());
    QCOMPARE((*f)["patientType"].get(), patient);
    const auto p = PatientPresets::PATIENT(patient);
    // An emergency start loads the chosen patient's IPPV presets for these four settings.
    for (const char* name : {"vt", "freq", "pMax", "peep"})
        QCOMPARE((*f)[name].get(), (*f)[name].getPreset(p, XE::VentilationMode::IPPV));
    // Command 51 goes out once per emergency start.
    QCOMPARE(f->io.countOf(51), 1);
    // The start view is no longer a child of the screen, matching currentStartView returning null.
    QCOMPARE(screen->findChildren<StartView*>().size(), 0);
}

void TestStartView::menuPlacement()
{
    // The menu keeps its own size, its bottom-right corner 7 pixels left of and 3 above the view's.
    StartView* const view = makeScreen(false);
    // The view fills the 320-pixel width below the top 49 pixels; 191 is the remaining 240 − 49.
    QCOMPARE(view->geometry(), QRect(0, 49, 320, 191));
    const QRect menu = view->startMenu().geometry();
    // QRect::right() is x + width − 1, so 320 − right − 1 = 7 puts the menu's right edge at x 312.
    QCOMPARE(view->width() - menu.right() - 1, 7);
    QCOMPARE(view->height() - menu.bottom() - 1, 3);
    QCOMPARE(view->startMenu().getCurrentItem()->path, BasicsPath(PATH::menus_startmenu_emAdult));
}

void TestStartView::countdownStartsLastPatient()
{
    // A previous patient: a child in SIMV.
    storePatient(XE::VentilationMode::SIMV, PatientPresets::CHILD);
    (*f)["ventilationMode"].set(int(XE::VentilationMode::IPPV));
    (*f)["patientType"].set(PatientPresets::ADULT);
    // With a stored patient and autostart, the timeout item replaces the plain last-patient item
    // and the countdown starts at 20 s.
    StartView* const view = makeScreen(true);
    QSignalSpy mainView(view, &StartView::showMainView);
    QVERIFY(view->isCountdownRunning());
    QVERIFY(view->startMenu().isItemVisible(PATH::menus_startmenu_lastPatientTimeout));
    QVERIFY(!view->startMenu().isItemVisible(PATH::menus_startmenu_lastPatient));
    QCOMPARE(countdownText(view), QStringLiteral("Letzter Patient in 20 s"));
    // Each invocation takes one second off: countdownSecs − 1 calls bring the label from 20 s down
    // to 1 s without starting.
    for (int step = 1; step < StartView::countdownSecs; ++step)
        QVERIFY(QMetaObject::invokeMethod(view, "updateLastPatientItem"));
    QCOMPARE(countdownText(view), QStringLiteral("Letzter Patient in 1 s"));
    QCOMPARE(mainView.count(), 0);
    // The call at 1 s emits showMainView instead of showing 0 s.
    QVERIFY(QMetaObject::invokeMethod(view, "updateLastPatientItem"));
    QCOMPARE(mainView.count(), 1);
    // Deferred deletes are run so the start view is gone and the main view is current.
    ViewsFixture::flushDeletes();
    QVERIFY(screen->currentMainView());
    // The stored SIMV child replaces the IPPV adult set just before the screen was built.
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::SIMV));
    QCOMPARE((*f)["patientType"].get(), int(PatientPresets::CHILD));
}

void TestStartView::keyStopsCountdown()
{
    storePatient(XE::VentilationMode::IPPV, PatientPresets::ADULT);
    StartView* const view = makeScreen(true);
    QSignalSpy mainView(view, &StartView::showMainView);
    // Any key the menu handles stops the countdown, and the plain last-patient item takes the
    // timeout item's place.
    ViewsFixture::pressOn(view, Qt::Key_3); // the middle encoder moves this menu too
    QVERIFY(!view->isCountdownRunning());
    QVERIFY(view->startMenu().isItemVisible(PATH::menus_startmenu_lastPatient));
    QVERIFY(!view->startMenu().isItemVisible(PATH::menus_startmenu_lastPatientTimeout));

    // A key the menu does not handle stops it as well and goes on to the screen.
    StartView* const again = (screen->deleteLater(), makeScreen(true));
    // pressOn returns true because the screen takes Key_O after the menu passes it on.
    QVERIFY(ViewsFixture::pressOn(again, Qt::Key_O));
    QVERIFY(!again->isCountdownRunning());
    QCOMPARE(mainView.count(), 0);
}

void TestStartView::noStoredPatientNoCountdown()
{
    StartView* const view = makeScreen(true);
    QSignalSpy mainView(view, &StartView::showMainView);
    QVERIFY(!view->isCountdownRunning());
    QVERIFY(view->startMenu().isItemVisible(PATH::menus_startmenu_lastPatient));
    // Without a stored patient the item is shown but cannot be selected.
    QVERIFY(!selectable(view, PATH::menus_startmenu_lastPatient));
    // The cursor passes over it: from the emergency starts down to the new patient.
    ViewsFixture::pressOn(view, Qt::Key_2);
    QCOMPARE(view->startMenu().getCurrentItem()->path, BasicsPath(PATH::menus_startmenu_newPatient));
    // Leaving a CPR lock does not offer it either.
    (*f)["ventilationMode"].set(int(XE::VentilationMode::CPR100));
    (*f)["ventilationMode"].set(int(XE::VentilationMode::IPPV));
    // After the CPR lock is lifted the new-patient item is selectable again, but the last-patient
    // item stays locked.
    QVERIFY(!selectable(view, PATH::menus_startmenu_lastPatient));
    QVERIFY(selectable(view, PATH::menus_startmenu_newPatient));
    QCOMPARE(mainView.count(), 0);
}

void TestStartView::patientInAnyModeIsStored()
{
    // A fresh fixture starts with no last patient stored.
    QVERIFY(!ventilationSettings(f->context()).lastPatientStored());
    // Every mode in the ventilationMode domain is tried with each of the three patient types;
    // QVERIFY2 names the mode of a failing pair.
    for (const auto& value : (*f)["ventilationMode"].getDomain().valueMap()) {
        for (const auto patient : {PatientPresets::INFANT, PatientPresets::CHILD, PatientPresets::ADULT}) {
            ventilationSettings(f->context()).beginPatient(patient, XE::VentilationMode(value.first));
            QVERIFY2(ventilationSettings(f->context()).lastPatientStored(), modeName(XE::VentilationMode(value.first)));
        }
    }
}

void TestStartView::cprLocksItems()
{
    storePatient(XE::VentilationMode::IPPV, PatientPresets::ADULT);
    StartView* const view = makeScreen(false);
    // These three items lock while a CPR mode is set and unlock when it is left; the three
    // emergency starts stay selectable throughout.
    const BasicsPath locked[] = {PATH::menus_startmenu_lastPatient, PATH::menus_startmenu_newPatient,
                                 PATH::menus_startmenu_functionCheck};
    (*f)["ventilationMode"].set(int(XE::VentilationMode::CPR152));
    for (const BasicsPath& path : locked)
        QVERIFY(!selectable(view, path));
    for (const BasicsPath& path : {PATH::menus_startmenu_emInfant, PATH::menus_startmenu_emChild, PATH::menus_startmenu_emAdult})
        QVERIFY(selectable(view, BasicsPath(path)));
    (*f)["ventilationMode"].set(int(XE::VentilationMode::IPPV));
    for (const BasicsPath& path : locked)
        QVERIFY(selectable(view, path));

    // An emergency start in CPR keeps the mode and loads the CPR settings.
    (*f)["ventilationMode"].set(int(XE::VentilationMode::CPR302));
    // The cursor is still on its first item, the adult emergency start.
    ViewsFixture::pressOn(view, Qt::Key_W);
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::CPR302));
    // In CPR peep is 0 and pMax takes the adult IPPV preset of pMaxCpr rather than pMax's own.
    QCOMPARE((*f)["peep"].get(), 0);
    QCOMPARE((*f)["pMax"].get(), (*f)["pMaxCpr"].getPreset(PatientPresets::ADULT, XE::VentilationMode::IPPV));
}

void TestStartView::deviceErrorIgnoresItemsAndCountdown()
{
    // Standalone, so that the view stays after the device error.
    StartView view(f->context(), &f->display);
    // Built without a VentilationMode, so nothing removes the view when the device error arrives.
    view.showView(true);
    QSignalSpy mainView(&view, &StartView::showMainView);
    f->io.reportDeviceError(LogEntry_Error(1, 0));
    // countdownSecs + 1 ticks, from 0 through countdownSecs, are enough to run out any countdown;
    // neither they nor Key_W emit showMainView while the error stands.
    for (int step = 0; step <= StartView::countdownSecs; ++step)
        QVERIFY(QMetaObject::invokeMethod(&view, "updateLastPatientItem"));
    ViewsFixture::pressOn(&view, Qt::Key_W);
    QCOMPARE(mainView.count(), 0);
    QVERIFY(!view.isPatientConfigOpen());
}

void TestStartView::newPatientOpensAndAborts()
{
    StartView* const view = makeScreen(false);
    // setActiveItem returns true when the path is an item of the menu.
    QVERIFY(view->startMenu().setActiveItem(PATH::menus_startmenu_newPatient));
    ViewsFixture::pressOn(view, Qt::Key_W);
    // Key_W on the new-patient item opens the patient set-up and hides the start menu.
    PatientConfig* const config = view->patientConfig();
    QVERIFY(config);
    QVERIFY(!view->startMenu().isVisible());
    // Keys C and D are not the screen's while the set-up is open.
    ViewsFixture::pressOn(config, Qt::Key_C);
    // Key_C would switch to a CPR mode on the screen; with the set-up open the mode stays IPPV.
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::IPPV));
    ViewsFixture::pressOn(config, Qt::Key_D);
    QVERIFY(!screen->currentCodeDialog());
    // "back" on the first page leaves the set-up; it is deleted after its own signal.
    QVERIFY(ViewsFixture::pressOn(&config->softKeys(), Qt::Key_E));
    QVERIFY(!view->isPatientConfigOpen());
    QVERIFY(view->startMenu().isVisible());
    // The set-up has already left the view's children, without a flush of deferred deletes.
    QCOMPARE(view->findChildren<PatientConfig*>().size(), 0);
}

void TestStartView::textLengthTests()
{
    StartView* const view = makeScreen(false);
    QStringList texts;
    for (const TLT::Test& test : view->getTextLengthTests())
        texts.append(test.joinedText(QStringLiteral("|")));
    // The countdown label is covered at its 20 s form.
    QVERIFY(texts.contains(QStringLiteral("Letzter Patient in 20 s")));
    QVERIFY(texts.contains(QStringLiteral("Notfall Erwachsener")));
    // The patient set-up has one static test of its own, a single box of 281 × 18 pixels.
    const mkList<TLT::Test> setUp = PatientConfig::getTextLengthTests();
    QCOMPARE(int(setUp.size()), 1);
    QCOMPARE(setUp.front().name, QStringLiteral("select new patient"));
    QCOMPARE(setUp.front().box, QSize(281, 18));
}

QTEST_MAIN(TestStartView)
#include "tst_startview.moc"
