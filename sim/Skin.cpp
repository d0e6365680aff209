/*
 * Draws the simulated device's front panel from a skin XML file and two pictures, turns mouse
 * clicks on its areas into key events for the device's widgets, and switches the simulated device
 * on and off. The constructor reads the skin (image names, display and LED rectangles, clickable
 * areas) and then sizes the widget to the unpressed picture; the pressed picture is decoded only
 * when a held area is first painted. A press records the area in pressedArea and posts a key
 * press, and releaseKey posts the matching release and clears it. The power area is timed by
 * powerTimer: a 2000 ms hold switches the device off, and 1000 ms more quits the program. While
 * the device is on, the widget owns an I/O manager, the device software and the root display
 * widget, which setPower builds and tears down in reverse order.
 */
#include "sim/Skin.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "device/DeviceSoftware.h"
#include "resources/Path.h"
#include "sim/SimIoManager.h"
#include "ui/Corvex.h"
#include "ui/kit/QuiloImage.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cstdio>

namespace {

// Maps a skin file's cursor attribute to a Qt cursor shape; the constructor copies the table into
// cursorNames.
struct CursorName
{
    const char* name;
    Qt::CursorShape shape;
};

constexpr CursorName cursorTable[] = {
    {"Arrow", Qt::ArrowCursor},       {"UpArrow", Qt::UpArrowCursor},
    {"Cross", Qt::CrossCursor},       {"DownDArrow", Qt::SizeBDiagCursor},
    {"UpDArrow", Qt::SizeFDiagCursor}, {"PointingHand", Qt::PointingHandCursor},
};

const char* const downFailure = "Could not load skin down image %s.";

// Indexed by an LED state clamped to 0..2: grey, green, red.
const QColor ledColours[] = {QColor(120, 120, 120), Qt::green, Qt::red};

// Compared against the int check state that the checkbox slots receive.
constexpr int checkedState = Qt::Checked;

// The path of the language setting's option `code` ("ENGB").
QString languageOption(const QString& code)
{
    return PATH::settings_language.qstring() + QLatin1Char('/') + code;
}

int intAttribute(const QDomElement& element, const char* name)
{
    return element.attribute(QLatin1String(name)).toInt(); // missing or no number: 0
}

// qFatal does not return; the argument fills a %s in the format and is ignored by formats that
// have none.
[[noreturn]] void fatalMessage(const char* format, const QString& argument = QString())
{
    qFatal(format, qPrintable(argument));
}

} // namespace

Skin::Skin(QWidget* parent, const QString& skinFile, bool trMode)
    : QWidget(parent)
    , menu(this, trMode)
{
    // Filled before loadSkin, because readArea resolves each area's cursor attribute through this
    // map.
    for (const CursorName& entry : cursorTable)
        cursorNames.insert(QLatin1String(entry.name), entry.shape);
    // Both start as the resource prefix, and readSkinImages appends the file names the skin gives,
    // so the pictures load from the resource bundle.
    upImage = downImage = QStringLiteral(":");
    loadSkin(skinFile);
    loadPicture(upPicture, upImage, "Could not load skin image %s.");
    // The pressed keys are decoded when the first key is pressed; a missing picture still stops here.
    if (!QuiloImage::isPicture(downImage))
        fatalMessage(downFailure, downImage);
    // The widget takes the unpressed picture's size, which enableQuilotrigger can later narrow.
    setFixedSize(upPicture.size());
    // Needed for mouseMoveEvent to see moves with no button held, which change the cursor over
    // areas.
    setMouseTracking(true);
    powerTimer = new QTimer(this);
    connect(powerTimer, &QTimer::timeout, this, &Skin::powerButtonTimer);
    // Starts switched on: this builds the I/O manager, the device software and the display.
    setPower(true);
}

Skin::~Skin()
{
    // pressedArea, hoverArea, powerArea and triggerArea all point into this vector.
    areas.clear();
    // Torn down as at switch-off: the root widget before the device software, and that before the
    // I/O manager, the reverse of the build order.
    if (root) {
        root->prepareShutdown();
        delete root;
        root = nullptr;
    }
    device.reset();
    ioManager.reset();
}

void Skin::loadPicture(QPixmap& picture, const QString& path, const char* failure)
{
    if (!QuiloImage::load(picture, path))
        fatalMessage(failure, path);
}

const QPixmap& Skin::pressedPicture()
{
    // A failed decode is fatal here too, at the first paint of a pressed area.
    if (downPicture.isNull())
        loadPicture(downPicture, downImage, downFailure);
    return downPicture;
}

// Fatal when the file cannot be opened; a parse error or a root element other than corvexskin
// returns false with a debug message and reads nothing. Child elements other than skinimages and
// area are ignored.
bool Skin::loadSkin(const QString& file)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        fatalMessage("Failed to open skin file");
    QDomDocument document;
    QString error;
    int errorLine = 0;
    if (!document.setContent(&input, &error, &errorLine)) {
        qDebug("Error reading skin file at line %d: %s.", errorLine, qPrintable(error));
        return false;
    }
    const QDomElement top = document.documentElement();
    if (top.tagName() != QLatin1String("corvexskin")) {
        qDebug("Expected 'corvexskin' element");
        return false;
    }
    for (QDomElement child = top.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("skinimages"))
            readSkinImages(child);
        else if (child.tagName() == QLatin1String("area"))
            readArea(child);
    }
    return true;
}

void Skin::readSkinImages(const QDomElement& element)
{
    upImage += element.attribute(QStringLiteral("up"));
    downImage += element.attribute(QStringLiteral("down"));
    viewRect = QRect(intAttribute(element, "viewX"), intAttribute(element, "viewY"),
                     intAttribute(element, "viewW"), intAttribute(element, "viewH"));
    // The LEDs are squares, so one width attribute gives both sides. Missing attributes read as 0.
    const int powerSide = intAttribute(element, "powerLedW");
    powerLedRect = QRect(intAttribute(element, "powerLedX"), intAttribute(element, "powerLedY"), powerSide,
                         powerSide);
    const int battSide = intAttribute(element, "battLedW");
    battLedRect = QRect(intAttribute(element, "battLedX"), intAttribute(element, "battLedY"), battSide,
                        battSide);
}

// Builds one area from an area element; the vector owns it, and powerArea and triggerArea only
// borrow it.
void Skin::readArea(const QDomElement& element)
{
    auto area = std::make_unique<SkinArea>();
    area->name = element.attribute(QStringLiteral("name"));
    const QKeySequence sequence(element.attribute(QStringLiteral("key")));
    // Only a sequence of exactly one key is accepted, e.g. "F1"; "Ctrl+A, B" holds two and leaves
    // the key at 0, which sends nothing. key() drops any modifiers.
    if (sequence.count() == 1)
        area->key = sequence[0].key();
    else
        std::fprintf(stderr, "Invalid key code for area '%s'\n", qPrintable(area->name));
    const QString cursor = element.attribute(QStringLiteral("cursor"));
    // A missing attribute gives the pointing hand, and an unknown name gives the arrow.
    area->cursor = cursor.isEmpty() ? Qt::PointingHandCursor : cursorNames.value(cursor, Qt::ArrowCursor);
    // With several rect children, the last one sets the area's rect.
    for (QDomElement r = element.firstChildElement(QStringLiteral("rect")); !r.isNull();
         r = r.nextSiblingElement(QStringLiteral("rect"))) {
        area->rect = QRect(intAttribute(r, "x"), intAttribute(r, "y"), intAttribute(r, "w"), intAttribute(r, "h"));
    }
    // Only the exact value "1" marks the button; a later marked area replaces an earlier one.
    if (element.attribute(QStringLiteral("powerbutton")) == QLatin1String("1"))
        powerArea = area.get();
    if (element.attribute(QStringLiteral("quilotriggerbutton")) == QLatin1String("1"))
        triggerArea = area.get();
    areas.push_back(std::move(area));
}

QList<const SkinArea*> Skin::skinAreas() const
{
    QList<const SkinArea*> list;
    for (const auto& area : areas)
        list.append(area.get());
    return list;
}

// Where areas overlap, the first one in file order that holds the point wins.
const SkinArea* Skin::areaAt(const QPoint& pos) const
{
    for (const auto& area : areas) {
        // Edges included: QRect::contains counts the right and bottom edge pixels in.
        if (area->rect.contains(pos))
            return area.get();
    }
    return nullptr;
}

QWidget* Skin::focusedWidget() const
{
    // Not the application's focus widget: while the window is not active (without a window manager
    // nothing activates it before the first click, nor after a dialog has closed) there is none, and
    // while another window is active it is that window's. The window keeps the one it gives the
    // focus to.
    QWidget* const focus = window()->focusWidget();
    // Only a focus widget that is the root or lies inside it counts; with no root (device off)
    // none does.
    return root && (focus == root || root->isAncestorOf(focus)) ? focus : nullptr;
}

// Falls back to the root widget, with a line on stdout, when the focus lies outside the device.
QObject* Skin::keyReceiver() const
{
    if (QWidget* const focus = focusedWidget())
        return focus;
    std::printf("No widget has the focus!\n");
    std::fflush(stdout);
    return root;
}

void Skin::postKey(QEvent::Type type, QObject* receiver)
{
    // A null receiver (no focused widget and no root) posts nothing. The event carries no
    // modifiers or text and is not a repeat; posting queues it behind any input already waiting.
    if (!receiver)
        return;
    QCoreApplication::postEvent(receiver, new QKeyEvent(type, currentKey, Qt::NoModifier, QString(), false, 1));
}

void Skin::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // The menu takes the mouse: a key held now would never see its release.
        releaseKey();
        menu.popup(event->globalPosition().toPoint());
        return;
    }
    // Cleared first, so a press outside every area leaves nothing for releaseKey to release.
    pressedArea = nullptr;
    const SkinArea* const area = areaAt(event->position().toPoint());
    if (!area)
        return;
    pressedArea = area;
    currentKey = area->key;
    // Repaints just this rect, which paintEvent recognises and draws from the pressed picture.
    repaint(area->rect);
    // A key code of 0 or a device that is off sends no key; the power button still acts below.
    if (currentKey != 0 && isOn()) {
        // A click on the panel is the device's key: the window takes the keyboard focus the display
        // works with, which no window manager may have given it.
        if (!isActiveWindow())
            activateWindow();
        postKey(QEvent::KeyPress, keyReceiver());
    }
    // Pressed while off, the button switches the device on at once; pressed while on, it starts
    // the hold timer, e.g. a press at event time 5000 ms fires the timer at about 7000 ms.
    if (area == powerArea) {
        // A new press forgets any earlier hold, so only this hold can lead to quitting.
        switchedOffByHold = false;
        if (!isOn()) {
            setPower(true);
        } else {
            powerPressTime = event->timestamp();
            powerTimer->start(powerOffHoldMs);
        }
    }
    // The trigger state reaches the simulation on both press and release.
    if (area == triggerArea) {
        quiloTriggerPressed = true;
        passTriggerInputs();
    }
}

void Skin::mouseReleaseEvent(QMouseEvent* event)
{
    // Judged before releaseKey clears pressedArea, which the test reads.
    const bool quits = quitsOnRelease(*event);
    releaseKey();
    if (quits)
        quit();
}

// Example: a press at 5000 ms and a release at 8200 ms give 3200 >= 2000 + 1000, so the release
// quits; a release at 7500 ms does not. The first time check keeps the unsigned subtraction from
// wrapping when the release time is earlier.
bool Skin::quitsOnRelease(const QMouseEvent& release) const
{
    return pressedArea && pressedArea == powerArea && switchedOffByHold && !isOn()
           && release.timestamp() >= powerPressTime
           && release.timestamp() - powerPressTime >= quint64(powerOffHoldMs + quitHoldMs);
}

void Skin::releaseKey()
{
    if (!pressedArea)
        return;
    if (pressedArea == triggerArea) {
        quiloTriggerPressed = false;
        passTriggerInputs();
    }
    if (currentKey != 0 && isOn()) {
        if (!focusedWidget()) {
            std::printf("No widget has the focus!\n");
            std::fflush(stdout);
        }
        // The release goes to the root widget, not to keyReceiver's choice; a missing focus is
        // only reported.
        postKey(QEvent::KeyRelease, root);
    }
    // update, not repaint: the unpressed look is drawn on the next paint.
    update(pressedArea->rect);
    pressedArea = nullptr;
    // Stopping the timer makes a short press of the power button do nothing while the device is
    // on.
    if (powerTimer->isActive())
        powerTimer->stop();
}

void Skin::mouseMoveEvent(QMouseEvent* event)
{
    // Moves with a button held leave the cursor unchanged.
    if (event->buttons() != Qt::NoButton)
        return;
    const SkinArea* const area = areaAt(event->position().toPoint());
    if (area) {
        // The cursor is set only when the pointer enters another area, not on every move inside
        // one.
        if (area != hoverArea) {
            hoverArea = area;
            setCursor(Qt::CursorShape(area->cursor));
        }
    } else if (hoverArea) {
        hoverArea = nullptr;
        setCursor(Qt::ArrowCursor);
    }
}

void Skin::drawLed(QPainter& painter, const QRect& led, int state) const
{
    // States below 0 or above 2 are clamped: 1 draws green, 2 red, and 0 or below grey.
    const QColor colour = ledColours[qBound(0, state, 2)];
    painter.setPen(colour);
    painter.setBrush(colour);
    painter.drawEllipse(led);
}

void Skin::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Works on the region's bounding rect, so several dirty spots are drawn as one rectangle.
    const QRect r = event->region().boundingRect();
    // Exactly the held area's rect, as mousePressEvent repaints it: only the pressed picture is
    // needed there.
    if (pressedArea && pressedArea->rect == r) {
        painter.drawPixmap(r, pressedPicture(), r);
        return;
    }
    painter.drawPixmap(r, upPicture, r);
    // Any other paint that touches the held area draws the whole area pressed over the unpressed
    // picture.
    if (pressedArea && pressedArea->rect.intersects(r))
        painter.drawPixmap(pressedArea->rect, pressedPicture(), pressedArea->rect);
    // While the device is off the display is covered in black; while it is on, the root widget
    // covers it.
    if (!isOn() && r.intersects(viewRect))
        painter.fillRect(viewRect, Qt::black);
    if (r.intersects(powerLedRect))
        drawLed(painter, powerLedRect, powerLedState);
    if (r.intersects(battLedRect))
        drawLed(painter, battLedRect, battLedState);
}

// On the first timeout, with the device on, it switches the device off and rearms for the
// remaining quit time. On the second timeout, with the device off, it quits if the button is still
// held.
void Skin::powerButtonTimer()
{
    if (isOn()) {
        setPower(false);
        switchedOffByHold = true;
        powerTimer->start(quitHoldMs);
        return;
    }
    // An event loop held up (a slow switch-off, a busy machine) may hand over this timeout before a
    // release that came first: what input waits is taken in first, and a release among it judges by
    // its own time (quitsOnRelease). Only a button still held since the switch-off quits here.
    QCoreApplication::processEvents();
    if (pressedArea && pressedArea == powerArea && switchedOffByHold && !isOn())
        quit();
}

void Skin::quit()
{
    // Logs the full hold, 3000 ms with the constants, then ends the event loop with code 0.
    CRVX_LOG(Diagnostics::Info, "quitting: the power button was held %d ms", powerOffHoldMs + quitHoldMs);
    QCoreApplication::exit(0);
}

void Skin::passTriggerInputs()
{
    // Without an I/O manager (device off) the state is only kept, and it is passed on when
    // setPower builds a new manager.
    if (ioManager)
        ioManager->simulation().setTriggerInputs(quiloTriggerEnabled, quiloTriggerPressed);
}

void Skin::setPower(bool on)
{
    // A call with the current state does nothing.
    if (on == isOn())
        return;
    if (on) {
        ioManager = std::make_unique<SimIoManager>();
        // Called right after the I/O manager is made and before the device exists, so the
        // simulation starts with the current trigger state.
        passTriggerInputs();
        device = std::make_unique<DeviceSoftware>();
        // deleted at switch-off
        root = new Corvex(device->repository(), device->settings(), device->modeScreens(), serviceStart, this);
        ioManager->setRootWidget(root);
        // The display widget sits in the view rectangle read from the skin.
        root->setGeometry(viewRect);
        // The display is no touch screen: a click on it (the context menu's, say) reaches the panel
        // and never moves the keyboard focus among the device's screens.
        root->setAttribute(Qt::WA_TransparentForMouseEvents);
        root->show();
        // Runs once the root exists, and acts only on a first start.
        chooseFirstStartLanguage();
        // Queued: the update screen that asks for the reboot must not be deleted under its own handler.
        connect(root, &Corvex::rebooted, this, &Skin::reboot, Qt::QueuedConnection);
        // Menu translations go to the current device's repository; Qt drops the connection when
        // that repository is destroyed.
        connect(&menu, &PopupMenu::newTranslation, &device->repository(), &Basics::replaceTranslation);
        return;
    }
    // prepareShutdown comes before the delete, then the device and the I/O manager go, so each
    // part outlives what was built after it.
    root->prepareShutdown();
    delete root;
    root = nullptr;
    device.reset();
    ioManager.reset();
    // Immediately repaints the now uncovered display rectangle black.
    repaint(viewRect);
}

// Runs queued after the root's rebooted signal. The root and the rest are deleted here, so the
// following setPower(false) finds the device already off and returns at once; the next press of
// the power button builds a fresh device.
void Skin::reboot()
{
    delete root;
    root = nullptr;
    device.reset();
    ioManager.reset();
    setPower(false);
}

// Does nothing without a setting manager, outside the first start or without a language setting;
// otherwise it picks the option for the system locale from the setting's domain.
void Skin::chooseFirstStartLanguage()
{
    SettingManager* const manager = global::settingManager;
    if (!manager || !manager->isFirstStart())
        return;
    Setting* const language = manager->getSetting(PATH::settings_language);
    if (!language)
        return;
    QStringList paths;
    for (const auto& value : language->getDomain().valueMap())
        paths.append(value.second.path.qstring());
    language->setByPath(BasicsPath(languageForLocale(QLocale::system().name(), paths)));
}

QString Skin::languageForLocale(const QString& localeName, const QStringList& optionPaths)
{
    // E.g. "de_AT" becomes "DEAT"; with no ".../DEAT" option, "DE" is the language, and the first
    // option whose last path section starts with it is taken, say ".../DEDE".
    const QString text = localeName.toUpper().remove(QLatin1Char('_'));
    if (optionPaths.contains(languageOption(text)))
        return languageOption(text);
    QString choice = PATH::settings_language_ENGB.qstring();
    const QString language = text.left(2);
    if (language.size() < 2 || !language.at(0).isLetter() || !language.at(1).isLetter())
        return choice;
    for (const QString& path : optionPaths) {
        if (path.section(QLatin1Char('/'), -1).startsWith(language))
            return path;
    }
    return choice;
}

void Skin::enableServiceMode(int checkState)
{
    // Takes effect at the next switch-on, when serviceStart is passed to the root widget.
    serviceStart = checkState == checkedState;
}

void Skin::enableQuilotrigger(int checkState)
{
    quiloTriggerEnabled = checkState == checkedState;
    passTriggerInputs();
    // When disabled, the widget drops the panel's rightmost triggerStripWidth pixels, e.g. 800
    // wide becomes 730; the parent then resizes to fit.
    setFixedSize(upPicture.width() - (quiloTriggerEnabled ? 0 : triggerStripWidth), upPicture.height());
    if (parentWidget())
        parentWidget()->adjustSize();
}
