/*
 * Starts a VentilationMode screen for a patient and mode, shows its main view and checks what that
 * view offers. The checks cover the soft-menu items, the cursor, the settings the left and middle
 * encoders turn, the time box and the metronome series, in every mode with and without accessory.
 * start() flushes deferred deletes before it reads currentMainView(), so any view dropped while
 * showing is gone first. The other functions drive the view with W, D and digit keys through
 * pressOn() or change settings directly through the fixture, then watch the io double's recorded
 * metronome values, counts and fatal stops. They cover the pause, the main-menu timeout, the
 * patient change and the mode pop-up's stacking.
 */
#include "tests/support/TimerExpiry.h"
#include "tests/ui/views/ViewsFixture.h"
#include "ui/kit/EPWidget.h"
#include "ui/kit/MenuItem.h"
#include "ui/views/LiveSettings.h"
#include "ui/views/MainView.h"
#include "ui/views/VentilationMode.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The soft-menu paths shownItems() checks, in this order; the item strings in perMode_data list
// visible items in the same order.
const BasicsPath softItems[] = {PATH::menus_softmenu_patient,      PATH::menus_softmenu_rsiMode,
                                PATH::menus_softmenu_rsiModeAll,   PATH::menus_softmenu_cprMode,
                                PATH::menus_softmenu_cprPausePlay, PATH::menus_softmenu_constFlow,
                                PATH::menus_softmenu_pMax,         PATH::menus_softmenu_peep};

} // namespace

// The main view per ventilation mode: soft menu, cursor, encoder targets, time box and metronome;
// the pause, the main menu and the patient change.
class TestMainView : public QObject
{
    Q_OBJECT

private slots:
    void init() { f = std::make_unique<ViewsFixture>(); }
    void cleanup() { ViewsFixture::finish(f); }
    void cleanupTestCase() { Resource::release(); }

    void perMode_data();
    void perMode();
    void showingSendsStartOnce();
    void cprToCprKeepsTimeBox();
    void accessoryConnectsWhileInRsi();
    void pauseTwice();
    void pauseResetWhenViewGoes();
    void pauseMarkedElsewhere_data();
    void pauseMarkedElsewhere();
    void mainMenuClosesAfterFiveSeconds();
    void mainMenuChoosesMode();
    void fullMainMenuClosesWithItsSubMenu();
    void patientChangeRestartsInIppv();
    void inhalationShowsPicture();
    void modePopupStaysOnTop_data();
    void modePopupStaysOnTop();

private:
    MainView* start(XE::VentilationMode mode, PatientPresets::PATIENT patient = PatientPresets::ADULT)
    {
        // The display is its parent; functions that need a fresh screen delete it themselves.
        screen = new VentilationMode(f->context(), &f->display, false, QString());
        // Patient and mode are set before the main view is shown, so it opens in that mode.
        ventilationSettings(f->context()).beginPatient(patient, mode);
        INVOKE_BY_NAME(screen, "showMainView");
        // Runs deferred deletions so that a view dropped while showing is gone before
        // currentMainView() is read.
        ViewsFixture::flushDeletes();
        return screen->currentMainView();
    }
    static QStringList shownItems(MainView* view)
    {
        QStringList names;
        // Walks softItems in array order, so the joined names follow that order and not the
        // menu's.
        for (const BasicsPath& path : softItems) {
            if (view->menu().isItemVisible(path))
                names.append(path.lastElement().qstring());
        }
        return names;
    }
    QString target(MainView* view, EncoderFields::Encoder encoder) const
    {
        // A disabled placement leaves the old target in place, but a disabled box takes no turns.
        const EPWidget* const w = view->encoderFields().target(encoder);
        // An absent or disabled widget gives an empty string, which is what rows such as CPAP_ASB
        // expect for both encoders.
        if (!w || !w->isEnabled())
            return QString();
        // Only vt, pInsp and freq are expected targets; any other widget gives "?", which no row
        // holds, so the comparison fails on it.
        for (const char* name : {"vt", "pInsp", "freq"}) {
            if (view->encoderFields().getEPWidget((*f)[name]) == w)
                return QLatin1String(name);
        }
        return QStringLiteral("?");
    }
    void verifyMode(MainView* view, bool initial);
    // Chooses the current soft-menu item: the zoom editor magnifies, the second press confirms.
    static void confirm(MainView* view)
    {
        ViewsFixture::pressOn(view, Qt::Key_W);
        ViewsFixture::pressOn(view, Qt::Key_W);
    }

    std::unique_ptr<ViewsFixture> f;
    // Set by start(); perMode deletes it to start over in IPPV.
    VentilationMode* screen = nullptr;
};

void TestMainView::perMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("accessory");
    QTest::addColumn<QString>("items");
    QTest::addColumn<QString>("cursor");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("middle");
    QTest::addColumn<int>("timeBox"); // -1 hidden, else the kind
    QTest::addColumn<int>("ticks");   // the metronome's series, 0 stopped

    // A null accessory column means the accessory changes nothing; the loop below then falls back
    // to the plain column.
    struct Row
    {
        XE::VentilationMode mode;
        const char* items;
        const char* itemsWithAccessory;
        const char* cursor;
        const char* cursorWithAccessory;
        const char* left;
        const char* middle;
        int timeBox;
        int ticks;
    };
    // ticks is the last value the metronome got: 15 for CPR152, 30 for CPR302, -1 for CPR100, and
    // 0 where it stays stopped. The time box shows kind 0 in CPR and kind 1 in the RSI modes.
    const Row rows[] = {
        {XE::VentilationMode::IPPV, "patient pMax peep", nullptr, "pMax", nullptr, "vt", "freq", -1, 0},
        {XE::VentilationMode::BiLevel, "patient pMax peep", nullptr, "peep", nullptr, "pInsp", "freq", -1, 0},
        {XE::VentilationMode::CPAP_ASB, "pMax peep", nullptr, "peep", nullptr, "", "", -1, 0},
        {XE::VentilationMode::PCV, "patient pMax peep", nullptr, "peep", nullptr, "pInsp", "freq", -1, 0},
        {XE::VentilationMode::SIMV, "patient pMax peep", nullptr, "pMax", nullptr, "vt", "freq", -1, 0},
        {XE::VentilationMode::SIPPV, "patient pMax peep", nullptr, "pMax", nullptr, "vt", "freq", -1, 0},
        {XE::VentilationMode::PRVC, "patient pMax peep", nullptr, "peep", nullptr, "vt", "freq", -1, 0},
        {XE::VentilationMode::CPR100, "cprPausePlay pMax peep", "cprMode cprPausePlay pMax peep", "cprPausePlay", nullptr, "vt", "freq", 0, -1},
        {XE::VentilationMode::CPR152, "pMax", "cprMode pMax", "pMax", nullptr, "vt", "", 0, 15},
        {XE::VentilationMode::CPR302, "pMax", "cprMode pMax", "pMax", nullptr, "vt", "", 0, 30},
        {XE::VentilationMode::INHALATION, "constFlow", nullptr, "constFlow", nullptr, "", "", -1, 0},
        {XE::VentilationMode::RSI_DEMAND, "patient rsiMode pMax", "patient rsiModeAll pMax", "rsiMode", "rsiModeAll", "", "", 1, 0},
        {XE::VentilationMode::RSI_CONT, "patient rsiMode pMax peep", "patient rsiModeAll pMax peep", "rsiMode", "rsiModeAll", "vt", "freq", 1, 0},
        {XE::VentilationMode::RSI_MANUAL, "patient rsiMode pMax", "patient rsiModeAll pMax", "rsiMode", "rsiModeAll", "vt", "", 1, 0},
        {XE::VentilationMode::DEMAND, "patient pMax", nullptr, "", nullptr, "", "", -1, 0},
    };
    // Fifteen modes give thirty rows. For example, RSI_DEMAND with the accessory expects "patient
    // rsiModeAll pMax" with the cursor on rsiModeAll, while its left and middle targets stay
    // empty.
    for (const Row& row : rows) {
        for (const bool accessory : {false, true}) {
            const char* const items = accessory && row.itemsWithAccessory ? row.itemsWithAccessory : row.items;
            const char* const cursor = accessory && row.cursorWithAccessory ? row.cursorWithAccessory : row.cursor;
            QTest::addRow("%s%s", modeName(row.mode), accessory ? " with accessory" : "")
                << int(row.mode) << accessory << QString::fromLatin1(items) << QString::fromLatin1(cursor)
                << QString::fromLatin1(row.left) << QString::fromLatin1(row.middle) << row.timeBox << row.ticks;
        }
    }
}

void TestMainView::verifyMode(MainView* view, bool initial)
{
    // The QFETCHes work here because verifyMode runs only inside perMode, under a perMode_data
    // row.
    QFETCH(QString, items);
    QFETCH(QString, cursor);
    QFETCH(QString, left);
    QFETCH(QString, middle);
    QFETCH(int, timeBox);
    QFETCH(int, ticks);
    QCOMPARE(shownItems(view).join(QLatin1Char(' ')), items);
    // DEMAND leaves the cursor where it stood.
    if (!cursor.isEmpty())
        QCOMPARE(view->menu().getCurrentItem()->path.lastElement().qstring(), cursor);
    QCOMPARE(target(view, EncoderFields::Left), left);
    QCOMPARE(target(view, EncoderFields::Middle), middle);
    QCOMPARE(view->timeBox().isVisible(), timeBox >= 0);
    if (timeBox >= 0)
        QCOMPARE(view->timeBox().getKind(), timeBox);
    // Running and a nonzero series go together; the series is then the last value the io double
    // recorded.
    QCOMPARE(view->cprMetronome().getState() != CprMetronome::Stopped, ticks != 0);
    if (ticks != 0)
        QCOMPARE(f->io.metronome.last(), ticks);
    // No mode may come up with the pause already running.
    QVERIFY(!view->pause().isRunning());
    // Both calls check the same expectations; initial is not read.
    Q_UNUSED(initial);
}

void TestMainView::perMode()
{
    QFETCH(int, mode);
    QFETCH(bool, accessory);
    (*f)["optQXT"].set(1);
    // Connected before start, so the first check already sees the accessory.
    f->io.connectAccessory(accessory);

    // Shown in the mode, as after a start.
    MainView* view = start(XE::VentilationMode(mode));
    QVERIFY(view);
    verifyMode(view, true);
    // A failing QCOMPARE returns only from verifyMode, so the failure is checked here to stop
    // before the second pass.
    if (QTest::currentTestFailed())
        return;

    // Reached by a mode change from IPPV.
    delete screen;
    // The first screen and its deferred deletions are gone before a second screen starts in IPPV.
    ViewsFixture::flushDeletes();
    view = start(XE::VentilationMode::IPPV);
    (*f)["ventilationMode"].set(mode);
    verifyMode(view, false);
}

void TestMainView::showingSendsStartOnce()
{
    MainView* const view = start(XE::VentilationMode::IPPV);
    // Exactly one such record after showing: it must not be sent once per showing step.
    QCOMPARE(f->io.countOf(51), 1);
    // The view is 320 by 191 and starts at y 49; the pop-up below fills its bottom 30 rows, from y
    // 161.
    QCOMPARE(view->geometry(), QRect(0, 49, 320, 191));
    QCOMPARE(view->dial().pos(), QPoint(32, 0));
    // Right-aligned: 320 minus 135 puts the time box at x 185.
    QCOMPARE(view->timeBox().pos(), QPoint(320 - 135, 0));
    QVERIFY(view->modeDisplay().isVisible());
    QCOMPARE(view->modeDisplay().geometry(), QRect(0, 191 - 30, 320, 30));
    QCOMPARE(view->modeDisplay().text(), QStringLiteral("IPPV"));
}

void TestMainView::cprToCprKeepsTimeBox()
{
    MainView* const view = start(XE::VentilationMode::CPR152);
    // Two ticks through the meta-object stand for two elapsed seconds, checked as 2 below.
    QVERIFY(QMetaObject::invokeMethod(&view->timeBox(), "tick"));
    QVERIFY(QMetaObject::invokeMethod(&view->timeBox(), "tick"));
    (*f)["ventilationMode"].set(int(XE::VentilationMode::CPR302));
    QCOMPARE(view->timeBox().totalSeconds(), 2);
    QCOMPARE(f->io.metronome.last(), 30);
    QCOMPARE((*f)["cprMode"].getValuePath(), BasicsPath(PATH::settings_cprMode_302));
    // From CPR to IPPV: the box goes, the metronome stops.
    (*f)["ventilationMode"].set(int(XE::VentilationMode::IPPV));
    QVERIFY(!view->timeBox().isVisible());
    QCOMPARE(f->io.metronome.last(), 0);
}

void TestMainView::accessoryConnectsWhileInRsi()
{
    (*f)["optQXT"].set(1);
    MainView* const view = start(XE::VentilationMode::RSI_CONT);
    QCOMPARE(shownItems(view), (QStringList{"patient", "rsiMode", "pMax", "peep"}));
    // Connecting while the view shows swaps rsiMode for rsiModeAll in place.
    f->io.connectAccessory(true);
    QCOMPARE(shownItems(view), (QStringList{"patient", "rsiModeAll", "pMax", "peep"}));
    // Choosing RSI manual through the soft menu.
    QVERIFY(view->menu().setActiveItem(PATH::menus_softmenu_rsiModeAll));
    // W opens the item, 1 moves the choice, W confirms; the result must be RSI_MANUAL.
    ViewsFixture::pressOn(view, Qt::Key_W);
    ViewsFixture::pressOn(view, Qt::Key_1);
    ViewsFixture::pressOn(view, Qt::Key_W);
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::RSI_MANUAL));
}

void TestMainView::pauseTwice()
{
    MainView* const view = start(XE::VentilationMode::CPR100);
    // CPR100 starts with the cursor on the pause item, so confirm() acts on it.
    QCOMPARE(view->menu().getCurrentItem()->path, BasicsPath(PATH::menus_softmenu_cprPausePlay));
    // Cleared so the comparisons below see only what the pause sent.
    f->io.metronome.clear();
    confirm(view);
    QVERIFY(view->pause().isRunning());
    QCOMPARE(view->pause().remainingSecs(), MainView::ventilationPauseSecs);
    QCOMPARE((*f)["ventilationPaused"].get(), 1);
    // Pausing sends 0 to the metronome; ending the pause sends CPR100's -1 again.
    QCOMPARE(f->io.metronome, QList<int>{0});
    // The pop-up grows from 30 to 60 rows while the countdown shows.
    QCOMPARE(view->modeDisplay().height(), 60);
    QCOMPARE(view->modeDisplay().text(), QStringLiteral("pausiert 49 s"));
    confirm(view);
    QVERIFY(!view->pause().isRunning());
    QCOMPARE((*f)["ventilationPaused"].get(), 0);
    QCOMPARE(f->io.metronome, (QList<int>{0, -1}));
    QCOMPARE(view->modeDisplay().height(), 30);
}

void TestMainView::pauseResetWhenViewGoes()
{
    MainView* const view = start(XE::VentilationMode::CPR100);
    view->pause().pause(MainView::ventilationPauseSecs);
    QCOMPARE((*f)["ventilationPaused"].get(), 1);
    // A direct delete: the view's teardown must clear the paused setting and send 0 to the
    // metronome.
    delete screen;
    QCOMPARE((*f)["ventilationPaused"].get(), 0);
    QCOMPARE(f->io.metronome.last(), 0);
}

void TestMainView::pauseMarkedElsewhere_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("beforeStart"); // marked while no main view showed
    QTest::addColumn<bool>("counted"); // else ended at once
    QTest::newRow("IPPV") << int(XE::VentilationMode::IPPV) << false << false;
    QTest::newRow("CPR 30:2") << int(XE::VentilationMode::CPR302) << false << false;
    QTest::newRow("continuous CPR") << int(XE::VentilationMode::CPR100) << false << true;
    QTest::newRow("IPPV, marked before") << int(XE::VentilationMode::IPPV) << true << false;
    QTest::newRow("continuous CPR, marked before") << int(XE::VentilationMode::CPR100) << true << false;
}

// The paused mark stops the breaths: set from elsewhere (the service line), it never stays without
// the countdown that shows and ends it.
void TestMainView::pauseMarkedElsewhere()
{
    QFETCH(int, mode);
    QFETCH(bool, beforeStart);
    QFETCH(bool, counted);
    Setting& paused = (*f)["ventilationPaused"];
    if (beforeStart)
        QVERIFY(paused.setByPath(PATH::settings_ventilationPaused_paused));
    MainView* const view = start(XE::VentilationMode(mode));
    if (!beforeStart)
        QVERIFY(paused.setByPath(PATH::settings_ventilationPaused_paused));
    // Only a mark set while a CPR100 view shows starts the countdown; in every other row the mark
    // is cleared at once and no pause runs.
    QCOMPARE(paused.get(), counted ? 1 : 0);
    QCOMPARE(view->pause().isRunning(), counted);
    if (counted) {
        QCOMPARE(view->pause().remainingSecs(), MainView::ventilationPauseSecs);
        QCOMPARE(view->modeDisplay().text(), QStringLiteral("pausiert 49 s"));
    }
    // No row may record a fatal stop on the io double.
    QCOMPARE(f->io.fatalStops, 0);
}

void TestMainView::mainMenuClosesAfterFiveSeconds()
{
    MainView* const view = start(XE::VentilationMode::IPPV);
    QVERIFY(ViewsFixture::pressOn(view, Qt::Key_D));
    QVERIFY(view->openMainMenu());
    // The soft menu is hidden while the main menu is open; it shows again after the timeout.
    QVERIFY(!view->menu().isVisible());
    QCOMPARE(view->mainMenuTimer().interval(), 5000);
    QVERIFY(view->mainMenuTimer().isActive());
    // The simulation offers the full main menu, the cursor on the mode choice.
    QCOMPARE(view->openMainMenu()->getCurrentItem()->path, BasicsPath(PATH::menus_main_mode));
    // Stopped by hand, so only the key press below can restart the five-second timer.
    view->mainMenuTimer().stop();
    ViewsFixture::pressOn(view, Qt::Key_1);
    QVERIFY(view->mainMenuTimer().isActive());
    // The five seconds run out.
    QVERIFY(expire(view->mainMenuTimer()));
    QVERIFY(!view->openMainMenu());
    // The closed main menu goes by deferred deletion; after the flush only the soft menu is left
    // as a MenuWidget child.
    ViewsFixture::flushDeletes();
    QVERIFY(view->menu().isVisible());
    QCOMPARE(view->findChildren<MenuWidget*>().size(), 1);
}

void TestMainView::mainMenuChoosesMode()
{
    // The old fixture is destroyed before the new one is built, so the two never exist at once.
    f.reset();
    f = std::make_unique<ViewsFixture>(false); // a device: only the mode choice
    MainView* const view = start(XE::VentilationMode::IPPV);
    ViewsFixture::pressOn(view, Qt::Key_D);
    MenuWidget* const menu = view->openMainMenu();
    // Without the full menu, D opens the mode choice itself.
    QCOMPARE(menu->getGid(), BasicsPath(PATH::menus_main_mode_menu));
    QVERIFY(menu->setActiveItem(PATH::menus_main_mode_menu_SIMV));
    // Two W presses: the zoom editor, then the confirmation, as in confirm().
    ViewsFixture::pressOn(view, Qt::Key_W);
    ViewsFixture::pressOn(view, Qt::Key_W);
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::SIMV));
    QVERIFY(!view->openMainMenu());
    // CPR while already in CPR only closes the menu.
    (*f)["ventilationMode"].set(int(XE::VentilationMode::CPR152));
    ViewsFixture::pressOn(view, Qt::Key_D);
    QVERIFY(view->openMainMenu()->setActiveItem(PATH::menus_main_mode_menu_CPR));
    ViewsFixture::pressOn(view, Qt::Key_W);
    ViewsFixture::pressOn(view, Qt::Key_W);
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::CPR152));
    QVERIFY(!view->openMainMenu());
    // D again closes an open menu.
    ViewsFixture::pressOn(view, Qt::Key_D);
    // The second D closes the menu the first one opened.
    ViewsFixture::pressOn(view, Qt::Key_D);
    QVERIFY(!view->openMainMenu());
}

void TestMainView::fullMainMenuClosesWithItsSubMenu()
{
    MainView* const view = start(XE::VentilationMode::IPPV);
    ViewsFixture::pressOn(view, Qt::Key_D);
    ViewsFixture::pressOn(view, Qt::Key_W); // opens the mode choice in place
    MenuWidget* const modes = view->openMainMenu()->getChildMenu();
    QVERIFY(modes && modes->isVisible());
    // The modes scroll: the list and its arrow strips fit the view.
    QVERIFY(modes->hidesRowsAbove());
    QVERIFY(view->rect().contains(modes->geometry()));
    QVERIFY(modes->setActiveItem(PATH::menus_main_mode_menu_SIMV));
    // Two raw W events on the view confirm SIMV, as confirm() would.
    for (int press = 0; press < 2; ++press) {
        QKeyEvent w(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, QString());
        QApplication::sendEvent(view, &w);
    }
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::SIMV));
    // Before the deferred deletion: nothing of the main menu is left in sight or takes keys.
    QVERIFY(!view->openMainMenu());
    QVERIFY(!modes->isVisible());
    ViewsFixture::flushDeletes(); // the main menu, which lets its sub-menu go
    ViewsFixture::flushDeletes(); // the sub-menu
    QCOMPARE(view->findChildren<MenuWidget*>().size(), 1);
}

void TestMainView::patientChangeRestartsInIppv()
{
    MainView* const view = start(XE::VentilationMode::SIMV, PatientPresets::ADULT);
    QVERIFY(view->menu().setActiveItem(PATH::menus_softmenu_patient));
    // W, 1, W switches the patient from ADULT to CHILD.
    ViewsFixture::pressOn(view, Qt::Key_W);
    ViewsFixture::pressOn(view, Qt::Key_1);
    ViewsFixture::pressOn(view, Qt::Key_W);
    QCOMPARE((*f)["patientType"].get(), int(PatientPresets::CHILD));
    QCOMPARE((*f)["ventilationMode"].get(), int(XE::VentilationMode::IPPV));
    // Each of vt, freq and pMax must hold its CHILD preset for IPPV, not a value carried over from
    // SIMV.
    for (const char* name : {"vt", "freq", "pMax"})
        QCOMPARE((*f)[name].get(), (*f)[name].getPreset(PatientPresets::CHILD, XE::VentilationMode::IPPV));
    // The cursor lands on pMax, the item IPPV starts on in perMode's rows.
    QCOMPARE(view->menu().getCurrentItem()->path, BasicsPath(PATH::menus_softmenu_pMax));
}

void TestMainView::inhalationShowsPicture()
{
    MainView* const view = start(XE::VentilationMode::INHALATION);
    // The picture takes the dial's place in INHALATION and gives it back when the mode changes to
    // IPPV.
    QVERIFY(view->inhalation().isVisible());
    QVERIFY(!view->dial().isVisible());
    (*f)["ventilationMode"].set(int(XE::VentilationMode::IPPV));
    QVERIFY(!view->inhalation().isVisible());
    QVERIFY(view->dial().isVisible());
}

void TestMainView::modePopupStaysOnTop_data()
{
    QTest::addColumn<bool>("byMainMenu");
    QTest::newRow("mode set") << false;
    QTest::newRow("mode chosen in the main menu") << true;
}

void TestMainView::modePopupStaysOnTop()
{
    QFETCH(bool, byMainMenu);
    MainView* const view = start(XE::VentilationMode::IPPV);
    const ModusDisplay& popup = view->modeDisplay();
    // Where the pop-up lies over the soft menu's bottom row.
    const QPoint overlap(view->menu().geometry().center().x(), popup.geometry().center().y());
    QVERIFY(view->menu().geometry().contains(overlap));
    // childAt returns the topmost child at a point, so the pop-up must be stacked above the menu.
    QCOMPARE(view->childAt(overlap), &popup);

    // Three mode changes in a row, each of which must leave the pop-up above the soft menu.
    for (const XE::VentilationMode mode : {XE::VentilationMode::RSI_DEMAND, XE::VentilationMode::CPR100, XE::VentilationMode::SIMV}) {
        if (byMainMenu) {
            ViewsFixture::pressOn(view, Qt::Key_D);
            MenuWidget* const menu = view->openMainMenu();
            // Cursor on the mode item; W then opens the mode list as a child menu.
            QVERIFY(menu && menu->setActiveItem(PATH::menus_main_mode));
            ViewsFixture::pressOn(view, Qt::Key_W);
            // RSI for RSI_DEMAND, CPR for CPR100, SIMV otherwise.
            const BasicsPath item = mode == XE::VentilationMode::RSI_DEMAND ? PATH::menus_main_mode_menu_RSI
                : mode == XE::VentilationMode::CPR100                       ? PATH::menus_main_mode_menu_CPR
                                                           : PATH::menus_main_mode_menu_SIMV;
            QVERIFY(menu->getChildMenu() && menu->getChildMenu()->setActiveItem(item));
            confirm(view);
        } else {
            (*f)["ventilationMode"].set(int(mode));
        }
        QCOMPARE((*f)["ventilationMode"].get(), int(mode));
        QVERIFY(view->menu().isVisible());
        QVERIFY(popup.isVisible());
        // The pop-up shows the setting's value text for the new mode.
        QCOMPARE(popup.text(), (*f)["ventilationMode"].getValueText().qstring());
        // The mode's name is the failure message, telling which of the three changes broke the
        // stacking.
        QVERIFY2(view->childAt(overlap) == &popup, modeName(mode));
    }
}

QTEST_MAIN(TestMainView)
#include "tst_mainview.moc"
