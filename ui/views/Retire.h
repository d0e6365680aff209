#pragma once

#include <QObject>

// Hides a widget `owner` owns, cuts its signals to the owner, clears the owner's pointer and
// deletes it once control is back in the event loop: views, menus and dialogs are often retired from
// inside one of their own signals.
template <typename Widget>
void retire(const QObject* owner, Widget*& widget)
{
    if (!widget)
        return;
    widget->hide();
    QObject::disconnect(widget, nullptr, owner, nullptr);
    widget->deleteLater();
    widget = nullptr;
}
