#pragma once

#include "core/io/XE.h"
#include "core/texts/BasicsPath.h"
#include "ui/ScreenContext.h"
#include "ui/kit/EncoderFields.h"
#include "ui/kit/MenuWidget.h"
#include "ui/views/CprMetronome.h"
#include "ui/views/Manometer.h"
#include "ui/views/ModusDisplay.h"
#include "ui/views/VTimeInfo.h"
#include "ui/views/VentilationPause.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

class BasicSetting;
class VentilationMode;
class ZoomWidget;
struct VentilatorStatus;

// The ventilation screen: the airway-pressure manometer, the encoder fields for tidal volume or
// inspiration pressure and frequency, the soft menu of the mode's settings, the CPR/RSI time box,
// the mode pop-up, the CPR metronome and the ventilation pause. The key D opens the main menu.
class MainView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int mainMenuTimeoutMs = 5000;
    static constexpr int ventilationPauseSecs = 49;

    MainView(const ScreenContext& context, VentilationMode* screen);
    ~MainView() override;

    MenuWidget& menu() { return softMenu; }
    MenuWidget* openMainMenu() const { return mainMenu; }
    QTimer& mainMenuTimer() { return mainMenuT; }
    EncoderFields& encoderFields() { return fields; }
    VTimeInfo& timeBox() { return timeInfo; }
    CprMetronome& cprMetronome() { return metronome; }
    VentilationPause& pause() { return ventPause; }
    ModusDisplay& modeDisplay() { return modusDisplay; }
    Manometer& dial() { return manometer; }
    const QLabel& inhalation() const { return inhalationPicture; }

public slots:
    // Lays the view out for the live mode, starts ventilation and shows the mode pop-up. It hides (does
    // not override) QWidget::show, which it calls itself.
    void show();

private slots:
    void itemSelected(const BasicsPath& path);
    void closeMainMenu();
    void changeVMode(const BasicSetting& vMode, int oldVMode);
    void updateQuilotriggerStatus(const VentilatorStatus& status);
    void pauseTimeChanged(int time);
    void pauseMarkChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void connectVModeChange(bool connectAgain);
    void updateSoftMenu(XE::VentilationMode oldMode, XE::VentilationMode newMode, bool initial);
    void openMenu();
    void setModeFromMainMenu(const BasicsPath& path);

    const ScreenContext context;
    ZoomWidget* zoom;
    Manometer manometer;
    ModusDisplay modusDisplay;
    MenuWidget softMenu;
    VTimeInfo timeInfo;
    CprMetronome metronome;
    EncoderFields fields;
    MenuWidget* mainMenu = nullptr; // a child while open, retired by closeMainMenu
    QTimer mainMenuT;
    QLabel inhalationPicture;
    VentilationPause ventPause;
};
