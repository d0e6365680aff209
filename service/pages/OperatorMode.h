#pragma once

#include "core/texts/BasicsPath.h"
#include "core/texts/I18nString.h"
#include "core/texts/TLTTest.h"
#include "core/texts/mkList.h"
#include "ui/MenuScreen.h"
#include "ui/ScreenContext.h"
#include "ui/kit/MenuWidget.h"
#include "ui/kit/ZoomWidget.h"

#include <QWidget>

#include <string>

class BasicSetting;
class BatteryInfoPage;
class CodeDialog;
class DeviceInfo;
class FileImExport;
class QDateTime;
class Setting;

// The screen of the operator mode: the menu tree "menus/operator" under its title, with the device
// and battery information pages, import and export, the software update, the access-code change, the
// device settings and the emergency presets of the three patient groups. It keeps the clock in step
// with the date and time settings and logs every changed preset and a changed access code.
class OperatorMode : public MenuScreen
{
    Q_OBJECT

public:
    OperatorMode(const ScreenContext& context, QWidget* parent);
    ~OperatorMode() override;

    // Reads `now` into the five date and time settings, within their limits, without setting the clock.
    void loadClock(const QDateTime& now);

    MenuWidget& operatorMenu() { return menu; }
    ZoomWidget& zoomEditor() { return zoom; }
    // The open page or dialog, if any.
    QWidget* openPage() const;
    mkList<TLT::Test> getTextLengthTests() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void itemSelected(const BasicsPath& path);
    void subMenuChanged(const BasicsPath& path);
    void closeDialogs();
    void audioVolumeChanged();
    void accesscodeChanged();
    void presetChanged(const BasicSetting& setting, int oldValue);
    void presetChanged(const Setting& setting, int oldValue);
    void changedTime();

private:
    void connectSettings();
    void resetPresets(int group);
    void loadClock();
    Setting& setting(const BasicsPath& path) const;
    void logPreset(const std::string& text) const;

    const ScreenContext context;
    DeviceInfo* deviceInfo = nullptr;
    BatteryInfoPage* batteryInfo = nullptr;
    CodeDialog* codeDialog = nullptr;
    FileImExport* fileImExport = nullptr;
    ZoomWidget zoom;
    MenuWidget menu;
    bool clockBusy = false;
};
