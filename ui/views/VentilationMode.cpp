#include "ui/views/VentilationMode.h"

#include "core/alarms/Alarm.h"
#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"
#include "core/log/LogEntry_Event.h"
#include "core/settings/AccessCode.h"
#include "resources/Path.h"
#include "ui/kit/CodeDialog.h"
#include "ui/kit/Resource.h"
#include "ui/views/FunctionCheck.h"
#include "ui/views/LiveSettings.h"
#include "ui/views/MainView.h"
#include "ui/views/Retire.h"
#include "ui/views/StartView.h"

#include <QKeyEvent>

namespace {

constexpr int codeDialogTop = 49;

// The controller has stopped ventilating and stays so until told otherwise: function check, service
// and test, and the reserved mode are entered on a command only. Ventilation itself passes through
// self-test, calibration and standby on its way back (a restart, a lost supply).
constexpr bool isOutsideVentilation(int deviceMode)
{
    return deviceMode == XE::FunctionCheck || deviceMode == XE::ServiceAndTest || deviceMode == XE::ReservedMode;
}

} // namespace

QString VentilationMode::configuredMasterCode()
{
    const QString code = qEnvironmentVariable("CORVEX_MASTER_CODE");
    return code.isEmpty() ? QString::fromLatin1(defaultMasterCode) : code;
}

VentilationMode::VentilationMode(const ScreenContext& context, QWidget* parent, bool autostart, const QString& masterCode)
    : QWidget(parent)
    , context(context)
    , statusLine(context, this)
    , alarmLine(context, this)
    , zoomWidget(this)
    , masterCode(masterCode)
{
    IoManager& io = context.io;
    io.sendXECommand(XE::Idle);
    io.sendXECommand(XE::EnterStandby);
    CRVX_CALL(Diagnostics::Error, connect(&alarmManager, &AlarmManager::alarmViewChanged, &alarmLine, &AlarmLine::updateAlarm));
    CRVX_CALL(Diagnostics::Error, connect(&alarmManager, &AlarmManager::alarmsMuted, &statusLine, &StatusLine::setMute));
    liveSetting(context.settings, PATH::settings_ventilationMode).set(int(XE::VentilationMode::IPPV));
    liveSetting(context.settings, PATH::settings_airmix).set(0);
    setGeometry(0, 0, 320, 240);
    CRVX_CALL(Diagnostics::Error, connect(&io, &IoManager::deviceError, this, &VentilationMode::enterDeviceError));
    show();
    if (io.isDeviceError())
        enterDeviceError();
    else
        showStartView(autostart);
    CRVX_CALL(Diagnostics::Error, connect(&io, &IoManager::event_quilotriggerChanged, this,
                                          &VentilationMode::quiloTriggerChanged));
    CRVX_CALL(Diagnostics::Error, connect(&io, &IoManager::event_devicemodeChanged, this,
                                          &VentilationMode::deviceModeChanged));
    CRVX_CALL(Diagnostics::Error, connect(&ventilationSettings(context), &VentilationSettings::serviceTakesOver, this,
                                          &VentilationMode::endPatientForService));
}

VentilationMode::~VentilationMode()
{
    removeView();
}

void VentilationMode::removeView()
{
    // The patient's ventilation ends with the main view, whichever view follows.
    if (mainView)
        ventilationSettings(context).setPatientVentilated(false);
    // At once, not retired: its pause and metronome end before whatever the screen does next, and it
    // is never removed from inside its own signal.
    delete mainView;
    mainView = nullptr;
    if (startView)
        startView->stopLastPatientCounter();
    retire(this, startView);
    // The function check ends from inside its own key handling.
    retire(this, functionCheckView);
    retire(this, codeDialogView);
    alarmLine.setInfoKind(AlarmLine::NoInfo);
}

void VentilationMode::showStartView(bool withCountdown)
{
    if (context.io.isDeviceError()) {
        setFocus();
        return;
    }
    CRVX_ASSERT(Diagnostics::Error, startView==0);
    startView = new StartView(context, this);
    startView->showView(withCountdown);
    CRVX_CALL(Diagnostics::Error, connect(startView, &StartView::showFunctionTest, this, &VentilationMode::showFunctionTest));
    CRVX_CALL(Diagnostics::Error, connect(startView, &StartView::showMainView, this, &VentilationMode::showMainView));
    statusLine.setMaintenanceHidden(false);
}

void VentilationMode::reopenStartView()
{
    removeView();
    statusLine.setTitle(I18nString());
    showStartView(false);
}

void VentilationMode::showFunctionTest()
{
    if (startView)
        startView->stopLastPatientCounter();
    retire(this, startView);
    if (functionCheckView)
        return;
    statusLine.setTitle(I18nString(PATH::strings_misc_functionCheck));
    functionCheckView = new FunctionCheck(context, this);
    CRVX_CALL(Diagnostics::Error, connect(functionCheckView, &FunctionCheck::end, this, &VentilationMode::reopenStartView));
    functionCheckView->start();
    alarmLine.setInfoKind(AlarmLine::FunctionCheckInfo);
}

void VentilationMode::showMainView()
{
    if (startView)
        startView->stopLastPatientCounter();
    retire(this, startView);
    if (mainView)
        return;
    // From here on a change of mode or group, whoever makes it, carries the patient's values over.
    ventilationSettings(context).setPatientVentilated(true);
    mainView = new MainView(context, this);
    mainView->show();
    mainView->setFocus();
    alarmLine.setInfoKind(AlarmLine::VentilationInfo);
    statusLine.setMaintenanceHidden(true);
}

void VentilationMode::enterDeviceError()
{
    storeLastPatient();
    removeView();
    context.io.sendXECommand(XE::EnterStandby);
    setFocus();
    QPalette yellow = palette();
    yellow.setColor(QPalette::Active, QPalette::Window, Qt::yellow);
    setPalette(yellow);
    setAutoFillBackground(true);
    update();
}

// The service line can take the controller out of ventilation (service idle, a regulator, a test)
// while the main view shows: the view would promise breaths the patient no longer gets. The screen
// leaves it for the start view, from which the patient is started again (the last patient's values
// kept for that).
void VentilationMode::deviceModeChanged(const VentilatorStatus& status)
{
    if (!mainView || !isOutsideVentilation(status.deviceMode))
        return;
    CRVX_LOG(Diagnostics::Warning, "controller left ventilation (device mode %d): ventilation view closed",
             int(status.deviceMode));
    leaveVentilation();
}

// A service command about to replace the live values ends the patient before it writes them: the
// patient's values are kept, never the command's. The controller waits in standby, as under every start
// view, unless the command starts ventilation of its own (the bleed test).
void VentilationMode::endPatientForService()
{
    if (!mainView)
        return;
    leaveVentilation();
    context.io.sendXECommand(XE::EnterStandby);
}

void VentilationMode::leaveVentilation()
{
    if (!mainView)
        return;
    zoomWidget.hide();
    storeLastPatient();
    reopenStartView();
}

bool VentilationMode::startViewWithMenu() const
{
    return startView && !startView->isPatientConfigOpen();
}

void VentilationMode::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    switch (event->key()) {
    case Qt::Key_A:
        if (mainView) {
            zoomWidget.hide();
            ventilationSettings(context).toggleAirmix();
        }
        break;
    case Qt::Key_C:
        if (startViewWithMenu() || mainView) {
            zoomWidget.hide();
            ventilationSettings(context).toggleCpr();
        }
        break;
    case Qt::Key_D:
        // A second press while the code dialog is open would stack another dialog over it.
        if (!codeDialogView && (startViewWithMenu() || context.io.isDeviceError()))
            openCodeDialog();
        break;
    case Qt::Key_O:
        zoomWidget.hide();
        alarmManager.toggleMute();
        break;
    default:
        break;
    }
}

void VentilationMode::openCodeDialog()
{
    if (startView)
        startView->stopLastPatientCounter();
    retire(this, startView);
    codeDialogView = new CodeDialog(this, codeDialogTop, &liveSetting(context.settings, PATH::settings_pinOpMode),
                                    AccessCode::base, masterCode);
    CRVX_CALL(Diagnostics::Error, connect(codeDialogView, &CodeDialog::aborted, this, &VentilationMode::reopenStartView));
    CRVX_CALL(Diagnostics::Error, connect(codeDialogView, &CodeDialog::codeDenied, this, &VentilationMode::reopenStartView));
    CRVX_CALL(Diagnostics::Error, connect(codeDialogView, &CodeDialog::codeAccepted, this, &VentilationMode::oModeCodeAccepted));
    codeDialogView->unlock(I18nString(PATH::strings_accessCode_verify));
}

void VentilationMode::oModeCodeAccepted(bool mastercode)
{
    if (mastercode)
        context.io.logEntry(LogEntry_Event(LogEntry_Event::OPERATORMENU_MASTERCODE, std::string()));
    emit enterOMode();
}

void VentilationMode::quiloTriggerChanged(const VentilatorStatus& status)
{
    const int32_t kept = context.io.status.quiloTriggerStatus;
    if ((status.quiloTriggerStatus & VentilatorStatus::triggerEvent) && !(kept & VentilatorStatus::triggerEvent))
        context.io.logEntry(LogEntry_Event(LogEntry_Event::QUILOTRIGGER_EVENT, std::string()));
}

void VentilationMode::storeLastPatient()
{
    if (!mainView)
        return;
    ventilationSettings(context).storeLastPatient();
}
