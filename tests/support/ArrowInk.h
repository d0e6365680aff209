#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

// What a list draws in the strip over or under its rows: a scroll arrow's ink, counted as the
// pixels that stand out from the strip's background.
struct ArrowInk
{
    int pixels = 0;
    int height = 0; // pixel rows with ink

    // An arrow seen at a glance: solid and several pixel rows high.
    bool isPlain() const { return pixels >= 40 && height >= 5; }
    QString describe() const { return QStringLiteral("%1 pixels in %2 rows").arg(pixels).arg(height); }
};

inline ArrowInk arrowInk(const QImage& shown, const QRect& strip, const QColor& background)
{
    ArrowInk ink;
    const QRect area = strip.intersected(shown.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int inRow = 0;
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            const int d = qMax(qAbs(c.red() - background.red()),
                               qMax(qAbs(c.green() - background.green()), qAbs(c.blue() - background.blue())));
            inRow += d > 60 ? 1 : 0;
        }
        ink.pixels += inRow;
        ink.height += inRow > 0 ? 1 : 0;
    }
    return ink;
}
