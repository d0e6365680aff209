#pragma once

#include "core/io/DeviceScreens.h"
#include "ui/InfoOverlay.h"
#include "ui/KeyCombinationDetector.h"
#include "ui/ScreenContext.h"

#include <QPointer>
#include <QWidget>

class Basics;
class I18nString;
class ModeScreens;
class SettingManager;
class UpdateScreen;
struct PowerInfo;
struct VentilatorStatus;

// The device software's top widget, the 320 x 240 display. It switches between the screen modes
// (ventilation, operator menu, service menu, firmware update) and saves what must survive at
// switch-off, through the repository and the setting manager it is given (their owner, built first,
// has loaded the settings). The screens other than ventilation come from the ModeScreens it is
// given. The front-panel skin creates it at every switch-on. The service commands reach its screens
// through the I/O manager.
class Corvex : public QWidget, public DeviceScreens
{
    Q_OBJECT

public:
    Corvex(Basics& repository, SettingManager& settings, const ModeScreens& modeScreens, bool serviceStart,
           QWidget* parent);
    ~Corvex() override;

    // Switches to the service menu (also reached through a service command).
    void enterSMode() override;
    QWidget* showTestScreen() override;
    QObject* updateFirmware(const I18nString& title, const QString& firmwareFile, QObject* receiver,
                            const std::function<void(bool ok)>& done) override;
    // Power-off saving: last-patient values, operating time, filter lifetime and the settings files.
    // A second call in the same power cycle adds only what passed since the first.
    void prepareShutdown();

    InfoOverlay& infoOverlay() { return overlay; }
    QWidget* modeScreen() const { return current; }

signals:
    // A software update asks the skin to restart the device.
    void rebooted();

public slots:
    // Leaves for the firmware update (an empty file name: the update screen looks for files itself).
    UpdateScreen* fwUpdate(const I18nString& title, const QString& firmwareFile);
    void fwUpdate(const I18nString& title);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void updateAllWidgets();
    void powerinfo(const PowerInfo& info);
    void enterOMode();
    void enterVMode();
    void screenshot();
    void errorChanged(const VentilatorStatus& status);
    void start(bool autostart, bool serviceMode);

private:
    // What the current mode's screen is.
    enum class Screen { None, Ventilation, OperatorMenu, ServiceMenu, Update };

    // Deletes the mode screens, the ventilation screen after it has stored the patient it ventilates.
    void clearModes();
    void deleteModes();
    void storeLastPatient();
    void setModeScreen(QWidget* screen, Screen kind);
    void chooseOverlayText();
    // The information overlay above the mode screen, and the test picture above both.
    void raiseOverlays();

    Basics& basics;
    SettingManager& settingManager;
    const ModeScreens& screens;
    // What every screen built here is handed.
    const ScreenContext context;
    KeyCombinationDetector keyDetector;
    InfoOverlay overlay;
    // The current mode's screen, a child owned here, and what it is. A screen left for ventilation is
    // kept, hidden when it is the operator menu, as `retired` until the next clearModes. clearModes
    // deletes both at once, so a screen's signal that leads to a mode switch must reach this widget
    // queued.
    QWidget* current = nullptr;
    Screen currentKind = Screen::None;
    QWidget* retired = nullptr;
    // The test picture while it is on; whoever asked for it deletes it.
    QPointer<QWidget> testScreen;
    // What this power cycle has already added to the operating time and taken from the filter
    // lifetime, so that saving twice (update, then switch-off) counts the cycle once.
    int uptimeCounted = 0;
    int filterLoadCounted = 0;
};
