/*
 * Paints the menu's row backgrounds and the icons shown as setting values, one function per
 * picture kind, each given a PictureContext whose variant selects the look and whose size scales
 * the drawing. menuItem picks a plate, a magnified editing frame or a scroll arrow; the value
 * painters derive their geometry from the picture height and use a larger font and thicker strokes
 * when isBig finds the picture wider than 110 pixels. Hearts, people, air waves, strike-outs, bars
 * and text come from Kit; the helpers here add the menu's own shapes on top of them.
 */
#include "tools/picturegen/PictureKit.h"
#include "tools/picturegen/PicturePainters.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace Painters {

namespace {

// An item row: light plate with a darker rim, like a membrane key on the screen.
void plate(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom, const QColor& rim)
{
    // The highlight line sits 1.5 pixels below the top and 5 pixels in from each side.
    Kit::bar(p, r.adjusted(0.5, 0.5, -0.5, -0.5), 5, top, bottom, rim);
    p.setPen(QPen(QColor(255, 255, 255, 150), 1));
    p.drawLine(QPointF(r.left() + 5, r.top() + 1.5), QPointF(r.right() - 5, r.top() + 1.5));
}

// The magnified editing frame: a thin coloured rim around a white field, which leaves the texts of
// the zoomed fields their 2-pixel margin.
void zoomFrame(QPainter& p, const QRectF& r, const QColor& rim, const QColor& inner)
{
    // A drop shadow 2 pixels right and down, then the body 2 pixels smaller at the right and
    // bottom so the shadow shows there; the white field 1 pixel inside the body leaves a 1-pixel
    // coloured rim.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRoundedRect(r.adjusted(2, 2, 0, 0), 7, 7);
    const QRectF body = r.adjusted(0, 0, -2, -2);
    p.setBrush(rim);
    p.drawRoundedRect(body, 7, 7);
    QLinearGradient g(body.topLeft(), body.bottomLeft());
    g.setColorAt(0.0, Ink::white);
    g.setColorAt(1.0, inner);
    p.setBrush(g);
    p.drawRoundedRect(body.adjusted(1, 1, -1, -1), 6, 6);
}

// A scroll arrow: a solid head, pointing up or down, in the strip a scrolling menu keeps above and
// below its rows, drawn pixel by pixel so that its edges stay crisp at this size. It keeps its
// picture's pixel row next to the rows free, and the down arrow one more: the cursor frame of the last
// row reaches one pixel below it.
void scrollArrow(QPainter& p, const QRectF& r, bool up)
{
    constexpr int height = 5;
    constexpr int slope = 2; // pixels wider on each side per row
    const int centre = int(r.width()) / 2;
    // Up: the widest row lands on height - 2, leaving the last pixel row free. Down: the widest
    // row is row 2, leaving rows 0 and 1 free. With height 12 the up arrow fills rows 6 to 10 and
    // the down arrow rows 2 to 6.
    const int tip = up ? int(r.height()) - 2 - (height - 1) : 2 + (height - 1);
    for (int row = 0; row < height; ++row) {
        // Row widths are 2, 6, 10, 14 and 18 pixels, centred on half the width rounded down.
        const int half = 1 + slope * row;
        p.fillRect(QRect(centre - half, up ? tip + row : tip - row, 2 * half, 1), Ink::darkBlue);
    }
}

// The emblem of a patient group: a white person on red, taller for older groups.
void patientBadge(QPainter& p, const QRectF& box, int group, bool emergency)
{
    // group indexes the three sizes; the scale assumes a 22-pixel-high box, so a 22-pixel box with
    // group 2 draws at 0.95, and the figure stands 1.5 pixels (at that height) above the box's
    // bottom.
    const double scales[] = {0.55, 0.75, 0.95};
    const double scale = scales[group] * box.height() / 22.0;
    if (emergency) {
        p.setPen(Qt::NoPen);
        p.setBrush(Ink::red);
        p.drawRoundedRect(box, 4, 4);
        Kit::person(p, QPointF(box.center().x(), box.bottom() - 1.5 * box.height() / 22.0), scale, Ink::white);
    } else {
        // Without emergency there is no red plate and the figure is blue.
        Kit::person(p, QPointF(box.center().x(), box.bottom() - 1.5 * box.height() / 22.0), scale, Ink::blue);
    }
}

QFont valueFont(const PictureContext& c, bool big)
{
    return c.font(big ? 22 : 16, true);
}

bool isBig(const PictureContext& c)
{
    // Wider than 110 pixels selects the 22-pixel value font and thicker strokes.
    return c.size.width() > 110;
}

// A trapezoid narrowing to 30 to 70 percent of the width at the top, a pendulum from just above
// the bottom centre to the upper right, and a filled weight; save and restore keep the caller's
// pen and brush.
void metronome(QPainter& p, const QRectF& b, const QColor& color)
{
    p.save();
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const double w = b.width();
    const double h = b.height();
    p.drawPolygon(QPolygonF({QPointF(b.left() + 0.3 * w, b.top()), QPointF(b.left() + 0.7 * w, b.top()),
                             QPointF(b.right(), b.bottom()), QPointF(b.left(), b.bottom())}));
    p.drawLine(QPointF(b.center().x(), b.bottom() - 0.2 * h), QPointF(b.right() - 0.05 * w, b.top() + 0.05 * h));
    p.setBrush(color);
    p.drawEllipse(QPointF(b.center().x() + 0.22 * w, b.top() + 0.45 * h), 0.09 * w, 0.09 * w);
    p.restore();
}

// Two arcs of radius 0.35 and 0.7 times size, each 80° wide and centred on three o'clock, so the
// waves open to the right of origin.
void soundWaves(QPainter& p, const QPointF& origin, double size, const QColor& color)
{
    p.save();
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 2; ++i) {
        const double r = size * 0.35 * i;
        p.drawArc(QRectF(origin.x() - r, origin.y() - r, 2 * r, 2 * r), -40 * 16, 80 * 16);
    }
    p.restore();
}

// Two triangles meeting at the centre form the valve body; the stem rises from the centre to 2
// pixels above the box and ends in an 8-pixel crossbar.
void valve(QPainter& p, const QRectF& b, const QColor& fill, const QColor& line)
{
    p.save();
    p.setPen(QPen(line, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    const QPointF c = b.center();
    p.drawPolygon(QPolygonF({b.topLeft(), c, b.bottomLeft()}));
    p.drawPolygon(QPolygonF({b.topRight(), c, b.bottomRight()}));
    p.drawLine(c, QPointF(c.x(), b.top() - 2));
    p.drawLine(QPointF(c.x() - 4, b.top() - 2), QPointF(c.x() + 4, b.top() - 2));
    p.restore();
}

} // namespace

void menuItem(QPainter& p, const PictureContext& c)
{
    const QRectF r = c.rect();
    // Any variant not listed draws nothing.
    switch (c.variant) {
    case ItemButton:
        plate(p, r, QColor(250, 251, 253), QColor(218, 224, 232), Ink::midGrey);
        break;
    case ItemLimit:
        plate(p, r, QColor(255, 244, 214), QColor(250, 210, 140), Ink::orange);
        break;
    case ItemZoom:
        zoomFrame(p, r, Ink::blue, Ink::lightBlue);
        break;
    case ItemZoomWarn:
        zoomFrame(p, r, Ink::orange, QColor(255, 240, 190));
        break;
    case ItemScrollUp:
        scrollArrow(p, r, true);
        break;
    case ItemScrollDown:
        scrollArrow(p, r, false);
        break;
    default:
        break;
    }
}

void patientItem(QPainter& p, const PictureContext& c)
{
    const QRectF r = c.rect();
    plate(p, r, QColor(250, 251, 253), QColor(218, 224, 232), Ink::midGrey);
    // The badge box is fixed at 26 by 22 pixels whatever the picture size, always in the emergency
    // style, with the variant as the group index.
    patientBadge(p, QRectF(5, 3, 26, 22), c.variant, true);
}

void modeDisplay(QPainter& p, const PictureContext& c)
{
    const QRectF r = c.rect();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0.0, QColor(44, 108, 196));
    g.setColorAt(1.0, Ink::darkBlue);
    p.fillRect(r, g);
    // Half-pixel offsets put each 1-pixel line on a single pixel row: a light line at the top edge
    // and a dark one at the bottom.
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.drawLine(QPointF(0, 0.5), QPointF(r.width(), 0.5));
    p.setPen(QPen(QColor(0, 0, 0, 120), 1));
    p.drawLine(QPointF(0, r.height() - 0.5), QPointF(r.width(), r.height() - 0.5));
}

void patientValue(QPainter& p, const PictureContext& c)
{
    // The variant packs the emergency flag with the group in its low four bits.
    const bool emergency = c.variant & PatientEmergency;
    const int group = c.variant & 0x0f;
    // 3 pixels of margin above and below, width kept at the 26:22 ratio patientItem uses: a
    // 28-pixel-high picture gives a 26 by 22 badge, centred across.
    const double h = c.size.height() - 6;
    const double w = h * 26.0 / 22.0;
    patientBadge(p, QRectF((c.size.width() - w) / 2.0, 3, w, h), group, emergency);
}

void cprValue(QPainter& p, const PictureContext& c)
{
    const bool big = isBig(c);
    const double h = c.size.height();
    const double icon = h * 0.7;
    // The heart's centre sits 0.55 h + 4 from the left and the text starts at 0.95 h + 4, to the
    // right of the heart.
    const QRectF textBox(h * 0.95 + 4, 0, c.size.width() - h - 8, h);
    const QPointF heartAt(h * 0.55 + 4, h / 2.0);
    switch (c.variant) {
    case Cpr100:
    case Cpr152:
    case Cpr302: {
        // Indexed by the variant value itself.
        const char* labels[] = {"100", "15:2", "30:2"};
        Kit::heart(p, heartAt, icon, Ink::red);
        Kit::text(p, textBox, QString::fromLatin1(labels[c.variant]), valueFont(c, big), Ink::text);
        break;
    }
    case CprTick:
    case CprNoTick: {
        // The metronome box starts 0.75 icon left of centre and is 0.8 icon wide, leaving room to
        // its right for the sound waves or the strike-out, which reaches 0.6 icon further right.
        const QRectF m(c.size.width() / 2.0 - icon * 0.75, h * 0.15, icon * 0.8, icon);
        metronome(p, m, Ink::text);
        if (c.variant == CprTick) {
            soundWaves(p, QPointF(m.right() + 2, m.center().y()), icon, Ink::blue);
        } else {
            Kit::crossOut(p, m.adjusted(-4, -1, icon * 0.6, 1), Ink::red, 2.4);
        }
        break;
    }
    case CprPause: {
        Kit::heart(p, heartAt, icon, Ink::red);
        p.setPen(Qt::NoPen);
        p.setBrush(Ink::text);
        // Two pause bars 0.14 h wide with a gap of 1.2 bar widths, centred on the text box and
        // spanning 0.22 h to 0.78 h.
        const double bw = h * 0.14;
        const double x = textBox.center().x();
        p.drawRect(QRectF(x - bw * 1.6, h * 0.22, bw, h * 0.56));
        p.drawRect(QRectF(x + bw * 0.6, h * 0.22, bw, h * 0.56));
        break;
    }
    default:
        break;
    }
}

void airmixValue(QPainter& p, const PictureContext& c)
{
    const double h = c.size.height();
    const QRectF box(c.size.width() / 2.0 - h * 0.7, h * 0.18, h * 1.4, h * 0.64);
    // Variant 1 shows blue waves; every other variant shows grey waves crossed out in red.
    if (c.variant == 1) {
        Kit::airWaves(p, box, Ink::blue, isBig(c) ? 3 : 2.2);
    } else {
        Kit::airWaves(p, box, Ink::midGrey, isBig(c) ? 3 : 2.2);
        Kit::crossOut(p, box.adjusted(2, -2, -2, 2), Ink::red, isBig(c) ? 3 : 2.4);
    }
}

void valveValue(QPainter& p, const PictureContext& c)
{
    const double h = c.size.height();
    // A box 1.1 h wide, centred across, 0.55 h high from 0.3 h down; ValveOn fills it green,
    // ValveOff white with a red cross, and any other variant grey.
    const QRectF b(c.size.width() / 2.0 - h * 0.55, h * 0.3, h * 1.1, h * 0.55);
    switch (c.variant) {
    case ValveOn:
        valve(p, b, Ink::green, Ink::text);
        break;
    case ValveOff:
        valve(p, b, Ink::white, Ink::text);
        Kit::crossOut(p, b.adjusted(-3, -4, 3, 3), Ink::red, 3);
        break;
    default:
        valve(p, b, Ink::grey, Ink::text);
        break;
    }
}

} // namespace Painters
