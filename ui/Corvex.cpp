#include "ui/Corvex.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"
#include "core/log/LogEntry_Error.h"
#include "core/log/LogEntry_Power.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "core/texts/I18nString.h"
#include "resources/Path.h"
#include "ui/MenuScreen.h"
#include "ui/ModeScreens.h"
#include "ui/UpdateScreen.h"
#include "ui/kit/Resource.h"
#include "ui/views/VentilationMode.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>

#include <algorithm>

namespace {

// Controller error bits 9 to 15 never count as a change.
constexpr quint64 errorMask = ~(quint64(0x7f) << 9);
const QColor overlayColour(255, 0, 255);

// A key code as the log shows it: its name ("D", "Esc"), else its number.
QString keyName(int key)
{
    const QString name = QKeySequence(key).toString(QKeySequence::PortableText);
    return name.isEmpty() ? QStringLiteral("0x%1").arg(key, 0, 16) : name;
}

// The value clamped into the setting's limits, so that saving never trips a value error.
void setClamped(Setting* s, long long value)
{
    if (s)
        s->set(int(std::clamp<long long>(value, s->getMinValue(), s->getMaxValue())));
}

} // namespace

Corvex::Corvex(Basics& repository, SettingManager& settings, const ModeScreens& modeScreens, bool serviceStart,
               QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint)
    , basics(repository)
    , settingManager(settings)
    , screens(modeScreens)
    , context{repository, settings, *global::ioManager}
    , keyDetector(QCoreApplication::instance(), Qt::Key_A, Qt::Key_O, 0)
    , overlay(this)
{
    setFocusPolicy(Qt::StrongFocus);
    QPalette colours = palette();
    colours.setColor(QPalette::Active, QPalette::Window, Qt::white);
    colours.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
    setPalette(colours);
    setAutoFillBackground(true);

    const Resource& store = Resource::instance();
    QApplication::setFont(store.font);
    setGeometry(store.screenRect);
    show();
    CRVX_CALL(Diagnostics::Error, connect(&basics, &Basics::languageChanged, this, &Corvex::updateAllWidgets));
    raiseOverlays();
    chooseOverlayText();

    CRVX_CALL(Diagnostics::Error, connect(&keyDetector, &KeyCombinationDetector::triggered, this, &Corvex::screenshot));
    CRVX_CALL(Diagnostics::Error, connect(&context.io, &IoManager::event_errorChanged, this, &Corvex::errorChanged));
    CRVX_CALL(Diagnostics::Error, connect(&context.io, &IoManager::event_powerinfo, this, &Corvex::powerinfo));
    start(true, serviceStart);
}

Corvex::~Corvex()
{
    deleteModes();
}

void Corvex::chooseOverlayText()
{
    if (context.io.isSimulationMode())
        overlay.setText(QStringLiteral("Simulation Mode!"), overlayColour);
    else if (!context.io.versionInfo.overall.approved)
        overlay.setText(QStringLiteral("Not for patient use!"), overlayColour);
}

void Corvex::start(bool autostart, bool serviceMode)
{
    if (serviceMode) {
        enterSMode();
        return;
    }
    CRVX_ASSERT(Diagnostics::Error, current==0);
    auto* const screen = new VentilationMode(context, this, autostart, VentilationMode::configuredMasterCode()); // owned: current
    setModeScreen(screen, Screen::Ventilation);
    // Queued: the screen is deleted by enterOMode, which must not run inside the screen's own signal.
    CRVX_CALL(Diagnostics::Error, connect(screen, &VentilationMode::enterOMode, this, &Corvex::enterOMode, Qt::QueuedConnection));
    raiseOverlays();
}

void Corvex::clearModes()
{
    // Whichever way ventilation ends (switch-off, service menu, software update, power event), the
    // patient ventilated is kept whole before its screen goes: the next switch-on offers its group
    // together with its own values as the previous patient.
    storeLastPatient();
    deleteModes();
}

void Corvex::deleteModes()
{
    for (QWidget** mode : {&current, &retired}) {
        delete *mode;
        *mode = nullptr;
    }
    currentKind = Screen::None;
}

void Corvex::setModeScreen(QWidget* screen, Screen kind)
{
    current = screen;
    currentKind = kind;
}

void Corvex::enterOMode()
{
    clearModes();
    MenuScreen* const screen = screens.operatorMenu(context, this); // owned: current
    setModeScreen(screen, Screen::OperatorMenu);
    // Queued: both come from inside the menu's own key handling, and fwUpdate deletes the screen.
    CRVX_CALL(Diagnostics::Error, connect(screen, &MenuScreen::close, this, &Corvex::enterVMode, Qt::QueuedConnection));
    CRVX_CALL(Diagnostics::Error, connect(screen, &MenuScreen::fwUpdate, this, qOverload<const I18nString&>(&Corvex::fwUpdate),
                                          Qt::QueuedConnection));
    raiseOverlays();
}

void Corvex::enterVMode()
{
    if (currentKind == Screen::Ventilation)
        return;
    // The screen left stays until the next clearModes; the operator screen out of sight under the new
    // screen.
    if (currentKind == Screen::OperatorMenu)
        current->hide();
    retired = current;
    setModeScreen(nullptr, Screen::None);
    start(false, false);
}

void Corvex::enterSMode()
{
    clearModes();
    const QString english = SettingManager::getLanguageCode(PATH::settings_language_ENGB);
    CRVX_UNEXPECTED(!basics.setActiveLanguage(english));
    MenuScreen* const screen = screens.serviceMenu(context, this); // owned: current
    setModeScreen(screen, Screen::ServiceMenu);
    // Queued: the update deletes the service screen, which must not happen inside its own signal.
    CRVX_CALL(Diagnostics::Error, connect(screen, &MenuScreen::fwUpdate, this,
                                          qOverload<const I18nString&>(&Corvex::fwUpdate), Qt::QueuedConnection));
    raiseOverlays();
}

UpdateScreen* Corvex::fwUpdate(const I18nString& title, const QString& firmwareFile)
{
    clearModes();
    prepareShutdown();
    context.io.logEntry(LogEntry_Power(LogEntry_Power::OFF_SOFTWARE_UPDATE_MENU));
    UpdateScreen* const screen = screens.updateScreen(context, this, title); // owned: current
    setModeScreen(screen, Screen::Update);
    // The skin takes the restart queued: it deletes this widget, and with it the screen whose key
    // handler asked for the restart.
    CRVX_CALL(Diagnostics::Error, connect(screen, &UpdateScreen::rebooted, this, &Corvex::rebooted));
    screen->start(firmwareFile);
    raiseOverlays();
    return screen;
}

void Corvex::fwUpdate(const I18nString& title)
{
    fwUpdate(title, QString());
}

QObject* Corvex::updateFirmware(const I18nString& title, const QString& firmwareFile, QObject* receiver,
                                const std::function<void(bool ok)>& done)
{
    UpdateScreen* const screen = fwUpdate(title, firmwareFile);
    CRVX_CALL(Diagnostics::Error, connect(screen, &UpdateScreen::fwUpdateDone, receiver, done, Qt::SingleShotConnection));
    return screen;
}

QWidget* Corvex::showTestScreen()
{
    const Resource& store = Resource::instance();
    const QuiloImage& picture = store.screenTestImage;
    picture.check();
    auto* const label = new QLabel(this); // owned here; whoever asked deletes it to end the test screen
    label->setGeometry(store.screenRect);
    label->setPixmap(picture.pixmap);
    label->show();
    testScreen = label;
    raiseOverlays();
    return label;
}

void Corvex::raiseOverlays()
{
    overlay.raise();
    // The test picture hides every screen until it is switched off, whatever mode the keys or the
    // service line switch to meanwhile.
    if (testScreen)
        testScreen->raise();
}

void Corvex::prepareShutdown()
{
    IoManager* const io = &context.io;
    if (io->isSimulationMode())
        return;
    storeLastPatient();
    Setting* const uptime = settingManager.getSetting(PATH::settings_uptime);
    const int stored = uptime->get();
    const int sinceOn = int(std::max<long long>(0, (long long)io->getOperatingTime() - stored));
    setClamped(uptime, (long long)stored + sinceOn - uptimeCounted);
    uptimeCounted = sinceOn;

    Setting* const lifetime = settingManager.getSetting(PATH::settings_filterLifetime);
    const int load = io->getFilterLoad();
    const long long left = (long long)lifetime->get() - (load - filterLoadCounted);
    setClamped(lifetime, left > 0 ? left : 0);
    filterLoadCounted = load;

    settingManager.saveBinary();
    if (io->hasSimulationFlag())
        CRVX_UNEXPECTED(!settingManager.saveXML(QString(), false));
}

void Corvex::storeLastPatient()
{
    if (currentKind == Screen::Ventilation)
        static_cast<VentilationMode*>(current)->storeLastPatient();
}

void Corvex::powerinfo(const PowerInfo& info)
{
    IoManager* const io = &context.io;
    if (!(info.flags & PowerInfo::ShutdownRequest)) {
        CRVX_LOG(Diagnostics::Warning, "ignoring non-shutdown rebooted=%d", (info.flags & PowerInfo::Rebooted) ? 1 : 0);
        return;
    }
    LogEntry_Power::POWER kind = LogEntry_Power::OFF;
    if (info.flags & PowerInfo::DevelopmentShutdown)
        kind = LogEntry_Power::OFF_DEVELOP;
    else if (info.flags & PowerInfo::PowerFailure)
        kind = LogEntry_Power::OFF_POWERFAIL;
    else if (info.flags & PowerInfo::Failure)
        kind = LogEntry_Power::OFF_FAILURE;
    io->logEntry(LogEntry_Power(kind));
    prepareShutdown();
    clearModes();
    io->powerOff();
}

void Corvex::errorChanged(const VentilatorStatus& status)
{
    IoManager* const io = &context.io;
    const quint64 before = io->status.errors & errorMask;
    const quint64 now = status.errors & errorMask;
    if (before == now)
        return;
    const quint64 raised = now & ~before;
    if (!raised) {
        io->logEntry(LogEntry_Error(0, now));
        return;
    }
    for (int bit = 0; bit < 64; ++bit) {
        if (raised & (quint64(1) << bit))
            io->logEntry(LogEntry_Error(bit + 1, now));
    }
}

void Corvex::screenshot()
{
    context.io.takeScreenShot(this);
}

void Corvex::updateAllWidgets()
{
    for (QWidget* widget : QApplication::allWidgets())
        widget->update();
}

void Corvex::keyPressEvent(QKeyEvent* event)
{
    const QWidget* const focus = QApplication::focusWidget();
    const QWidget* const active = QApplication::activeWindow();
    CRVX_LOG(Diagnostics::Warning, "got unhandled keyevent '%s':", qPrintable(keyName(event->key())));
    CRVX_LOG(Diagnostics::Warning, "\t -> Widget class '%s' has the focus.", focus ? focus->metaObject()->className() : "null");
    CRVX_LOG(Diagnostics::Warning, "\t -> Widget class '%s' is the active window.",
             active ? active->metaObject()->className() : "null");
    event->ignore();
}
