/*
 * Runs the operator menu screen. The menu widget reports selections and sub-menu changes, and
 * `itemSelected` answers by opening one page, by resetting presets or by asking for the firmware
 * update. A page is kept in one of four pointers, hides the menu while it is open, and is closed
 * again through `closeDialogs`. While a patient group's preset menu is open, the five group
 * presets edit that group's values; any other menu, and the destructor, sets them back to LIVE.
 * Preset and access-code changes go to the event log, and the five date and time settings are kept
 * in step with the real-time clock in both directions.
 */
#include "service/pages/OperatorMode.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"
#include "core/log/LogEntry_Event.h"
#include "core/settings/AccessCode.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"
#include "service/pages/BatteryInfoPage.h"
#include "service/pages/DeviceInfo.h"
#include "service/pages/FileImExport.h"
#include "service/pages/PageTitle.h"
#include "ui/kit/CodeDialog.h"
#include "ui/kit/Resource.h"
#include "ui/views/Retire.h"

#include <QDateTime>
#include <QPaintEvent>
#include <QPainter>

#include <string>

namespace {

// How many days changedTime steps back from a day its month lacks: 31 February in a year without
// 29 February tries 30, then 29, then 28, which the third retry reaches.
constexpr int dayRetries = 3;
const QPoint menuCorner(7, 8);

// The emergency presets edited per patient group, in reset order.
const BasicsPath* const groupPresets[] = {&PATH::settings_vt, &PATH::settings_freq, &PATH::settings_peep,
                                          &PATH::settings_pMax, &PATH::settings_pMaxCpr};
// Live-value presets whose changes are logged.
const BasicsPath* const livePresets[] = {&PATH::settings_peepWarning, &PATH::settings_vtKg,
                                         &PATH::settings_cprTickStart, &PATH::settings_cprModeStart,
                                         &PATH::settings_cprPMaxAlarm, &PATH::settings_cprTickFreq,
                                         &PATH::settings_cprPause};
// The presets the CPR reset item returns to their live defaults; each of them is also in
// livePresets, so each is connected to the log there as well.
const BasicsPath* const cprPresets[] = {&PATH::settings_cprTickStart, &PATH::settings_cprModeStart,
                                        &PATH::settings_cprPMaxAlarm, &PATH::settings_cprTickFreq,
                                        &PATH::settings_cprPause};
// Year, month, day, hour, minute.
const BasicsPath* const clockSettings[] = {&PATH::settings_year, &PATH::settings_month, &PATH::settings_day,
                                           &PATH::settings_hour, &PATH::settings_minute};

// Ties a patient group to its preset sub-menu, which selects the group for editing, and to that
// sub-menu's reset item.
struct GroupMenu
{
    const BasicsPath* menu;
    const BasicsPath* reset;
    PatientPresets::PATIENT group;
};

// Searched by subMenuChanged for `menu` and by itemSelected for `reset`; a path that matches no
// row leaves the edited group at LIVE and resets nothing.
const GroupMenu groupMenus[] = {
    {&PATH::menus_operator_preset_menu_pInfant_menu, &PATH::menus_operator_preset_menu_pInfant_menu_reset, PatientPresets::INFANT},
    {&PATH::menus_operator_preset_menu_pChild_menu, &PATH::menus_operator_preset_menu_pChild_menu_reset, PatientPresets::CHILD},
    {&PATH::menus_operator_preset_menu_pAdult_menu, &PATH::menus_operator_preset_menu_pAdult_menu_reset, PatientPresets::ADULT},
};

// Maps an import or export menu item to the copy mode its FileImExport page runs with.
struct ImportExportItem
{
    const BasicsPath* item;
    CopyMode mode;
};

const ImportExportItem importExportItems[] = {
    {&PATH::menus_operator_imexport_menu_logExport, CopyMode::LogExport},
    {&PATH::menus_operator_imexport_menu_confExport, CopyMode::ConfigExport},
    {&PATH::menus_operator_imexport_menu_confImport, CopyMode::ConfigImport},
};

// The group's name with a space on each side, set between the setting's name and its old value in
// a preset log line, as in "<name> CHILD 5 -> 8"; any other group, LIVE included, adds nothing.
const char* groupWord(PatientPresets::PATIENT group)
{
    switch (group) {
    case PatientPresets::INFANT: return " INFANT ";
    case PatientPresets::CHILD: return " CHILD ";
    case PatientPresets::ADULT: return " ADULT ";
    default: return "";
    }
}

// The top level has no title of its own: the menu entry's text stands for it.
I18nString shownTitle(const I18nString& title)
{
    return title.qstring().isEmpty() ? I18nString(PATH::menus_operator) : title;
}

} // namespace

OperatorMode::OperatorMode(const ScreenContext& context, QWidget* parent)
    : MenuScreen(parent)
    , context(context)
    , zoom(this)
    , menu(PATH::menus_operator, this, menuCorner, &zoom, nullptr, I18nString())
{
    setAutoFillBackground(true);
    context.io.sendXECommand(XE::EnterStandby);
    setGeometry(global::resource->screenRect);
    show();
    setFocus(Qt::OtherFocusReason);

    CRVX_CALL(Diagnostics::Error, connect(&menu, &MenuWidget::itemSelected, this, &OperatorMode::itemSelected));
    CRVX_CALL(Diagnostics::Error, connect(&menu, &MenuWidget::subMenuOpened, this, &OperatorMode::subMenuChanged));
    CRVX_CALL(Diagnostics::Error, connect(&menu, &MenuWidget::subMenuClosed, this, &OperatorMode::subMenuChanged));
    CRVX_CALL(Diagnostics::Error, connect(&menu, &MenuWidget::closed, this, &OperatorMode::close));
    CRVX_CALL(Diagnostics::Error, connect(&setting(PATH::settings_audioVolume), &BasicSetting::changed, this,
                                          &OperatorMode::audioVolumeChanged));
    // Each of the five clock settings triggers changedTime; loadClock fills them with clockBusy
    // set, so its own writes are ignored there.
    for (const BasicsPath* path : clockSettings) {
        CRVX_CALL(Diagnostics::Error, connect(&setting(*path), &BasicSetting::changed, this, &OperatorMode::changedTime));
    }

    menu.setAllEncoders(true);
    menu.fitBelow(global::resource->titleRect.bottom() + 1); // clear of the title
    menu.showCurrentMenu();

    if (context.io.isSimulationMode()) {
        menu.setItemSelectable(PATH::menus_operator_update, false);
        menu.setItemSelectable(PATH::menus_operator_imexport, false);
    }
    connectSettings();
}

OperatorMode::~OperatorMode()
{
    // The pages go first; then the group presets are set back to LIVE, so they no longer edit a
    // patient group's values once this screen is gone.
    closeDialogs();
    for (const BasicsPath* path : groupPresets)
        setting(*path).setEditPatient(PatientPresets::LIVE);
}

void OperatorMode::connectSettings()
{
    // The group presets report presetChanged with the old value of the edited group, and the live
    // presets report changed; qOverload picks the matching one of the two presetChanged slots,
    // which connect cannot tell apart by itself.
    for (const BasicsPath* path : groupPresets) {
        CRVX_CALL(Diagnostics::Error, connect(&setting(*path), &Setting::presetChanged, this,
                                              qOverload<const Setting&, int>(&OperatorMode::presetChanged)));
    }
    for (const BasicsPath* path : livePresets) {
        CRVX_CALL(Diagnostics::Error, connect(&setting(*path), &BasicSetting::changed, this,
                                              qOverload<const BasicSetting&, int>(&OperatorMode::presetChanged)));
    }
    CRVX_CALL(Diagnostics::Error, connect(&setting(PATH::settings_pinOpMode), &BasicSetting::changed, this,
                                          &OperatorMode::accesscodeChanged));
}

// Dereferences the manager's result at once, so every path given here must name a setting the
// manager holds.
Setting& OperatorMode::setting(const BasicsPath& path) const
{
    return *context.settings.getSetting(path);
}

void OperatorMode::logPreset(const std::string& text) const
{
    context.io.logEntry(LogEntry_Event(LogEntry_Event::CHANGED_PRESET, text));
}

QWidget* OperatorMode::openPage() const
{
    // Checked in this order; only the first page that is open is returned, and null when none is.
    if (deviceInfo)
        return deviceInfo;
    if (batteryInfo)
        return batteryInfo;
    if (codeDialog)
        return codeDialog;
    return fileImExport;
}

void OperatorMode::itemSelected(const BasicsPath& path)
{
    const I18nString title(path);
    if (path == PATH::menus_operator_deviceInfo) {
        deviceInfo = new DeviceInfo(context, this, false, title); // owned: closeDialogs
        CRVX_CALL(Diagnostics::Error, connect(deviceInfo, &DeviceInfo::close, this, &OperatorMode::closeDialogs));
    } else if (path == PATH::menus_operator_batteryInfo) {
        batteryInfo = new BatteryInfoPage(context, this, false, title); // owned: closeDialogs
        CRVX_CALL(Diagnostics::Error, connect(batteryInfo, &BatteryInfoPage::close, this, &OperatorMode::closeDialogs));
    } else if (path == PATH::menus_operator_accessCode) {
        // The dialog edits the access-code setting itself; both of its endings, an abort and a
        // changed code, close it through closeDialogs.
        codeDialog = new CodeDialog(this, 0, &setting(PATH::settings_pinOpMode), AccessCode::base, QString()); // owned: closeDialogs
        CRVX_CALL(Diagnostics::Error, connect(codeDialog, &CodeDialog::aborted, this, &OperatorMode::closeDialogs));
        CRVX_CALL(Diagnostics::Error, connect(codeDialog, &CodeDialog::codeChanged, this, &OperatorMode::closeDialogs));
        codeDialog->changeCode(I18nString());
    } else if (path == PATH::menus_operator_update) {
        // No page is opened for the update, so openPage stays null and the menu is not hidden
        // below.
        emit fwUpdate(I18nString(PATH::menus_operator_update));
    } else if (path == PATH::menus_operator_preset_menu_cpr_menu_reset) {
        for (const BasicsPath* preset : cprPresets)
            setting(*preset).set(setting(*preset).getDefault(PatientPresets::LIVE), PatientPresets::LIVE);
    } else if (path == PATH::menus_operator_preset_menu_patSize_menu_reset) {
        setting(PATH::settings_vtKg).set(setting(PATH::settings_vtKg).getDefault(PatientPresets::LIVE), PatientPresets::LIVE);
    }
    // Tested after the if chain, because these items have no branch there; a match builds the page
    // and starts its copy at once.
    for (const ImportExportItem& item : importExportItems) {
        if (path == *item.item) {
            fileImExport = new FileImExport(context, this, item.mode, title); // owned: closeDialogs
            CRVX_CALL(Diagnostics::Error, connect(fileImExport, &FileImExport::close, this, &OperatorMode::closeDialogs));
            fileImExport->start();
        }
    }
    // A group's reset item sets that group's five presets to their defaults for the group.
    for (const GroupMenu& group : groupMenus) {
        if (path == *group.reset)
            resetPresets(group.group);
    }
    // Out of sight under the page anyway; hidden, it leaves the turns the page ignores alone.
    if (openPage())
        menu.hideAll();
}

void OperatorMode::resetPresets(int group)
{
    // The group arrives as an int and is cast back; update then repaints the screen so the shown
    // values follow.
    const auto patient = PatientPresets::PATIENT(group);
    for (const BasicsPath* path : groupPresets)
        setting(*path).set(setting(*path).getDefault(patient), patient);
    update();
}

void OperatorMode::subMenuChanged(const BasicsPath& path)
{
    // Both opening and closing a sub-menu come here; entering the date and time menu first fills
    // its settings from the clock.
    if (path == PATH::menus_operator_settings_menu_dateTime_menu)
        loadClock();
    // Starts at LIVE, so any path that is not a group's preset menu returns the presets to editing
    // live values.
    PatientPresets::PATIENT group = PatientPresets::LIVE;
    for (const GroupMenu& menuOfGroup : groupMenus) {
        if (path == *menuOfGroup.menu)
            group = menuOfGroup.group;
    }
    for (const BasicsPath* preset : groupPresets)
        setting(*preset).setEditPatient(group);
    // The menu shown now draws its items with the group just chosen.
    for (MenuWidget* open = &menu; open; open = open->getChildMenu())
        open->update();
    // The title may change with the sub-menu, so its box is repainted too.
    update(global::resource->titleRect);
}

void OperatorMode::closeDialogs()
{
    // Each page asks for this from inside its own signal: it goes once that has returned.
    retire(this, deviceInfo);
    retire(this, batteryInfo);
    retire(this, codeDialog);
    retire(this, fileImExport);
    // Focus returns to the screen, and the menu hidden by itemSelected is shown again.
    setFocus(Qt::OtherFocusReason);
    menu.showCurrentMenu();
}

void OperatorMode::audioVolumeChanged()
{
    context.io.playSound(1);
}

void OperatorMode::accesscodeChanged()
{
    // Only the fact of a change is logged, with an empty text, never the new code.
    context.io.logEntry(LogEntry_Event(LogEntry_Event::CHANGED_ACCESSCODE, std::string()));
}

void OperatorMode::presetChanged(const Setting& s, int oldValue)
{
    // The new value is read for the group being edited, the one the menu shows: CHILD's value
    // going from 5 to 8 logs "<name> CHILD 5 -> 8".
    const PatientPresets::PATIENT group = s.getEditPatient();
    const std::string text = s.getGid().lastElement().latin1().toStdString() + groupWord(group)
                             + std::to_string(oldValue) + " -> " + std::to_string(s.get(group));
    logPreset(text);
}

void OperatorMode::presetChanged(const BasicSetting& s, int oldValue)
{
    // Live values carry no group: a change from 3 to 5 logs "<name> 3 -> 5".
    logPreset(s.getGid().lastElement().latin1().toStdString() + " " + std::to_string(oldValue) + " -> "
              + std::to_string(s.get()));
}

void OperatorMode::loadClock()
{
    loadClock(QDateTime::currentDateTime());
}

void OperatorMode::loadClock(const QDateTime& now)
{
    // Each set below can fire changedTime; clockBusy makes it return, so the clock is never set
    // from a half-filled date.
    clockBusy = true;
    const QDate date = now.date();
    const QTime time = now.time();
    const int values[] = {date.year(), date.month(), date.day(), time.hour(), time.minute()};
    const Setting& year = setting(PATH::settings_year);
    // Outside the year's limits the nearest end of the range is shown: the first or the last minute.
    const bool early = values[0] < year.getMinValue();
    const bool late = values[0] > year.getMaxValue();
    // Were the year limited to 2000..2099, a clock reading 1970 would put all five settings at
    // their minimums and 2150 at their maximums; within the range each takes its part of `now`.
    for (int i = 0; i < 5; ++i) {
        Setting& s = setting(*clockSettings[i]);
        s.set(early ? s.getMinValue() : late ? s.getMaxValue() : values[i], PatientPresets::LIVE);
    }
    clockBusy = false;
}

void OperatorMode::changedTime()
{
    if (clockBusy)
        return;
    const int year = setting(PATH::settings_year).get();
    const int month = setting(PATH::settings_month).get();
    const int day = setting(PATH::settings_day).get();
    QDate date(year, month, day);
    // Shortens an impossible day by up to dayRetries days, e.g. 31 April to 30 after one retry.
    for (int retry = 1; retry <= dayRetries && !date.isValid(); ++retry)
        date = QDate(year, month, day - retry);
    // Seconds are always set to zero.
    const QTime time(setting(PATH::settings_hour).get(), setting(PATH::settings_minute).get(), 0);
    // The clock takes the local date and time as seconds since the epoch; loadClock then reads it
    // back, so a shortened day, such as 31 turned into 28, shows at once.
    context.io.setRtcTime(QDateTime(date, time).toSecsSinceEpoch());
    loadClock();
}

void OperatorMode::paintEvent(QPaintEvent* event)
{
    const QRect& titleBox = global::resource->titleRect;
    // Only the title is painted here; the rest is left to the auto-filled background and the child
    // widgets.
    if (!event->rect().intersects(titleBox))
        return;
    QPainter painter(this);
    PageTitle::draw(painter, titleBox, shownTitle(menu.getCurrentTitle()).qstring());
}

mkList<TLT::Test> OperatorMode::getTextLengthTests() const
{
    const QRect& titleBox = global::resource->titleRect;
    mkList<TLT::Test> tests;
    // One test per menu title, with the box, font size and flags paintEvent draws it with, an
    // empty title standing in as shownTitle shows it.
    for (const I18nString& title : menu.getMenuTitles()) {
        tests.append(TLT::Test(shownTitle(title), titleBox.size(), global::resource->titleFontSize,
                               QStringLiteral("operatormode menutitle"), PageTitle::flags()));
    }
    return tests;
}
