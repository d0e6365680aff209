/*
 * MainView builds the ventilation screen from its child widgets and keeps them in step with the
 * live mode. updateSoftMenu is the one place that decides, for a mode, which soft-menu items,
 * encoder fields, manometer or inhalation picture, CPR/RSI time box and metronome state it gets,
 * and where the cursor lands. It runs from show (as initial), from changeVMode when the mode
 * setting changes, and from the patient item, which suspends the mode connection around
 * beginPatient. Selections from both the soft menu and the main menu reach itemSelected. The main
 * menu is a child opened by key D and closed by closeMainMenu, by its own close or by a
 * five-second idle timer, while pauseChanged ties the CPR pause to the metronome and the mode
 * pop-up.
 */
#include "ui/views/MainView.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"
#include "resources/Path.h"
#include "ui/kit/MenuItem.h"
#include "ui/kit/Resource.h"
#include "ui/kit/ZoomWidget.h"
#include "ui/views/LiveSettings.h"
#include "ui/views/Retire.h"
#include "ui/views/VentilationMode.h"

#include <QKeyEvent>
#include <QPainter>

namespace {

// One row of cursorOfMode: a mode and the soft-menu item made active when ventilation enters that
// mode.
struct CursorOfMode
{
    XE::VentilationMode mode;
    BasicsPath item;
};

// Where the soft-menu cursor goes when a mode begins; the RSI modes and DEMAND are decided apart.
const CursorOfMode cursorOfMode[] = {
    {XE::VentilationMode::IPPV, PATH::menus_softmenu_pMax},
    {XE::VentilationMode::SIMV, PATH::menus_softmenu_pMax},
    {XE::VentilationMode::SIPPV, PATH::menus_softmenu_pMax},
    {XE::VentilationMode::CPR152, PATH::menus_softmenu_pMax},
    {XE::VentilationMode::CPR302, PATH::menus_softmenu_pMax},
    {XE::VentilationMode::BiLevel, PATH::menus_softmenu_peep},
    {XE::VentilationMode::CPAP_ASB, PATH::menus_softmenu_peep},
    {XE::VentilationMode::PCV, PATH::menus_softmenu_peep},
    {XE::VentilationMode::PRVC, PATH::menus_softmenu_peep},
    {XE::VentilationMode::CPR100, PATH::menus_softmenu_cprPausePlay},
    {XE::VentilationMode::INHALATION, PATH::menus_softmenu_constFlow},
};

} // namespace

MainView::MainView(const ScreenContext& context, VentilationMode* screen)
    : QWidget(screen)
    , context(context)
    , zoom(screen->zoom())
    , manometer(context, this)
    , modusDisplay(context.settings, this)
    , softMenu(PATH::menus_softmenu, this, QPoint(0, 0), zoom, nullptr, I18nString())
    , timeInfo(context.io, this)
    , metronome(context)
    , fields(PATH::efMain, this, zoom)
    , inhalationPicture(this)
    , ventPause(context.settings)
{
    setGeometry(global::resource->viewRect);
    softMenu.fitBelow(0);
    // The view paints its whole area itself (paintEvent fills it white), so Qt does not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Strong focus is needed for keyPressEvent to receive key D.
    setFocusPolicy(Qt::StrongFocus);
    // Hidden until show() lays it out for the live mode and starts ventilation.
    QWidget::hide();
    // The main-menu idle timer is single shot, so one timeout closes the menu once; openMenu
    // starts it and keyActivity restarts it.
    mainMenuT.setSingleShot(true);
    mainMenuT.setInterval(mainMenuTimeoutMs);
    CRVX_CALL(Diagnostics::Error, connect(&softMenu, &MenuWidget::itemSelected, this, &MainView::itemSelected));
    CRVX_CALL(Diagnostics::Error, connect(&context.io, &IoManager::event_quilotriggerChanged, this,
                                          &MainView::updateQuilotriggerStatus));
    // Mode changes reach changeVMode only through this connection, which itemSelected drops and
    // restores around a patient change.
    connectVModeChange(true);
    CRVX_CALL(Diagnostics::Error, connect(&mainMenuT, &QTimer::timeout, this, &MainView::closeMainMenu));
    // Each pauseChanged goes both to the metronome handling here and to the pop-up, which shows
    // the remaining seconds.
    CRVX_CALL(Diagnostics::Error, connect(&ventPause, &VentilationPause::pauseChanged, this, &MainView::pauseTimeChanged));
    CRVX_CALL(Diagnostics::Error, connect(&ventPause, &VentilationPause::pauseChanged, &modusDisplay, &ModusDisplay::pauseTimeChanged));
    // A paused mark written to the setting directly is handled by pauseMarkChanged.
    CRVX_CALL(Diagnostics::Error, connect(&liveSetting(context.settings, PATH::settings_ventilationPaused),
                                          &BasicSetting::changed, this, &MainView::pauseMarkChanged));
}

MainView::~MainView()
{
    // Dropped first, so that a mode change while the members are destroyed does not reach
    // updateSoftMenu.
    connectVModeChange(false);
    // The pause resets its paused mark and the metronome stops as the members go; the pop-up must not
    // be shown again by that last change while the view is half gone.
    ventPause.disconnect();
    QObject::disconnect(&liveSetting(context.settings, PATH::settings_ventilationPaused), nullptr, this, nullptr);
    // The pop-up's settingChanged connection goes too, since a mode or paused change would
    // otherwise show it again.
    QObject::disconnect(&context.settings, nullptr, &modusDisplay, nullptr);
}

// updateSoftMenu runs with the same mode as old and new and with initial set, so the cursor is
// placed and the time box, metronome and pause are set up although no change happened.
void MainView::show()
{
    const XE::VentilationMode mode = liveVentilationMode(context.settings);
    // The manometer sits a fifth of the free width from the left: a view 800 wide and a dial 300
    // wide put it at x = 100.
    manometer.move((width() - manometer.width()) / 5, 0);
    inhalationPicture.setGeometry(rect());
    // Lowered below the other children, so the soft menu and the pop-up stay above the picture.
    inhalationPicture.lower();
    updateSoftMenu(mode, mode, true);
    softMenu.showCurrentMenu();
    softMenu.setActive();
    timeInfo.move(width() - timeInfo.width(), 0);
    // Ventilation is started each time the view is shown; the mode pop-up comes up last, above the
    // rest.
    context.io.sendXECommand(XE::StartVentilation);
    QWidget::show();
    modusDisplay.show();
}

// Disconnects before connecting, so calling it twice with true never leaves two connections and
// changeVMode never runs twice for one change.
void MainView::connectVModeChange(bool connectAgain)
{
    Setting* const mode = &liveSetting(context.settings, PATH::settings_ventilationMode);
    disconnect(mode, &BasicSetting::changed, this, &MainView::changeVMode);
    if (connectAgain)
        CRVX_CALL(Diagnostics::Error, connect(mode, &BasicSetting::changed, this, &MainView::changeVMode));
}

// Called by the mode setting's changed signal with the previous value; closing the main menu
// afterwards means that choosing a mode from it also ends the menu.
void MainView::changeVMode(const BasicSetting& vMode, int oldVMode)
{
    CRVX_ASSERT(Diagnostics::Error, &vMode == &liveSetting(context.settings, PATH::settings_ventilationMode));
    // The settings have followed the mode already (VentilationSettings): the view only shows it.
    const XE::VentilationMode from = XE::VentilationMode(oldVMode);
    const XE::VentilationMode to = XE::VentilationMode(vMode.get());
    updateSoftMenu(from, to, false);
    closeMainMenu();
}

// oldMode only matters for the time box and metronome, which restart only on entering the CPR or
// RSI family, and for the cursor, which moves only on a real change or when initial is set.
void MainView::updateSoftMenu(XE::VentilationMode oldMode, XE::VentilationMode newMode, bool initial)
{
    const bool cpr = XE::isCprMode(newMode);
    const bool rsi = XE::isRsiMode(newMode);
    // An item or field follows its setting: it is shown when that setting is not hidden in
    // newMode.
    const auto visible = [this, newMode](const BasicsPath& setting) {
        return !liveSetting(context.settings, setting).isHidden(newMode);
    };
    const bool visibleVt = visible(PATH::settings_vt);
    const bool visiblePInsp = visible(PATH::settings_pInsp);
    const bool visibleFreq = visible(PATH::settings_freq);

    // Everything that may stay is shown first: hiding one item at a time could otherwise leave the
    // menu with no item at all for a moment (INHALATION to CPAP_ASB hides constFlow before pMax shows).
    for (const BasicsPath& item : {PATH::menus_softmenu_patient, PATH::menus_softmenu_cprPausePlay,
                                   PATH::menus_softmenu_constFlow, PATH::menus_softmenu_pMax, PATH::menus_softmenu_peep})
        softMenu.setItemVisible(item, true);
    // The patient item is offered outside the CPR modes, CPAP_ASB and INHALATION.
    softMenu.setItemVisible(PATH::menus_softmenu_patient, !cpr && newMode != XE::VentilationMode::CPAP_ASB
                                                              && newMode != XE::VentilationMode::INHALATION);
    // Sets the CPR and RSI choice items from the accessory state; it reads the live mode, not
    // newMode.
    updateQuilotriggerStatus(context.io.status);
    softMenu.setItemVisible(PATH::menus_softmenu_cprPausePlay, newMode == XE::VentilationMode::CPR100);
    softMenu.setItemVisible(PATH::menus_softmenu_constFlow, visible(PATH::settings_constFlow));
    softMenu.setItemVisible(PATH::menus_softmenu_pMax, visible(PATH::settings_pMax));
    softMenu.setItemVisible(PATH::menus_softmenu_peep, visible(PATH::settings_peep));

    // Tidal volume and inspiration pressure share the left encoder position, so a mode may show at
    // most one of them.
    CRVX_UNEXPECTED(visibleVt && visiblePInsp);
    fields.setPosition(EncoderFields::Left, liveSetting(context.settings, PATH::settings_vt), visibleVt);
    fields.setPosition(EncoderFields::Left, liveSetting(context.settings, PATH::settings_pInsp), visiblePInsp);
    fields.setPosition(EncoderFields::Middle, liveSetting(context.settings, PATH::settings_freq), visibleFreq);

    // Raised above the fields and the menu just reset, so a pop-up on screen stays visible.
    modusDisplay.raise();
    const bool inhalation = newMode == XE::VentilationMode::INHALATION;
    if (inhalation && inhalationPicture.pixmap().isNull()) { // decoded when first shown
        const QuiloImage& picture = global::resource->inhalationImage;
        picture.check();
        inhalationPicture.setPixmap(picture.pixmap);
    }
    manometer.setVisible(!inhalation);
    inhalationPicture.setVisible(inhalation);

    // Example: CPR152 to CPR302 matches none of the three branches, so the CPR time and metronome
    // keep running; IPPV to CPR302 starts both; an RSI mode to IPPV stops both.
    if (cpr && (initial || !XE::isCprMode(oldMode))) {
        timeInfo.start(VTimeInfo::Cpr);
        metronome.start();
    } else if (rsi && (initial || !XE::isRsiMode(oldMode))) {
        metronome.stop();
        timeInfo.start(VTimeInfo::Rsi);
    } else if (!cpr && !rsi) {
        timeInfo.stop();
        metronome.stop();
    }

    // A view begins ventilating: a paused mark it finds (set while no view showed) is not its pause.
    if (initial || newMode != XE::VentilationMode::CPR100)
        ventPause.stop();

    // Staying in the same mode keeps the operator's cursor where it is.
    if (oldMode == newMode && !initial)
        return;
    // In RSI the cursor goes to whichever RSI item updateQuilotriggerStatus left visible.
    if (rsi) {
        const bool all = softMenu.isItemVisible(PATH::menus_softmenu_rsiModeAll);
        softMenu.setActiveItem(all ? PATH::menus_softmenu_rsiModeAll : PATH::menus_softmenu_rsiMode);
        return;
    }
    // Each mode has at most one row; a mode without a row leaves the cursor where it is.
    for (const CursorOfMode& row : cursorOfMode) {
        if (row.mode == newMode)
            softMenu.setActiveItem(row.item);
    }
}

// Runs on every trigger-accessory change and from updateSoftMenu; without the accessory the zoom
// view is hidden.
void MainView::updateQuilotriggerStatus(const VentilatorStatus& status)
{
    const bool connected = ventilationSettings(context).triggerAccessoryConnected(status);
    const XE::VentilationMode mode = liveVentilationMode(context.settings);
    const bool cpr = XE::isCprMode(mode);
    const bool rsi = XE::isRsiMode(mode);
    if (!connected && zoom)
        zoom->hide();
    // Both RSI items are shown while the cursor leaves rsiModeAll, so rsiMode is visible when it
    // becomes active; the lines below then keep one of the two in RSI modes: rsiMode without the
    // accessory, rsiModeAll with it.
    softMenu.setItemVisible(PATH::menus_softmenu_rsiMode, rsi);
    softMenu.setItemVisible(PATH::menus_softmenu_rsiModeAll, rsi);
    const MenuItem* const current = softMenu.getCurrentItem();
    if (current && current->path == PATH::menus_softmenu_rsiModeAll)
        softMenu.setActiveItem(PATH::menus_softmenu_rsiMode);
    // The CPR mode choice is offered only in CPR with the accessory connected.
    softMenu.setItemVisible(PATH::menus_softmenu_cprMode, connected && cpr);
    softMenu.setItemVisible(PATH::menus_softmenu_rsiMode, rsi && !connected);
    softMenu.setItemVisible(PATH::menus_softmenu_rsiModeAll, rsi && connected);
}

// Selections from both menus arrive here; any path other than the five handled below is read as a
// mode by setModeFromMainMenu.
void MainView::itemSelected(const BasicsPath& path)
{
    if (path == PATH::menus_softmenu_patient) {
        const XE::VentilationMode before = liveVentilationMode(context.settings);
        // With the connection dropped, a mode change made by beginPatient does not reach
        // changeVMode: the soft menu is updated once below, from the mode before to IPPV, and the
        // main menu is not closed by it.
        connectVModeChange(false);
        const int patient = liveSetting(context.settings, PATH::settings_patientType).get();
        // Patient types outside INFANT..ADULT are logged and change nothing.
        if (patient < PatientPresets::INFANT || patient > PatientPresets::ADULT) {
            CRVX_LOG(Diagnostics::Error, "invalid switch case");
        } else {
            ventilationSettings(context).beginPatient(PatientPresets::PATIENT(patient), XE::VentilationMode::IPPV);
            updateSoftMenu(before, XE::VentilationMode::IPPV, false);
        }
        connectVModeChange(true);
    } else if (path == PATH::menus_softmenu_cprMode) {
        ventilationSettings(context).followChoice(liveSetting(context.settings, PATH::settings_cprMode));
    } else if (path == PATH::menus_softmenu_rsiMode) {
        ventilationSettings(context).followChoice(liveSetting(context.settings, PATH::settings_rsiMode));
    } else if (path == PATH::menus_softmenu_rsiModeAll) {
        ventilationSettings(context).followChoice(liveSetting(context.settings, PATH::settings_rsiModeAll));
    } else if (path == PATH::menus_softmenu_cprPausePlay) {
        // Toggles the pause: a running pause ends, otherwise a pause of ventilationPauseSecs (49
        // s) starts.
        if (ventPause.isRunning())
            ventPause.stop();
        else
            ventPause.pause(ventilationPauseSecs);
    } else {
        setModeFromMainMenu(path);
    }
}

void MainView::setModeFromMainMenu(const BasicsPath& path)
{
    // Items that name no mode give UNKNOWN_MODE and leave the menu open.
    const XE::VentilationMode mode = ventilationSettings(context).modeOfMenuItem(path);
    if (mode == XE::VentilationMode::UNKNOWN_MODE)
        return;
    // CPR and RSI name a family of modes: ventilation already in one keeps its form.
    const XE::VentilationMode live = liveVentilationMode(context.settings);
    // When the live mode is of the same kind, the setting is left alone; otherwise setting it
    // fires changed, and changeVMode updates the view.
    if (!XE::isSameKind(mode, live))
        liveSetting(context.settings, PATH::settings_ventilationMode).set(int(mode));
    // Closed in both cases, also when the mode stays as it was.
    closeMainMenu();
}

void MainView::closeMainMenu()
{
    // An open sub-menu is a sibling of its menu: it must go out of sight with it.
    if (mainMenu)
        mainMenu->hideAll();
    retire(this, mainMenu);
    // Stopped so that the idle timeout does not fire after the menu is gone.
    mainMenuT.stop();
    // Brings back the soft menu that openMenu hid.
    softMenu.showCurrentMenu();
    // Showing raises the soft menu; a mode pop-up that is up stays above it for its two seconds.
    if (modusDisplay.isVisible())
        modusDisplay.raise();
}

void MainView::openMenu()
{
    // The full main menu is offered in simulation or when the development option is 1; otherwise
    // only the mode menu.
    const bool full = context.io.hasSimulationFlag() || liveSetting(context.settings, PATH::settings_optDevel).get() == 1;
    // The soft menu is hidden while the main menu takes its place.
    softMenu.hideAll();
    mainMenu = new MenuWidget(full ? PATH::menus_main : PATH::menus_main_mode_menu, this, QPoint(0, 0), zoom,
                              nullptr, I18nString());
    CRVX_CALL(Diagnostics::Error, connect(mainMenu, &MenuWidget::itemSelected, this, &MainView::itemSelected));
    CRVX_CALL(Diagnostics::Error, connect(mainMenu, &MenuWidget::closed, this, &MainView::closeMainMenu));
    // Each key in the menu restarts the timer with its set interval, so the menu closes after 5 s
    // without keys.
    CRVX_CALL(Diagnostics::Error, connect(mainMenu, &MenuWidget::keyActivity, &mainMenuT, qOverload<>(&QTimer::start)));
    mainMenu->fitBelow(0);
    mainMenu->setActive();
    // The full menu opens on its mode entry; failing to find that entry is reported.
    if (full)
        CRVX_UNEXPECTED(!mainMenu->setActiveItem(PATH::menus_main_mode));
    mainMenu->showCurrentMenu();
    if (zoom)
        zoom->hide();
    // Started with the same 5000 ms that keyActivity restarts it with.
    mainMenuT.start(mainMenuTimeoutMs);
}

// A paused mark set from elsewhere (the service line's setconfig) would hold the breaths with nothing
// shown or counted to end it: in continuous CPR it becomes the operator's pause, shown and counted
// down; any other mode ends it, as entering that mode does.
void MainView::pauseMarkChanged()
{
    const bool marked = liveSetting(context.settings, PATH::settings_ventilationPaused).getValuePath()
        == PATH::settings_ventilationPaused_paused;
    // Only the paused value counts as a mark; a pause already counting down is left to run.
    if (!marked || ventPause.isCounting())
        return;
    if (liveVentilationMode(context.settings) == XE::VentilationMode::CPR100)
        ventPause.pause(ventilationPauseSecs);
    else
        ventPause.stop();
}

// In CPR modes the metronome is silent while a pause counts down and starts again when the count
// reaches 0; outside CPR the pause leaves it alone.
void MainView::pauseTimeChanged(int time)
{
    if (!XE::isCprMode(liveVentilationMode(context.settings)))
        return;
    if (time > 0)
        metronome.stop();
    else
        metronome.start();
}

void MainView::keyPressEvent(QKeyEvent* event)
{
    // Only key D is taken; other keys are ignored, so they go on to the parent widget.
    if (event->key() != Qt::Key_D) {
        event->ignore();
        return;
    }
    if (mainMenu)
        closeMainMenu();
    else
        openMenu();
}

void MainView::paintEvent(QPaintEvent* event)
{
    // Needed because of WA_OpaquePaintEvent: the view fills whatever its children do not cover.
    QPainter(this).fillRect(event->rect(), Qt::white);
}
