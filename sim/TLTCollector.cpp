#include "sim/TLTCollector.h"

#include "core/alarms/AlarmManager.h"
#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "resources/Path.h"
#include "service/pages/BatteryInfoPage.h"
#include "service/pages/CopyMode.h"
#include "service/pages/DeviceInfo.h"
#include "service/pages/FileImExport.h"
#include "service/pages/OperatorMode.h"
#include "service/pages/SPageFlowCal.h"
#include "service/pages/SPageModuleTests.h"
#include "service/pages/ServiceMode.h"
#include "service/pages/UpdateMode.h"
#include "ui/kit/CodeDialog.h"
#include "ui/kit/Dialog.h"
#include "ui/kit/EncoderFields.h"
#include "ui/kit/MenuWidget.h"
#include "ui/kit/Resource.h"
#include "ui/views/AlarmLine.h"
#include "ui/views/FunctionCheck.h"
#include "ui/views/KeyTest.h"
#include "ui/views/ModusDisplay.h"
#include "ui/views/PatientConfig.h"
#include "ui/views/StartView.h"
#include "ui/views/StatusLine.h"
#include "ui/views/VTimeInfo.h"

#include <QWidget>

namespace TLT {
namespace {

// A screen element built with its parent first and then `args`; the parent deletes it.
template <typename Element, typename... Args>
mkList<Test> testsOf(QWidget& parent, Args... args)
{
    return (new Element(&parent, args...))->getTextLengthTests();
}

mkList<Test> menuTests(const BasicsPath& gid, QWidget& parent)
{
    return (new MenuWidget(gid, &parent, QPoint(0, 0), nullptr, nullptr, I18nString()))->getTextLengthTests();
}

mkList<Test> encoderFieldTests(const BasicsPath& node, QWidget& parent)
{
    return EncoderFields(node, &parent, nullptr).getTextLengthTests();
}

constexpr int codeDialogTop = 49;
constexpr int codeDialogBase = 10;

} // namespace

const std::vector<Source>& allSources()
{
    // One line per screen element that shows repository texts.
    static const std::vector<Source> sources = {
        {"soft menu", [](QWidget& p) { return menuTests(PATH::menus_softmenu, p); }},
        {"main menu", [](QWidget& p) { return menuTests(PATH::menus_main, p); }},
        {"operator menu list", [](QWidget& p) { return menuTests(PATH::menus_operator, p); }},
        {"service menu list", [](QWidget& p) { return menuTests(PATH::menus_service, p); }},
        {"patient size menu", [](QWidget& p) { return menuTests(PATH::menus_patsize, p); }},
        {"main encoder fields", [](QWidget& p) { return encoderFieldTests(PATH::efMain, p); }},
        {"flow encoder fields", [](QWidget& p) { return encoderFieldTests(PATH::efCFlow, p); }},
        {"code dialog",
         [](QWidget& p) {
             BasicSetting* const code = global::settingManager->getSetting(PATH::settings_freq, true);
             return (new CodeDialog(&p, codeDialogTop, code, codeDialogBase, QString()))->getTextLengthTests();
         }},
        {"start view", &testsOf<StartView>},
        {"status line", &testsOf<StatusLine>},
        {"alarm line", &testsOf<AlarmLine>},
        {"alarm manager", [](QWidget&) { return AlarmManager().getTextLengthTests(); }},
        {"dialog", [](QWidget&) { return Dialog::getTextLengthTests(); }},
        {"CPR and RSI time", &testsOf<VTimeInfo>},
        {"operator menu", &testsOf<OperatorMode>},
        {"function check", &testsOf<FunctionCheck>},
        {"key test", &testsOf<KeyTest>},
        {"log export page",
         [](QWidget& p) {
             return testsOf<FileImExport>(p, CopyMode::LogExport, I18nString(PATH::menus_operator_imexport_menu_logExport));
         }},
        {"configuration export page",
         [](QWidget& p) {
             return testsOf<FileImExport>(p, CopyMode::ConfigExport, I18nString(PATH::menus_operator_imexport_menu_confExport));
         }},
        {"configuration import page",
         [](QWidget& p) {
             return testsOf<FileImExport>(p, CopyMode::ConfigImport, I18nString(PATH::menus_operator_imexport_menu_confImport));
         }},
        {"device information page",
         [](QWidget& p) { return testsOf<DeviceInfo>(p, false, I18nString(PATH::menus_operator_deviceInfo)); }},
        {"battery information page",
         [](QWidget& p) { return testsOf<BatteryInfoPage>(p, false, I18nString(PATH::menus_operator_batteryInfo)); }},
        {"update page", [](QWidget& p) { return testsOf<UpdateMode>(p, I18nString(PATH::menus_operator_update)); }},
        {"service menu", [](QWidget& p) { return testsOf<ServiceMode>(p); }},
        {"device information page (service)",
         [](QWidget& p) { return testsOf<DeviceInfo>(p, true, I18nString(PATH::menus_service_spversion)); }},
        {"battery information page (service)",
         [](QWidget& p) { return testsOf<BatteryInfoPage>(p, true, I18nString(PATH::menus_service_spbatinfo)); }},
        {"module test page",
         [](QWidget& p) { return testsOf<SPageModuleTests>(p, I18nString(PATH::menus_service_spsensor)); }},
        {"flow calibration page", &testsOf<SPageFlowCal>},
        {"mode display", &testsOf<ModusDisplay>},
        {"patient configuration", [](QWidget&) { return PatientConfig::getTextLengthTests(); }},
    };
    return sources;
}

mkList<Test> collectTests(const std::vector<Source>& sources)
{
    mkList<Test> tests;
    if (!global::basics || !global::settingManager)
        return tests;
    Resource::instance();
    const IoManager::OutputHold hold(global::ioManager);
    for (const Source& source : sources) {
        QWidget parent;
        tests.append(source.tests(parent));
    }
    return tests;
}

Collector::Collector()
{
    tests = collectAllTests();
    if (global::basics)
        translatables = global::basics->getAllTranslatables();
    for (const BasicsPath& path : translatables) {
        if (findTest(path).texts.empty())
            untested.push_back(path);
        else
            tested.push_back(path);
    }
}

Test Collector::findTest(const BasicsPath& path) const
{
    for (const Test& test : tests) {
        for (const I18nString& text : test.texts) {
            if (!text.isFixed() && text.key() == path)
                return test;
        }
    }
    return Test();
}

} // namespace TLT
