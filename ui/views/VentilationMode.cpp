#include "ui/views/VentilationMode.h"

#include "core/alarms/Alarm.h"
#include "core/io/Diagnostics.h"
#include "core/io/IoManager.h"
#include "core/log/LogEntry_Event.h"
#include "core/settings/SettingLimits.h"
#include "resources/Path.h"
#include "ui/kit/CodeDialog.h"
#include "ui/kit/Resource.h"
#include "ui/views/FunctionCheck.h"
#include "ui/views/LiveSettings.h"
#include "ui/views/MainView.h"
#include "ui/views/Retire.h"
#include "ui/views/StartView.h"

#include <QKeyEvent>

#include <cmath>

namespace {

constexpr int codeDialogTop = 49;
constexpr int codeBase = 36;
constexpr int compliancePerVt = 9; // ml of tidal volume per ml/hPa of simulated compliance
constexpr int resistanceTimesCompliance = 250;

struct ModeItem
{
    BasicsPath path;
    XE::VentilationMode mode;
};

const ModeItem plainModeItems[] = {
    {PATH::menus_main_mode_menu_IPPV, XE::IPPV},
    {PATH::menus_main_mode_menu_BiLevel, XE::BiLevel},
    {PATH::menus_main_mode_menu_CPAP_ASB, XE::CPAP_ASB},
    {PATH::menus_main_mode_menu_PCV, XE::PCV},
    {PATH::menus_main_mode_menu_SIMV, XE::SIMV},
    {PATH::menus_main_mode_menu_SIPPV, XE::SIPPV},
    {PATH::menus_main_mode_menu_PRVC, XE::PRVC},
    {PATH::menus_main_mode_menu_INHALATION, XE::INHALATION},
    {PATH::menus_main_mode_menu_DEMAND, XE::DEMAND},
};

int roundHalfUp(float v)
{
    return int(std::floor(v + 0.5f));
}

int clampTo(const Setting& s, int v)
{
    return qBound(s.getMinValue(), v, s.getMaxValue());
}

} // namespace

QString VentilationMode::configuredMasterCode()
{
    const QString code = qEnvironmentVariable("CORVEX_MASTER_CODE");
    return code.isEmpty() ? QString::fromLatin1(defaultMasterCode) : code;
}

VentilationMode::VentilationMode(QWidget* parent, bool autostart, const QString& masterCode)
    : QWidget(parent)
    , statusLine(this)
    , alarmLine(this)
    , zoomWidget(this)
    , masterCode(masterCode)
{
    IoManager* const io = global::ioManager;
    io->sendXECommand(XE::Command55);
    io->sendXECommand(XE::Command56);
    CRVX_CALL(Diagnostics::Error, connect(&alarmManager, &AlarmManager::alarmViewChanged, &alarmLine, &AlarmLine::updateAlarm));
    CRVX_CALL(Diagnostics::Error, connect(&alarmManager, &AlarmManager::alarmsMuted, &statusLine, &StatusLine::setMute));
    liveSetting(PATH::settings_ventilationMode).set(XE::IPPV);
    liveSetting(PATH::settings_airmix).set(0);
    setGeometry(0, 0, 320, 240);
    CRVX_CALL(Diagnostics::Error, connect(io, &IoManager::deviceError, this, &VentilationMode::enterDeviceError));
    show();
    if (io->isDeviceError())
        enterDeviceError();
    else
        showStartView(autostart);
    CRVX_CALL(Diagnostics::Error, connect(io, &IoManager::event_quilotriggerChanged, this,
                                          &VentilationMode::quiloTriggerChanged));
}

VentilationMode::~VentilationMode()
{
    removeView();
}

void VentilationMode::removeView()
{
    // The main view stops its metronome and pause as it goes; it is never removed from its own signal.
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
    if (global::ioManager->isDeviceError()) {
        setFocus();
        return;
    }
    CRVX_ASSERT(Diagnostics::Error, startView==0);
    startView = new StartView(this); // owned: removed with removeView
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
    functionCheckView = new FunctionCheck(this); // owned: removed with removeView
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
    mainView = new MainView(this); // owned: removed with removeView
    mainView->show();
    mainView->setFocus();
    alarmLine.setInfoKind(AlarmLine::VentilationInfo);
    statusLine.setMaintenanceHidden(true);
}

void VentilationMode::enterDeviceError()
{
    storeLastPatient();
    removeView();
    global::ioManager->sendXECommand(XE::Command56);
    setFocus();
    QPalette yellow = palette();
    yellow.setColor(QPalette::Active, QPalette::Window, Qt::yellow);
    setPalette(yellow);
    setAutoFillBackground(true);
    update();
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
            toggleAirmix();
        }
        break;
    case Qt::Key_C:
        if (startViewWithMenu() || mainView) {
            zoomWidget.hide();
            Setting& mode = liveSetting(PATH::settings_ventilationMode);
            if (isCprModeValue(mode.get())) {
                mode.set(modeBeforeCpr);
            } else {
                modeBeforeCpr = XE::VentilationMode(mode.get());
                mode.set(cprModeToStart());
            }
        }
        break;
    case Qt::Key_D:
        // A second press while the code dialog is open would stack another dialog over it.
        if (!codeDialogView && (startViewWithMenu() || global::ioManager->isDeviceError()))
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
    codeDialogView = new CodeDialog(this, codeDialogTop, &liveSetting(PATH::settings_pinOpMode), codeBase, masterCode); // owned: removed with removeView
    CRVX_CALL(Diagnostics::Error, connect(codeDialogView, &CodeDialog::aborted, this, &VentilationMode::reopenStartView));
    CRVX_CALL(Diagnostics::Error, connect(codeDialogView, &CodeDialog::codeDenied, this, &VentilationMode::reopenStartView));
    CRVX_CALL(Diagnostics::Error, connect(codeDialogView, &CodeDialog::codeAccepted, this, &VentilationMode::oModeCodeAccepted));
    codeDialogView->unlock(I18nString(PATH::strings_accessCode_verify));
}

void VentilationMode::oModeCodeAccepted(bool mastercode)
{
    if (mastercode)
        global::ioManager->logEntry(LogEntry_Event(LogEntry_Event::OPERATORMENU_MASTERCODE, std::string()));
    emit enterOMode();
}

void VentilationMode::quiloTriggerChanged(const VentilatorStatus& status)
{
    const int32_t kept = global::ioManager->status.quiloTriggerStatus;
    if ((status.quiloTriggerStatus & VentilatorStatus::triggerEvent) && !(kept & VentilatorStatus::triggerEvent))
        global::ioManager->logEntry(LogEntry_Event(LogEntry_Event::QUILOTRIGGER_EVENT, std::string()));
}

void VentilationMode::storeLastPatient()
{
    if (!mainView)
        return;
    const XE::VentilationMode mode = liveMode();
    for (Setting* s : global::settingManager->allSettings())
        s->updateLastPatient(mode, false);
    liveSetting(PATH::settings_ventilationMode).updateLastPatient(mode, true);
    liveSetting(PATH::settings_patientType).updateLastPatient(mode, true);
}

XE::VentilationMode cprModeToStart()
{
    const bool accessory = liveSetting(PATH::settings_optQXT).get() == 1
        && (global::ioManager->status.quiloTriggerStatus & VentilatorStatus::triggerConnected);
    if (!accessory)
        return XE::CPR100;
    const BasicsPath start = liveSetting(PATH::settings_cprModeStart).getValuePath();
    if (start == PATH::settings_cprModeStart_302)
        return XE::CPR302;
    if (start == PATH::settings_cprModeStart_152)
        return XE::CPR152;
    return XE::CPR100;
}

void toggleAirmix()
{
    Setting& airmix = liveSetting(PATH::settings_airmix);
    if (airmix.isHidden(liveMode()) || liveSetting(PATH::settings_airmixBlocked).get() != 0)
        return;
    airmix.set(airmix.get() == 0 ? 1 : 0);
}

void beginPatient(PatientPresets::PATIENT patient, XE::VentilationMode mode)
{
    liveSetting(PATH::settings_patientType).set(patient);
    liveSetting(PATH::settings_ventilationMode).set(mode);
    for (Setting* s : global::settingManager->allSettings())
        s->beginMode(patient, mode);
    if (isCprModeValue(mode))
        enterCprSettings(true);
    updateSimLung(liveSetting(PATH::settings_vt).get());
}

void changeVentilationMode(XE::VentilationMode from, XE::VentilationMode to)
{
    const Setting& vt = liveSetting(PATH::settings_vt);
    const PatientPresets::PATIENT patient = PatientPresets::PATIENT(liveSetting(PATH::settings_patientType).get());
    const bool vtLoaded = vt.hasPresets() && vt.getPresets().loaded;
    if (isCprModeValue(from) && !isCprModeValue(to))
        restorePMax();
    for (Setting* s : global::settingManager->allSettings())
        s->changeMode(patient, from, to);
    if (!isCprModeValue(from) && isCprModeValue(to))
        enterCprSettings(false);
    else if (isCprModeValue(from) && isCprModeValue(to))
        updateCprFrequency();
    SettingLimits::adjustOnModeChange(from, to);
    if (!vtLoaded)
        updateSimLung(vt.get());
}

void enterCprSettings(bool loadPresets)
{
    const XE::VentilationMode mode = liveMode();
    const PatientPresets::PATIENT patient = PatientPresets::PATIENT(liveSetting(PATH::settings_patientType).get());
    liveSetting(PATH::settings_cprTick).set(liveSetting(PATH::settings_cprTickStart).get());
    if (loadPresets) {
        for (Setting* s : global::settingManager->allSettings()) {
            if (s->hasPresets() && !s->isHidden(mode))
                s->set(s->getPreset(patient, XE::IPPV));
        }
    }
    liveSetting(PATH::settings_pMax).set(liveSetting(PATH::settings_pMaxCpr).getPreset(patient, XE::IPPV));
    Setting& peep = liveSetting(PATH::settings_peep);
    peep.set(0);
    peep.updateLastPatient(mode, true);
    updateCprFrequency();
}

void updateCprFrequency()
{
    const XE::VentilationMode mode = liveMode();
    if (mode != XE::CPR152 && mode != XE::CPR302)
        return;
    const float perMinute = 90.0f / float(liveSetting(PATH::settings_cprPause).get()) * 1.1f;
    liveSetting(PATH::settings_freq).set(int(perMinute));
}

void restorePMax()
{
    const PatientPresets::PATIENT patient = PatientPresets::PATIENT(liveSetting(PATH::settings_patientType).get());
    liveSetting(PATH::settings_pMax).beginMode(patient, XE::IPPV);
}

void restoreLastPatient()
{
    liveSetting(PATH::settings_ventilationMode).loadLastPatient(PatientPresets::LIVE, XE::UNKNOWN_MODE, true);
    liveSetting(PATH::settings_patientType).loadLastPatient(PatientPresets::LIVE, XE::UNKNOWN_MODE, true);
    const PatientPresets::PATIENT patient = PatientPresets::PATIENT(liveSetting(PATH::settings_patientType).get());
    const XE::VentilationMode mode = liveMode();
    for (Setting* s : global::settingManager->allSettings())
        s->loadLastPatient(patient, mode, false);
    updateCprFrequency();
}

void updateSimLung(int vt)
{
    if (!global::ioManager->hasSimulationFlag())
        return;
    Setting& compliance = liveSetting(PATH::settings_patsimC);
    const int c = clampTo(compliance, roundHalfUp(float(vt) / compliancePerVt));
    compliance.set(c);
    Setting& resistance = liveSetting(PATH::settings_patsimR);
    resistance.set(clampTo(resistance, roundHalfUp(float(resistanceTimesCompliance) / float(c))));
}

bool plainModeOfItem(const BasicsPath& path, XE::VentilationMode& mode)
{
    for (const ModeItem& item : plainModeItems) {
        if (item.path == path) {
            mode = item.mode;
            return true;
        }
    }
    return false;
}
