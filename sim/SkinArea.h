#pragma once

#include <QRect>
#include <QString>

// One clickable area of the front panel.
struct SkinArea
{
    QString name;
    int key = 0; // Qt key code; 0 sends no key
    int cursor = 0; // Qt::CursorShape
    QRect rect;
};
