/*
 * Shows the panel picture and marks each key as it is pressed, by copying its rectangle from the
 * tested picture; the trigger accessory is followed through the ventilator status. Every new key
 * or trigger report passes through testEnd. testEnd ends the test when everything is tested or
 * disabled, and otherwise restarts the single-shot progress timer, whose timeout also leads to the
 * end. The end signal carries Right for complete and Middle for incomplete, and start() resets all
 * marks before a run.
 */
#include "ui/views/KeyTest.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"
#include "core/io/VentilatorStatus.h"
#include "core/texts/Basics.h"
#include "resources/Path.h"
#include "ui/kit/Resource.h"
#include "ui/views/LiveSettings.h"

#include <QKeyEvent>
#include <QPainter>

namespace {

// The panel keys in the pictures' coordinates, corners inclusive.
struct KeyPlace
{
    // This is compared with QKeyEvent::key(); Qt's key codes for letters and digits equal their
    // uppercase ASCII values.
    char key;
    // A QRect built from two points includes both corners, so 'O' is 35 pixels wide.
    int left, top, right, bottom;
};

constexpr KeyPlace keyPlaces[] = {
    {'O', 282, 1, 316, 35},    {'D', 282, 39, 316, 73},   {'A', 282, 77, 316, 111},  {'C', 282, 115, 316, 149},
    {'5', 17, 149, 38, 190},   {'6', 55, 149, 76, 190},   {'T', 39, 162, 54, 177},   {'3', 132, 149, 153, 190},
    {'4', 169, 149, 190, 190}, {'E', 153, 162, 168, 177}, {'1', 245, 149, 266, 190}, {'2', 282, 149, 303, 190},
    {'W', 266, 162, 281, 177},
};
// Key 0 is not a panel key; this place serves only as the trigger's rectangle.
constexpr KeyPlace triggerPlace{0, 227, 23, 276, 115};
constexpr int menuKey = 'D';

const QRect titleRect(QPoint(10, 5), QPoint(234, 25));
const QRect textRect(QPoint(10, 27), QPoint(226, 147));
constexpr int textFlags = Qt::AlignLeft | Qt::AlignTop;

QRect rectOf(const KeyPlace& place)
{
    return QRect(QPoint(place.left, place.top), QPoint(place.right, place.bottom));
}

const QuiloImage& picture(const char* name)
{
    const QuiloImage* const image = Resource::getQuiloImage(QLatin1String(name));
    image->check();
    return *image;
}

const QuiloImage& untestedPicture() { return picture(":ftest_keys_untested"); }

} // namespace

KeyTest::KeyTest(const ScreenContext& context, QWidget* parent)
    : DoubleBufferWidget(parent, QRect(QPoint(0, 0), untestedPicture().pixmap.size()))
    , context(context)
    , title(PATH::strings_ftest_keysTitle)
    , text(PATH::strings_ftest_keys)
    , timer(this)
{
    // Keys are kept by key code, so keyPressEvent finds a key with one lookup.
    for (const KeyPlace& place : keyPlaces)
        keys[place.key].rect = rectOf(place);
    trigger.rect = rectOf(triggerPlace);
    setFocusPolicy(Qt::StrongFocus);
    hide();
    timer.setSingleShot(true);
    timer.setInterval(progressTimeout);
    CRVX_CALL(Diagnostics::Error, connect(&context.io, &IoManager::event_quilotriggerChanged, this,
                                          &KeyTest::quiloTriggerChanged));
    CRVX_CALL(Diagnostics::Error, connect(&timer, &QTimer::timeout, this, qOverload<>(&KeyTest::testEnd)));
    CRVX_CALL(Diagnostics::Error, connect(&context.repository, &Basics::languageChanged, this,
                                          qOverload<>(&KeyTest::initDoubleBuffer)));
}

bool KeyTest::isKeyTested(int key) const
{
    const auto it = keys.find(key);
    return it != keys.end() && it->second.tested;
}

void KeyTest::start()
{
    running = true;
    lastWasMenuKey = false;
    initDoubleBuffer(true);
    for (auto& entry : keys) {
        entry.second.tested = false;
        entry.second.disabled = false;
    }
    trigger.tested = false;
    // The trigger takes part only when the trigger option is 1; otherwise it counts as done.
    trigger.disabled = liveSetting(context.settings, PATH::settings_optQXT).get() != 1;
    // The full untested picture was just laid down, so only the trigger may need its disabled look
    // drawn.
    drawKey(trigger);
    if (!trigger.disabled)
        setTriggerLed(1);
    timer.start();
    show();
}

void KeyTest::initDoubleBuffer(bool updateKeys)
{
    const QPixmap& untested = untestedPicture().pixmap;
    QPainter painter(&buffer);
    // The full redraw resets every key's look. The partial one repaints only the title and text
    // areas and keeps the key marks.
    if (updateKeys) {
        painter.drawPixmap(0, 0, untested);
    } else {
        painter.drawPixmap(titleRect, untested, titleRect);
        painter.drawPixmap(textRect, untested, textRect);
    }
    painter.setPen(Qt::black);
    painter.setFont(Resource::getFont(global::resource->pageFontSize));
    painter.drawText(titleRect, textFlags, title.qstring());
    painter.drawText(textRect, textFlags, text.qstring());
    painter.end();
    update();
}

void KeyTest::drawKey(const KeyRect& key)
{
    const char* const name = key.disabled ? ":ftest_keys_disabled"
        : key.tested                      ? ":ftest_keys_tested"
                                          : ":ftest_keys_untested";
    QPainter painter(&buffer);
    painter.drawPixmap(key.rect, picture(name).pixmap, key.rect);
}

void KeyTest::keyPressEvent(QKeyEvent* event)
{
    const auto it = keys.find(event->key());
    // Keys not on the panel are ignored, so the parent can handle them.
    if (it == keys.end()) {
        event->ignore();
        return;
    }
    event->accept();
    KeyRect& key = it->second;
    const bool isMenuKey = event->key() == menuKey;
    // Only the first press of a key counts as progress and restarts the timer.
    if (!key.tested) {
        key.tested = true;
        drawKey(key);
        update(key.rect);
        testEnd(false);
    } else if (lastWasMenuKey) {
        if (isMenuKey) {
            testEnd(true);
        } else {
            lastWasMenuKey = false;
            return;
        }
    }
    lastWasMenuKey = isMenuKey;
}

void KeyTest::quiloTriggerChanged(const VentilatorStatus& s)
{
    if (!running)
        return;
    // The I/O manager still holds the previous status.
    const int32_t before = context.io.status.quiloTriggerStatus;
    const int32_t now = s.quiloTriggerStatus;
    // Comparing with the previous status finds edges. Connecting resets the mark, so a new press
    // is needed, and only a press edge while connected marks the trigger tested.
    if (now & VentilatorStatus::triggerConnected) {
        if (!(before & VentilatorStatus::triggerConnected))
            trigger.tested = false;
        else if (!(before & VentilatorStatus::triggerPressed) && (now & VentilatorStatus::triggerPressed))
            trigger.tested = true;
        if (!trigger.disabled)
            setTriggerLed(trigger.tested ? 0 : 1);
    } else {
        // A disconnected trigger is untested and its LED is off.
        trigger.tested = false;
        setTriggerLed(0);
    }
    drawKey(trigger);
    update(trigger.rect);
    // Each status report counts as progress and restarts the progress timer unless the test is
    // complete.
    testEnd(false);
}

void KeyTest::testEnd(bool abort)
{
    // After the end, late key or timer calls do nothing, so end is emitted once per start().
    if (!running)
        return;
    bool complete = trigger.tested || trigger.disabled;
    for (const auto& entry : keys)
        complete = complete && (entry.second.tested || entry.second.disabled);
    if (complete || abort) {
        timer.stop();
        running = false;
        setTriggerLed(0);
        // Complete wins over abort: the signal gives Right even when the abort came with
        // everything tested.
        emit end(complete ? Dialog::Right : Dialog::Middle);
        return;
    }
    timer.start();
}

void KeyTest::setTriggerLed(int on)
{
    liveSetting(context.settings, PATH::settings_quiloTriggerLed).set(on);
}

mkList<TLT::Test> KeyTest::getTextLengthTests() const
{
    const int fontSize = global::resource->pageFontSize;
    mkList<TLT::Test> tests;
    // Both texts must fit their boxes at the page font.
    tests.append(TLT::Test(title, titleRect.size(), fontSize, QStringLiteral("keytest title"), textFlags));
    tests.append(TLT::Test(text, textRect.size(), fontSize, QStringLiteral("keytest text"), textFlags));
    return tests;
}
