#pragma once

#include "core/io/XE.h"
#include "core/texts/BasicsPath.h"
#include "core/alarms/AlarmManager.h"
#include "ui/ScreenContext.h"
#include "ui/kit/ZoomWidget.h"
#include "ui/views/AlarmLine.h"
#include "ui/views/StatusLine.h"

#include <QString>
#include <QWidget>

class CodeDialog;
class FunctionCheck;
class MainView;
class StartView;
struct VentilatorStatus;

// The screen of normal operation: the status and alarm lines above one view at a time (the start
// view, the main ventilation view, the function check or the operator code dialog). It handles the
// panel keys no view consumed (airmix, CPR, menu, alarm mute) and shows the device-error screen when
// the device link reports a device error.
class VentilationMode : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* defaultMasterCode = "k7qz";

    // `masterCode`: the second code the operator menu's code dialog always accepts.
    VentilationMode(const ScreenContext& context, QWidget* parent, bool autostart, const QString& masterCode);
    ~VentilationMode() override;

    // CORVEX_MASTER_CODE, or the built-in default when it is unset or empty.
    static QString configuredMasterCode();

    // Power-off saving: the last patient's values, only while ventilating.
    void storeLastPatient();

    ZoomWidget* zoom() { return &zoomWidget; }
    StartView* currentStartView() const { return startView; }
    MainView* currentMainView() const { return mainView; }
    CodeDialog* currentCodeDialog() const { return codeDialogView; }
    FunctionCheck* currentFunctionCheck() const { return functionCheckView; }
    AlarmManager& alarms() { return alarmManager; }
    StatusLine& status() { return statusLine; }
    AlarmLine& alarmDisplay() { return alarmLine; }

signals:
    void enterOMode();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void showFunctionTest();
    void showMainView();
    void enterDeviceError();
    void reopenStartView();
    void oModeCodeAccepted(bool mastercode);
    void quiloTriggerChanged(const VentilatorStatus& status);
    void deviceModeChanged(const VentilatorStatus& status);
    void endPatientForService();

private:
    // Back to the start view, the patient's values kept as the last patient's.
    void leaveVentilation();
    void showStartView(bool withCountdown);
    void removeView();
    void openCodeDialog();
    bool startViewWithMenu() const;

    const ScreenContext context;
    AlarmManager alarmManager;
    StatusLine statusLine;
    AlarmLine alarmLine;
    // The view shown, at most one at a time: children of the screen, ended by removeView.
    StartView* startView = nullptr;
    MainView* mainView = nullptr;
    FunctionCheck* functionCheckView = nullptr;
    CodeDialog* codeDialogView = nullptr;
    ZoomWidget zoomWidget;
    QString masterCode;
};
