#pragma once

#include <QObject>

// Hides a widget the caller owns, cuts it off from its receivers, clears the owner's pointer and
// deletes it once control is back in the event loop: views, menus and dialogs are often retired from
// inside one of their own signals.
template <typename Widget>
void retire(Widget*& widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->disconnect();
    widget->deleteLater();
    widget = nullptr;
}
