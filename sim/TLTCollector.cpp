/*
 * Gathers the text-length tests of every screen element that shows repository texts, and sorts the
 * repository's translatable texts by whether any test covers them. allSources holds one named
 * function per element. collectTests first checks the global device objects, then builds each
 * element on a throw-away parent while the device outputs are held, and appends its tests.
 * Collector collects all tests at construction and then looks up each translatable key with
 * findTest, splitting the keys into tested and untested lists in the order getAllTranslatables
 * gives them.
 */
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
#include "ui/ScreenContext.h"
#include "ui/kit/CodeDialog.h"
#include "ui/kit/Dialog.h"
#include "ui/kit/EncoderFields.h"
#include "ui/kit/MenuWidget.h"
#include "ui/ScreenContext.h"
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

// The device's software that the collection runs on, as the screens are given it.
ScreenContext deviceContext()
{
    // Dereferences the globals; collectTests checks them before any source runs.
    return ScreenContext{*global::basics, *global::settingManager, *global::ioManager};
}

// A screen element built with what it uses of the device software, its parent and then `args`; the
// parent deletes it.
template <typename Element, typename Uses, typename... Args>
mkList<Test> testsWith(Uses& uses, QWidget& parent, Args... args)
{
    return (new Element(uses, &parent, args...))->getTextLengthTests();
}

// A screen element built with the whole context, its parent and then `args`.
template <typename Element, typename... Args>
mkList<Test> screenTests(QWidget& parent, Args... args)
{
    const ScreenContext context = deviceContext();
    // Uses is deduced as const ScreenContext, so the element's constructor receives the context as
    // a const reference.
    return testsWith<Element>(context, parent, args...);
}

mkList<Test> menuTests(const BasicsPath& gid, QWidget& parent)
{
    // The menu is placed at the origin with no helpers and an empty title; only its texts are
    // used.
    return (new MenuWidget(gid, &parent, QPoint(0, 0), nullptr, nullptr, I18nString()))->getTextLengthTests();
}

mkList<Test> encoderFieldTests(const BasicsPath& node, QWidget& parent)
{
    // Unlike the heap-made elements, this one is a local and is gone when the function returns.
    return EncoderFields(node, &parent, nullptr).getTextLengthTests();
}

constexpr int codeDialogTop = 49;
constexpr int codeDialogBase = 10;

} // namespace

// Built on the first call and shared afterwards. The lambdas capture nothing, so they convert to
// the plain function pointers that Source::tests holds.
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
        {"start view", &screenTests<StartView>},
        {"status line", &screenTests<StatusLine>},
        {"alarm line", &screenTests<AlarmLine>},
        {"alarm manager", [](QWidget&) { return AlarmManager().getTextLengthTests(); }},
        {"dialog", [](QWidget&) { return Dialog::getTextLengthTests(); }},
        {"CPR and RSI time", [](QWidget& p) { return testsWith<VTimeInfo>(*global::ioManager, p); }},
        {"operator menu", &screenTests<OperatorMode>},
        {"function check", &screenTests<FunctionCheck>},
        {"key test", &screenTests<KeyTest>},
        {"log export page",
         [](QWidget& p) {
             // The extra arguments follow the parent in the element's constructor.
             return screenTests<FileImExport>(p, CopyMode::LogExport, I18nString(PATH::menus_operator_imexport_menu_logExport));
         }},
        {"configuration export page",
         [](QWidget& p) {
             return screenTests<FileImExport>(p, CopyMode::ConfigExport, I18nString(PATH::menus_operator_imexport_menu_confExport));
         }},
        {"configuration import page",
         [](QWidget& p) {
             return screenTests<FileImExport>(p, CopyMode::ConfigImport, I18nString(PATH::menus_operator_imexport_menu_confImport));
         }},
        {"device information page",
         [](QWidget& p) { return screenTests<DeviceInfo>(p, false, I18nString(PATH::menus_operator_deviceInfo)); }},
        {"battery information page",
         [](QWidget& p) { return screenTests<BatteryInfoPage>(p, false, I18nString(PATH::menus_operator_batteryInfo)); }},
        {"update page", [](QWidget& p) { return screenTests<UpdateMode>(p, I18nString(PATH::menus_operator_update)); }},
        {"service menu", [](QWidget& p) { return screenTests<ServiceMode>(p); }},
        {"device information page (service)",
         [](QWidget& p) { return screenTests<DeviceInfo>(p, true, I18nString(PATH::menus_service_spversion)); }},
        {"battery information page (service)",
         [](QWidget& p) { return screenTests<BatteryInfoPage>(p, true, I18nString(PATH::menus_service_spbatinfo)); }},
        {"module test page",
         [](QWidget& p) { return screenTests<SPageModuleTests>(p, I18nString(PATH::menus_service_spsensor)); }},
        {"flow calibration page", &screenTests<SPageFlowCal>},
        {"mode display", [](QWidget& p) { return testsWith<ModusDisplay>(*global::settingManager, p); }},
        {"patient configuration", [](QWidget&) { return PatientConfig::getTextLengthTests(); }},
    };
    return sources;
}

mkList<Test> collectTests(const std::vector<Source>& sources)
{
    mkList<Test> tests;
    // Returns an empty list when any global is missing, before any source dereferences them.
    if (!global::basics || !global::settingManager || !global::ioManager)
        return tests;
    // Ensures the resource singleton exists before any element is built.
    Resource::instance();
    // The hold lasts until the function returns, so it spans the construction and destruction of
    // every element.
    const IoManager::OutputHold hold(global::ioManager);
    for (const Source& source : sources) {
        // Each source gets a fresh parent, destroyed at the end of the iteration together with the
        // elements built on it.
        QWidget parent;
        tests.append(source.tests(parent));
    }
    return tests;
}

Collector::Collector()
{
    tests = collectAllTests();
    // Without the repository, no translatables are listed and both coverage lists stay empty.
    if (global::basics)
        translatables = global::basics->getAllTranslatables();
    for (const BasicsPath& path : translatables) {
        // A found test always holds the matched text, so empty texts mean that findTest returned
        // the default test.
        if (findTest(path).texts.empty())
            untested.push_back(path);
        else
            tested.push_back(path);
    }
}

Test Collector::findTest(const BasicsPath& path) const
{
    // A linear search, so each path scans every text of every test.
    for (const Test& test : tests) {
        for (const I18nString& text : test.texts) {
            // Fixed texts are never matched against a path.
            if (!text.isFixed() && text.key() == path)
                return test;
        }
    }
    return Test();
}

} // namespace TLT
