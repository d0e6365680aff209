#pragma once

#include "core/io/DeviceScreens.h"
#include "ui/InfoOverlay.h"
#include "ui/KeyCombinationDetector.h"
#include "ui/ScreenContext.h"

#include <QWidget>

class Basics;
class I18nString;
class SettingManager;
class UpdateMode;
struct PowerInfo;
struct VentilatorStatus;

// The device software's top widget, the 320 x 240 display. It switches between the screen modes
// (ventilation, operator menu, service menu, firmware update) and saves what must survive at
// switch-off, through the repository and the setting manager it is given (their owner, built first,
// has loaded the settings). The front-panel skin creates it at every switch-on. The service commands
// reach its screens through the I/O manager.
class Corvex : public QWidget, public DeviceScreens
{
    Q_OBJECT

public:
    Corvex(Basics& repository, SettingManager& settings, bool serviceStart, QWidget* parent);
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
    QWidget* modeScreen() const;

signals:
    // A software update asks the skin to restart the device.
    void rebooted();

public slots:
    // Leaves for the firmware update (an empty file name: the update screen looks for files itself).
    UpdateMode* fwUpdate(const I18nString& title, const QString& firmwareFile);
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
    void clearModes();
    void chooseOverlayText();

    Basics& basics;
    SettingManager& settingManager;
    // What every screen built here is handed.
    const ScreenContext context;
    KeyCombinationDetector keyDetector;
    InfoOverlay overlay;
    // The mode screens, each a child owned here; normally at most one exists. Their classes come with
    // the screens (ventilation, operator menu, service menu, firmware update). clearModes deletes them
    // at once, so a screen's signal that leads to a mode switch must reach this widget queued.
    QWidget* vMode = nullptr;
    QWidget* oMode = nullptr;
    QWidget* sMode = nullptr;
    QWidget* uMode = nullptr;
    // What this power cycle has already added to the operating time and taken from the filter
    // lifetime, so that saving twice (update, then switch-off) counts the cycle once.
    int uptimeCounted = 0;
    int filterLoadCounted = 0;
};
