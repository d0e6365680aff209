/*
 * Runs the service-mode screen: on entry it notifies the I/O layer, sets the display brightness,
 * sends the controller the idle command and shows an access-code dialog over a hidden menu. An
 * accepted code logs an event and reaches the menu through closeDialogs, which retires whatever
 * dialog or page is open and shows the menu again. Menu items open their pages through openPage,
 * and each page's close signal leads back to closeDialogs. The guard in openPage keeps at most one
 * page per pointer open.
 */
#include "service/pages/ServiceMode.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"
#include "core/log/LogEntry_Event.h"
#include "core/settings/AccessCode.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "resources/Path.h"
#include "service/pages/BatteryInfoPage.h"
#include "service/pages/DeviceInfo.h"
#include "service/pages/FileImExport.h"
#include "service/pages/PageTitle.h"
#include "service/pages/SPageModuleTests.h"
#include "ui/kit/CodeDialog.h"
#include "ui/kit/Resource.h"
#include "ui/views/Retire.h"

#include <QKeyEvent>
#include <QPainter>

namespace {

const QPoint menuCornerDistance(7, 8);
constexpr int serialBase = 10;
constexpr int serviceBrightness = 80;
const char* const serialPrompt = "Enter device serial number:";

} // namespace

ServiceMode::ServiceMode(const ScreenContext& context, QWidget* parent)
    : MenuScreen(parent)
    , context(context)
    , zoom(this)
    , menu(PATH::menus_service, this, menuCornerDistance, &zoom, nullptr, I18nString())
{
    setGeometry(global::resource->screenRect);
    show();
    setFocus(Qt::OtherFocusReason);
    CRVX_CALL(Diagnostics::Error, connect(&menu, &MenuWidget::itemSelected, this, &ServiceMode::itemSelected));
    CRVX_CALL(Diagnostics::Error, connect(&menu, &MenuWidget::subMenuOpened, this, &ServiceMode::subMenuChanged));
    CRVX_CALL(Diagnostics::Error, connect(&menu, &MenuWidget::subMenuClosed, this, &ServiceMode::subMenuChanged));
    menu.setAllEncoders(true);
    menu.fitBelow(global::resource->titleRect.bottom() + 1); // clear of the title
    // The module tests item is the one highlighted when the menu first appears.
    menu.setActiveItem(PATH::menus_service_spsensor);
    menu.showCurrentMenu();
    setAutoFillBackground(true);

    CRVX_ASSERT(Diagnostics::Error, !codeDialog);
    // The live setting is the code: what the service line's setconfig gives it is what unlocks.
    codeDialog = new CodeDialog(this, 0, context.settings.getSetting(PATH::settings_pinSMode), AccessCode::base,
                                QString()); // owned: closeDialogs
    codeDialog->enableAbortButton(false);
    // A wrong code reopens the prompt, as codeDenied calls the dialog's own unlock(); the menu
    // stays hidden until codeAccepted.
    CRVX_CALL(Diagnostics::Error, connect(codeDialog, &CodeDialog::codeDenied, codeDialog,
                                          qOverload<>(&CodeDialog::unlock)));
    CRVX_CALL(Diagnostics::Error, connect(codeDialog, &CodeDialog::codeAccepted, this, &ServiceMode::codeAccepted));
    codeDialog->unlock(I18nString());
    // Covered by the dialog anyway; hidden, its cursor cannot move with keys the dialog leaves.
    menu.hideAll();

    // The root widget switched to English for this screen; a language change from the service line
    // must not take that back while it shows.
    CRVX_CALL(Diagnostics::Error, connect(&context.repository, &Basics::languageChanged, this, &ServiceMode::keepEnglish));

    IoManager& io = context.io;
    io.serviceModeEntered();
    io.setBrightness(serviceBrightness);
    io.sendXECommand(XE::ServiceIdle);
}

ServiceMode::~ServiceMode()
{
    // Pages and dialogs still open when the screen goes are retired with it.
    retirePages();
}

void ServiceMode::keepEnglish()
{
    context.repository.setActiveLanguage(SettingManager::getLanguageCode(PATH::settings_language_ENGB));
}

void ServiceMode::codeAccepted()
{
    // Each accepted code is logged as a SERVICEMENU event before the menu appears.
    context.io.logEntry(LogEntry_Event(LogEntry_Event::SERVICEMENU, std::string()));
    closeDialogs();
}

void ServiceMode::retirePages()
{
    // Pages close through their own signals: they go once control is back in the event loop.
    retire(this, codeDialog);
    retire(this, spSensors);
    retire(this, spBatInfo);
    retire(this, spDevInfo);
    retire(this, spFileExport);
}

void ServiceMode::closeDialogs()
{
    // Retires whichever dialog or pages are open, then takes the keys back and shows the menu.
    retirePages();
    setFocus(Qt::OtherFocusReason);
    menu.showCurrentMenu();
    update();
}

template <typename Page, typename... Args>
void ServiceMode::openPage(Page*& page, const BasicsPath& item, Args... args)
{
    // The page covers the menu; closeDialogs shows the menu again.
    menu.hideAll();
    CRVX_ASSERT(Diagnostics::Error, !page);
    if (page)
        return;
    // The page's constructor gets the context, this as parent, the extra arguments, then the
    // item's text as title; e.g. the battery item builds BatteryInfoPage(context, this, true,
    // title).
    page = new Page(context, this, args..., I18nString(item)); // owned: closeDialogs
    CRVX_CALL(Diagnostics::Error, connect(page, &Page::close, this, &ServiceMode::closeDialogs));
}

void ServiceMode::itemSelected(const BasicsPath& path)
{
    if (path == PATH::menus_service_spsensor) {
        openPage(spSensors, path);
    } else if (path == PATH::menus_service_spbatinfo) {
        openPage(spBatInfo, path, true);
    } else if (path == PATH::menus_service_spversion) {
        openPage(spDevInfo, path, true);
    } else if (path == PATH::menus_service_update) {
        // The update item opens no page here; the signal passes the item's text to whoever handles
        // the update.
        emit fwUpdate(I18nString(PATH::menus_service_update));
    } else if (path == PATH::menus_service_serialNumbers_menu_serialDevice) {
        openSerialNumberDialog();
    } else if (path == PATH::menus_service_spfileexport) {
        // The export page starts at once after opening; the null check covers a refused open.
        openPage(spFileExport, path, CopyMode::LogExport);
        if (spFileExport)
            spFileExport->start();
    }
}

void ServiceMode::openSerialNumberDialog()
{
    menu.hideAll();
    // The serial dialog reuses codeDialog, so closeDialogs retires it like the access dialog.
    CRVX_ASSERT(Diagnostics::Error, !codeDialog);
    Setting* const serial = context.settings.getSetting(PATH::settings_serialDevice);
    // The serial-number setting is edited in base 10; both abort and a changed code return to the
    // menu.
    codeDialog = new CodeDialog(this, 0, serial, serialBase, QString()); // owned: closeDialogs
    codeDialog->enableAbortButton(true);
    CRVX_CALL(Diagnostics::Error, connect(codeDialog, &CodeDialog::aborted, this, &ServiceMode::closeDialogs));
    CRVX_CALL(Diagnostics::Error, connect(codeDialog, &CodeDialog::codeChanged, this, &ServiceMode::closeDialogs));
    codeDialog->changeCode(I18nString(serialPrompt));
}

void ServiceMode::subMenuChanged(const BasicsPath& /*path*/)
{
    // Only the title area repaints, since paintEvent draws just the title of the current menu
    // level.
    update(global::resource->titleRect);
}

void ServiceMode::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    PageTitle::draw(painter, global::resource->titleRect, menu.getCurrentTitle().qstring());
}

void ServiceMode::keyPressEvent(QKeyEvent* event)
{
    // Every key is accepted here, so none passes on to the parent widget.
    event->accept();
}

mkList<TLT::Test> ServiceMode::getTextLengthTests() const
{
    mkList<TLT::Test> tests;
    // Each menu level's title is checked in the title rectangle and font, then the menu's own
    // items.
    for (const I18nString& title : menu.getMenuTitles()) {
        tests.append(TLT::Test(title, global::resource->titleRect.size(), global::resource->titleFontSize,
                               QStringLiteral("service menu title"), PageTitle::flags()));
    }
    tests.append(menu.getTextLengthTests());
    return tests;
}
