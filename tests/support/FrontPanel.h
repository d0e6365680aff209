#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <initializer_list>

// The front panel's keys as the device gets them: a key press with the key code only, posted to the
// focus widget. Fixtures of widget tests derive from it.
struct FrontPanel
{
    // Deletes what was handed to deleteLater, as the event loop would after the handler returned.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Whether the focus widget took the key; false without a focus widget.
    static bool press(int key)
    {
        QWidget* const target = QApplication::focusWidget();
        return target && pressOn(target, key);
    }
    // Whether `target`, whether it has the focus or not, took the key.
    static bool pressOn(QWidget* target, int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString());
        QApplication::sendEvent(target, &event);
        flushDeletes();
        return event.isAccepted();
    }
    static void press(std::initializer_list<int> keys)
    {
        for (const int key : keys)
            press(key);
    }
};
