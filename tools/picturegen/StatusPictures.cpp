/*
 * Paints the status-line and alarm-line pictures: the battery gauge, the line backgrounds, the
 * mode bar, the airmix and alarm indicators, the result marks and the CPR lung. Each painter reads
 * only the context's size and variant and draws with fixed pixel coordinates, so its shapes line
 * up only at its family's picture size. Shared shapes come from Kit and colours from Ink; the
 * painters share no state and may run in any order.
 */
#include "tools/picturegen/PictureKit.h"
#include "tools/picturegen/PicturePainters.h"

#include <QLinearGradient>
#include <QPainter>

namespace Painters {

namespace {

// Levels above five still fill only five segments, because the loop below stops here.
constexpr int batteryLevels = 5;

// Level 0 or below gives red, level 1 orange, and level 2 and up green.
QColor levelColour(int level)
{
    if (level <= 0)
        return Ink::red;
    if (level == 1)
        return Ink::orange;
    return Ink::green;
}

} // namespace

void battery(QPainter& p, const PictureContext& c)
{
    // batteryFail is -1, whose bits are all set, so the fail test must come first: masked, -1
    // would read as charging at level 15. Example: variant 0x13 gives charging at level 3.
    const bool fail = c.variant == batteryFail;
    const bool charging = !fail && (c.variant & chargingFlag);
    const int level = fail ? 0 : (c.variant & 0x0f);

    // Body 50 x 18 with the pole on the right, drawn in the status line's black.
    const QRectF body(1.5, 1.5, 50, 17);
    p.setPen(QPen(Ink::text, 2));
    p.setBrush(Ink::white);
    p.drawRoundedRect(body, 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(Ink::text);
    p.drawRoundedRect(QRectF(52.5, 6, 4.5, 8), 1.5, 1.5);

    // A failed battery shows only a red cross in the empty body, with no segments and no
    // lightning.
    if (fail) {
        p.setPen(QPen(Ink::red, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(18, 4), QPointF(35, 16));
        p.drawLine(QPointF(35, 4), QPointF(18, 16));
        return;
    }
    // Five segments; the empty battery shows one thin red segment as a warning.
    const QColor fill = levelColour(level);
    const double segW = 8.2;
    for (int i = 0; i < batteryLevels; ++i) {
        // Segments start at x 4, 13.5, 23, 32.5 and 42, so the last one ends at 50.2, inside the
        // body's outline.
        const QRectF seg(4 + i * (segW + 1.3), 4.5, segW, 11);
        if (i < level) {
            p.setBrush(fill);
            p.drawRect(seg);
        } else if (level == 0 && i == 0) {
            p.setBrush(Ink::red);
            p.drawRect(QRectF(seg.left(), seg.top(), 3, seg.height()));
        }
    }
    // The lightning is drawn last, so it lies over the segments.
    if (charging)
        Kit::lightning(p, QRectF(18, 0, 17, 20), Ink::yellow, Ink::text);
}

void statusLine(QPainter& p, const PictureContext& c)
{
    const QRectF r = c.rect();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0.0, QColor(246, 248, 251));
    g.setColorAt(1.0, QColor(212, 218, 226));
    p.fillRect(r, g);
    p.setPen(QPen(Ink::midGrey, 1));
    // The half-pixel offset puts the 1-pixel pen exactly on the last row instead of blurring it
    // across two rows.
    p.drawLine(QPointF(0, r.height() - 0.5), QPointF(r.width(), r.height() - 0.5));
    // A faint separator between the clock and the mode group.
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.drawLine(QPointF(164.5, 5), QPointF(164.5, 22));
}

void statusModus(QPainter& p, const PictureContext& c)
{
    // The bar's corner radius is 6, less than the 8 pixels added, so its right-hand rounded
    // corners fall wholly outside the picture.
    const QRectF r = c.rect().adjusted(0, 0, 8, -1);  // square right edge: runs off the display
    Kit::bar(p, r, 6, QColor(40, 100, 186), Ink::darkBlue, Qt::transparent);
    p.setPen(QPen(QColor(255, 255, 255, 70), 1));
    p.drawLine(QPointF(4, 1.5), QPointF(c.size.width(), 1.5));
}

void statusAirmix(QPainter& p, const PictureContext& c)
{
    // Only variant 1 counts as on; any other value paints the off state.
    const bool on = c.variant == 1;
    const QRectF box(3, 5, 26, 17);
    if (on) {
        // The bar is 2 pixels larger than the box on every side and forms the blue background
        // behind the white waves.
        Kit::bar(p, box.adjusted(-2, -2, 2, 2), 4, QColor(60, 140, 220), Ink::blue, Qt::transparent);
        Kit::airWaves(p, box.adjusted(3, 1, -3, -1), Ink::white, 2);
    } else {
        // Off shows the waves in grey, crossed out.
        Kit::airWaves(p, box.adjusted(3, 1, -3, -1), Ink::midGrey, 2);
        Kit::crossOut(p, box.adjusted(2, 0, -2, 0), Ink::darkGrey, 2);
    }
}

void statusAlarm(QPainter& p, const PictureContext& c)
{
    // Only variant 1 counts as on; any other value paints the muted bell.
    const bool on = c.variant == 1;
    const QPointF centre(9, 9);
    Kit::bell(p, centre, 15, on ? Ink::text : Ink::darkGrey);
    if (!on) {
        // A wider white stroke goes under the red one, so the slash keeps a white edge against the
        // bell.
        p.setPen(QPen(Ink::white, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(2.5, 15.5), QPointF(15.5, 2.5));
        p.setPen(QPen(Ink::red, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(2.5, 15.5), QPointF(15.5, 2.5));
    }
}

void alarmLine(QPainter& p, const PictureContext& c)
{
    struct Shade { QColor top; QColor bottom; };
    const Shade shades[] = {
        {QColor(236, 238, 241), QColor(214, 218, 224)},
        {QColor(140, 230, 246), QColor(64, 196, 222)},
        {QColor(255, 232, 96), QColor(240, 196, 20)},
        {QColor(232, 60, 56), QColor(182, 20, 24)},
    };
    // The variant indexes the table directly, so the table's order must match AlarmLineColour
    // (grey 0, cyan 1, yellow 2, red 3).
    const Shade& s = shades[c.variant];
    const QRectF r = c.rect();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0.0, s.top);
    g.setColorAt(1.0, s.bottom);
    p.fillRect(r, g);
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    p.drawLine(QPointF(0, r.height() - 0.5), QPointF(r.width(), r.height() - 0.5));
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.drawLine(QPointF(0, 0.5), QPointF(r.width(), 0.5));
}

void mark(QPainter& p, const PictureContext& c)
{
    // The 1-pixel inset keeps the antialiased edge of the circle inside the picture.
    const QRectF r = c.rect().adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    // A variant that is no Mark falls to the default and leaves the picture transparent.
    switch (c.variant) {
    case MarkSuccess:
        p.setBrush(Ink::green);
        p.drawEllipse(r);
        // The fixed coordinates here and below centre on (10, 10), so they line up with the circle
        // only on a 20 by 20 picture.
        Kit::checkMark(p, QRectF(5, 6, 10, 8), Ink::white, 2.4);
        break;
    case MarkFailed:
        p.setBrush(Ink::red);
        p.drawEllipse(r);
        p.setPen(QPen(Ink::white, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 6), QPointF(14, 14));
        p.drawLine(QPointF(14, 6), QPointF(6, 14));
        break;
    case MarkManual: {
        // "See the manual": an open book on blue.
        p.setBrush(Ink::blue);
        p.drawRoundedRect(r, 3, 3);
        p.setPen(QPen(Ink::white, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Ink::white);
        // The two white pages meet at the spine at x 10; the thin blue line then redraws the spine
        // between them.
        p.drawPolygon(QPolygonF({QPointF(10, 6), QPointF(4, 4.5), QPointF(4, 14.5), QPointF(10, 16)}));
        p.drawPolygon(QPolygonF({QPointF(10, 6), QPointF(16, 4.5), QPointF(16, 14.5), QPointF(10, 16)}));
        p.setPen(QPen(Ink::blue, 1));
        p.drawLine(QPointF(10, 6), QPointF(10, 16));
        break;
    }
    case MarkAttention: {
        p.setPen(QPen(Ink::text, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Ink::yellow);
        // The warning triangle spans from its apex at y 1.5 to its base at y 18.
        p.drawPolygon(QPolygonF({QPointF(10, 1.5), QPointF(18.8, 18), QPointF(1.2, 18)}));
        p.setPen(QPen(Ink::text, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 7.5), QPointF(10, 12.5));
        // With the round-cap pen of width 2.2, the point shows as the exclamation mark's dot.
        p.drawPoint(QPointF(10, 15.5));
        break;
    }
    case MarkMaintenance:
        p.setBrush(Ink::orange);
        p.drawEllipse(r);
        Kit::wrench(p, QPointF(10, 10), 13, Ink::white);
        break;
    default:
        break;
    }
}

void cprLung(QPainter& p, const PictureContext& c)
{
    // The lung box is inset by 2 pixels, except 1 at the bottom.
    Kit::lung(p, c.rect().adjusted(2, 2, -2, -1), Ink::blue);
}

} // namespace Painters
