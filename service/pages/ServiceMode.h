#pragma once

#include "core/texts/BasicsPath.h"
#include "core/texts/I18nString.h"
#include "core/texts/TLTTest.h"
#include "core/texts/mkList.h"
#include "ui/MenuScreen.h"
#include "ui/ScreenContext.h"
#include "ui/kit/MenuWidget.h"
#include "ui/kit/ZoomWidget.h"

#include <QString>
#include <QWidget>

class BatteryInfoPage;
class CodeDialog;
class DeviceInfo;
class FileImExport;
class SPageModuleTests;

// The screen of the service mode: the access code first, then the service menu with the module
// tests, the information pages, the serial number, the software update and the log export. It is
// left only by a restart; every key that reaches it stops here.
class ServiceMode : public MenuScreen
{
    Q_OBJECT

public:
    // The access code is the live value of PATH::settings_pinSMode.
    ServiceMode(const ScreenContext& context, QWidget* parent);
    ~ServiceMode() override;

    mkList<TLT::Test> getTextLengthTests() const;

    CodeDialog* currentCodeDialog() const { return codeDialog; }
    SPageModuleTests* moduleTests() const { return spSensors; }
    BatteryInfoPage* batteryInfo() const { return spBatInfo; }
    DeviceInfo* deviceInfo() const { return spDevInfo; }
    FileImExport* fileExport() const { return spFileExport; }
    MenuWidget& serviceMenu() { return menu; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void itemSelected(const BasicsPath& path);
    void subMenuChanged(const BasicsPath& path);
    void closeDialogs();
    void codeAccepted();
    void keepEnglish();

private:
    void openSerialNumberDialog();
    // Opens the page of a menu item, titled with the item's text; its close() returns to the menu.
    template <typename Page, typename... Args>
    void openPage(Page*& page, const BasicsPath& item, Args... args);
    void retirePages();

    const ScreenContext context;
    CodeDialog* codeDialog = nullptr;
    SPageModuleTests* spSensors = nullptr;
    BatteryInfoPage* spBatInfo = nullptr;
    DeviceInfo* spDevInfo = nullptr;
    FileImExport* spFileExport = nullptr;
    ZoomWidget zoom;
    MenuWidget menu;
};
