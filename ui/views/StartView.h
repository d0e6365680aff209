#pragma once

#include "core/texts/BasicsPath.h"
#include "core/texts/TLTTest.h"
#include "core/texts/mkList.h"
#include "ui/ScreenContext.h"
#include "ui/kit/MenuWidget.h"

#include <QTimer>
#include <QWidget>

class BasicSetting;
class PatientConfig;

// The first view after switching on and after each function check: the emergency starts, the
// previous patient (offered with a countdown after switching on, then taken), a new patient's set-up
// and the function check. Every start ends in showMainView().
class StartView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int countdownSecs = 20;

    StartView(const ScreenContext& context, QWidget* parent);
    ~StartView() override;

    void showView(bool withCountdown);
    bool isPatientConfigOpen() const { return patConfig != nullptr; }
    PatientConfig* patientConfig() const { return patConfig; }
    MenuWidget& startMenu() { return menu; }
    bool isCountdownRunning() const { return countdownTimer.isActive(); }
    mkList<TLT::Test> getTextLengthTests();

signals:
    void showFunctionTest();
    void showMainView();

public slots:
    void stopLastPatientCounter() { updateLastPatientItem(0); }

private slots:
    void itemSelected(const BasicsPath& path);
    void abortPatientConfig();
    void settingChanged(const BasicSetting& setting);
    void updateLastPatientItem(int newSecs);
    void updateLastPatientItem() { updateLastPatientItem(-1); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void openPatientConfig();
    void setCprLock(bool locked);

    const ScreenContext context;
    MenuWidget menu;
    PatientConfig* patConfig = nullptr; // a child while open, retired on abort
    QTimer countdownTimer;
    int lastPatientSecs = -1;
    bool cprLocked = false;
    bool lastPatientOffered = true; // false while no patient was stored yet
};
