/*
 * Tracks which of the two or three keys are down from the watched object's press and release
 * events. Once all of them are down, it starts a zero-delay single-shot timer, and that timer's
 * timeout becomes `triggered`.
 */
#include "ui/KeyCombinationDetector.h"

#include "core/diagnostics/Diagnostics.h"

#include <QKeyEvent>

KeyCombinationDetector::KeyCombinationDetector(QObject* watched, int key1, int key2, int key3)
    : key1(key1)
    , key2(key2)
    , key3(key3)
    , triggerTimer(this)
{
    triggerTimer.setSingleShot(true);
    CRVX_CALL(Diagnostics::Error, connect(&triggerTimer, &QTimer::timeout, this, &KeyCombinationDetector::triggered));
    if (watched)
        watched->installEventFilter(this);
}

void KeyCombinationDetector::clear()
{
    pressed1 = pressed2 = pressed3 = false;
}

bool KeyCombinationDetector::eventFilter(QObject* watched, QEvent* event)
{
    // Any release forgets every key, so only keys held together count. Pressing key1, releasing it
    // and then pressing key2 does not trigger.
    if (event->type() == QEvent::KeyRelease) {
        clear();
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == key1)
            pressed1 = true;
        else if (key == key2)
            pressed2 = true;
        else if (key3 != 0 && key == key3)
            pressed3 = true;
        else
            clear();
        if (pressed1 && pressed2 && (key3 == 0 || pressed3)) {
            // After clearing, another trigger needs every key reported as pressed again.
            clear();
            triggerTimer.start(0);
        }
    }
    return QObject::eventFilter(watched, event);
}
