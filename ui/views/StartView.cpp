/*
 * Shows the start menu and routes each choice. Function check and new patient open their own
 * flows. The emergency items start a preset patient, and last patient restores the stored one;
 * each of these ends in showMainView(). After switching on, a one-second timer counts down on a
 * separate menu item and restores the last patient when it reaches zero. Any key stops the
 * countdown. A CPR ventilation mode makes the items in cprLockedItems unselectable. A new
 * patient's set-up is a child PatientConfig, created on demand and retired on abort.
 */
#include "ui/views/StartView.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"
#include "ui/kit/ButtonField.h"
#include "ui/kit/MenuItem.h"
#include "ui/kit/Resource.h"
#include "ui/views/LiveSettings.h"
#include "ui/views/PatientConfig.h"
#include "ui/views/Retire.h"

#include <QKeyEvent>

namespace {

// The distance of the menu's bottom-right corner from the view's bottom-right corner.
const QPoint menuCorner(7, 3);
constexpr int countdownStepMs = 1000;

// The items a CPR mode locks: only the emergency starts stay.
const BasicsPath cprLockedItems[] = {PATH::menus_startmenu_lastPatient, PATH::menus_startmenu_newPatient,
                                     PATH::menus_startmenu_functionCheck};

} // namespace

StartView::StartView(const ScreenContext& context, QWidget* parent)
    : QWidget(parent)
    , context(context)
    , menu(PATH::menus_startmenu, this, menuCorner, nullptr, nullptr, I18nString())
{
    menu.setAllEncoders(true);
    setAutoFillBackground(true);
    // Strong focus lets keyPressEvent see key presses, so it can stop the countdown.
    setFocusPolicy(Qt::StrongFocus);
    hide();
    countdownTimer.setInterval(countdownStepMs);
    CRVX_CALL(Diagnostics::Error, connect(&menu, &MenuWidget::itemSelected, this, &StartView::itemSelected));
    // The no-argument overload passes -1, which means keep counting from the current value.
    CRVX_CALL(Diagnostics::Error, connect(&countdownTimer, &QTimer::timeout, this,
                                          qOverload<>(&StartView::updateLastPatientItem)));
    CRVX_CALL(Diagnostics::Error, connect(&context.settings, &SettingManager::settingChanged, this, &StartView::settingChanged));
    CRVX_CALL(Diagnostics::Error, connect(&menu, &MenuWidget::keyActivity, this, &StartView::stopLastPatientCounter));
    setGeometry(global::resource->viewRect);
}

StartView::~StartView() = default;

void StartView::showView(bool withCountdown)
{
    // The menu keeps its own size and sits with its bottom-right corner at its corner distance, as
    // every menu does; it is placed again now that the view has its size.
    menu.move(width() - menuCorner.x() - menu.width(), height() - menuCorner.y() - menu.height());
    menu.showCurrentMenu();
    show();
    setFocus();
    // Without a stored patient there is no previous patient to count down to or to choose.
    lastPatientOffered = ventilationSettings(context).lastPatientStored();
    CRVX_UNEXPECTED(!menu.setItemSelectable(PATH::menus_startmenu_lastPatient, lastPatientOffered && !cprLocked));
    // A count of 0 stops any running countdown, as happens when no patient is stored. For example,
    // showView(true) with a stored patient starts the count at 20.
    updateLastPatientItem(withCountdown && lastPatientOffered ? countdownSecs : 0);
    CRVX_UNEXPECTED(!menu.setActiveItem(PATH::menus_startmenu_emAdult));
}

void StartView::itemSelected(const BasicsPath& path)
{
    if (context.io.isDeviceError())
        return;
    if (path == PATH::menus_startmenu_functionCheck) {
        emit showFunctionTest();
        return;
    }
    if (path == PATH::menus_startmenu_newPatient) {
        openPatientConfig();
        return;
    }
    // The current mode is read first, so the emergency starts keep the mode that is already set.
    const XE::VentilationMode mode = liveVentilationMode(context.settings);
    if (path == PATH::menus_startmenu_lastPatient)
        ventilationSettings(context).restoreLastPatient();
    else if (path == PATH::menus_startmenu_emAdult)
        ventilationSettings(context).beginPatient(PatientPresets::ADULT, mode);
    else if (path == PATH::menus_startmenu_emChild)
        ventilationSettings(context).beginPatient(PatientPresets::CHILD, mode);
    else if (path == PATH::menus_startmenu_emInfant)
        ventilationSettings(context).beginPatient(PatientPresets::INFANT, mode);
    else {
        CRVX_LOG(Diagnostics::Error, "unhandled startmenu item");
        return;
    }
    emit showMainView();
}

void StartView::openPatientConfig()
{
    menu.hideAll();
    // One set-up at a time: an existing one is retired before the new one is made.
    CRVX_UNEXPECTED(patConfig!=0);
    retire(this, patConfig);
    patConfig = new PatientConfig(context, this);
    patConfig->showConfig();
    // PatientConfig::start leads straight on to showMainView.
    CRVX_CALL(Diagnostics::Error, connect(patConfig, &PatientConfig::start, this, &StartView::showMainView));
    CRVX_CALL(Diagnostics::Error, connect(patConfig, &PatientConfig::abort, this, &StartView::abortPatientConfig));
}

void StartView::abortPatientConfig()
{
    CRVX_UNEXPECTED(patConfig==0);
    // The deferred delete in retire matters here because this slot runs inside PatientConfig's
    // abort signal.
    retire(this, patConfig);
    menu.showCurrentMenu();
    setFocus();
}

void StartView::settingChanged(const BasicSetting& setting)
{
    if (setting.getGid() != PATH::settings_ventilationMode)
        return;
    const bool locked = XE::isCprMode(XE::VentilationMode(setting.get()));
    // Items are only changed when a mode change crosses between a CPR mode and a mode that is not
    // CPR.
    if (locked != cprLocked)
        setCprLock(locked);
}

void StartView::setCprLock(bool locked)
{
    cprLocked = locked;
    for (const BasicsPath& item : cprLockedItems) {
        // The last patient item stays unselectable while no patient is stored, even after an
        // unlock.
        const bool offered = item != PATH::menus_startmenu_lastPatient || lastPatientOffered;
        CRVX_UNEXPECTED(!menu.setItemSelectable(item, offered && !locked));
    }
}

void StartView::updateLastPatientItem(int newSecs)
{
    // During a device error even stop requests are ignored. The timer keeps firing, but the count
    // stays where it is.
    if (context.io.isDeviceError())
        return;
    // A positive count restarts the countdown, zero stops it, and a negative count continues it.
    if (newSecs > 0) {
        lastPatientSecs = newSecs;
        if (!countdownTimer.isActive())
            countdownTimer.start();
    } else if (newSecs == 0) {
        lastPatientSecs = -1;
        countdownTimer.stop();
    }
    const bool running = countdownTimer.isActive();
    // The plain last patient item and the countdown item swap places. Only one of them is visible
    // at a time.
    menu.setItemVisible(PATH::menus_startmenu_lastPatient, !running);
    menu.setItemVisible(PATH::menus_startmenu_lastPatientTimeout, running);
    if (!running)
        return;
    MenuItem* const lastP = menu.findItem(PATH::menus_startmenu_lastPatientTimeout);
    CRVX_ASSERT(Diagnostics::Error, lastP);
    if (!lastP)
        return;
    const int shown = lastPatientSecs;
    // The countdown item's field is treated as a ButtonField, and the seconds fill its text
    // argument.
    static_cast<ButtonField*>(lastP->field.get())->setTextArg(QString::number(shown));
    --lastPatientSecs;
    // Trace from 20: the first call shows 20. Each tick then shows one less, and the tick that
    // shows 0 restores the patient after 20 seconds.
    if (shown != 0) {
        menu.updateItem(lastP);
        return;
    }
    countdownTimer.stop();
    ventilationSettings(context).restoreLastPatient();
    emit showMainView();
}

void StartView::keyPressEvent(QKeyEvent* event)
{
    stopLastPatientCounter();
    // Ignored so the key still reaches the parent and the menu after the countdown stops.
    event->ignore();
}

mkList<TLT::Test> StartView::getTextLengthTests()
{
    MenuItem* const start = menu.findItem(PATH::menus_startmenu_lastPatientTimeout);
    CRVX_ASSERT(Diagnostics::Error, start);
    if (start)
        static_cast<ButtonField*>(start->field.get())->setTextArg(QString::number(countdownSecs));
    return menu.getTextLengthTests();
}
