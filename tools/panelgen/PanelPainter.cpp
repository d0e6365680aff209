/*
 * Renders the simulator's front panel as one image, painting layers back to front so each later
 * step covers the earlier ones: housing and foil, the trigger accessory, print, display bezel,
 * LEDs, keys, encoders and the power button. Every position comes from the PanelLayout constants,
 * so the painted controls sit on the same rectangles as the clickable areas. One pressed flag
 * reaches every control painter, so a call yields either an all-up or an all-pushed picture. The
 * shared key helper returns the face rectangle on which symbols are then centred, and all text
 * goes through paintLabel with the font family given at construction.
 */
#include "tools/panelgen/PanelPainter.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace {

using namespace PanelLayout;

// Converts the arrow angle to radians in turnArrowHead and spaces the knurl marks round each
// encoder knob.
constexpr double pi = 3.14159265358979323846;

// The house colours, defined once.
constexpr QColor housingLight(72, 80, 92);
constexpr QColor housingDark(36, 41, 49);
constexpr QColor foilLight(222, 226, 231);
constexpr QColor foilDark(190, 196, 204);
// Plain key face colour; the alarm-mute symbol also strokes it under its strike line to cut a gap
// through the bell.
constexpr QColor keyFace(247, 248, 250);
constexpr QColor keyFacePressed(204, 208, 214);
constexpr QColor symbolBlue(22, 72, 140);
constexpr QColor alarmRed(196, 32, 36);
constexpr QColor printGrey(70, 76, 86);

// Layout rectangles hold integers; converting lets callers grow or shrink them by fractional
// amounts such as 0.5 or 2.5 pixels.
QRectF toRectF(const PanelRect& r)
{
    return QRectF(r.x, r.y, r.w, r.h);
}

// For the first encoder the button {66, 336, 16, 16} gives a centre of (74, 344).
QPointF centreOf(const PanelLayout::Encoder& enc)
{
    // The knob spans both halves; its centre is the button's centre.
    return QPointF(enc.button.x + enc.button.w / 2.0, enc.button.y + enc.button.h / 2.0);
}

// Half the distance from the down half's left edge to the up half's right edge, plus one pixel, so
// the knob covers both halves. First encoder: (82 + 16 - 50) / 2 + 1 = 25; third: (311 + 16 - 278)
// / 2 + 1 = 25.5.
double knobRadius(const PanelLayout::Encoder& enc)
{
    return (enc.up.x + enc.up.w - enc.down.x) / 2.0 + 1.0;
}

// Builds a soft drop shadow from stacked translucent rounded rectangles, each grown by i on every
// side and shifted 2 pixels down. The alpha is alpha / i in integer division, so 3 layers at alpha
// 90 get 30, 45 and 90; where they overlap the shadow darkens toward the shape. Saving the painter
// keeps the caller's pen and brush.
void softShadow(QPainter& p, const QRectF& r, double radius, int layers, int alpha)
{
    p.save();
    p.setPen(Qt::NoPen);
    // Widest and faintest layer first, so the narrower, stronger ones are painted over it.
    for (int i = layers; i > 0; --i) {
        p.setBrush(QColor(0, 0, 0, alpha / i));
        p.drawRoundedRect(r.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
    }
    p.restore();
}

// Look of one push key: gradient up and pressed, rim, corner radius, shadow strength.
struct KeyStyle
{
    QColor top;
    QColor bottom;
    QColor pressedTop;
    QColor pressedBottom;
    QColor rim;
    // Corner radius of the face; it also sets the shadow's corners and how far the pressed key's
    // inner-shadow line keeps clear of the corners.
    double radius;
    // Only used while the key is up; a pressed key casts no shadow.
    int shadowAlpha;
};

// darker(112) divides the colour's value by 1.12; the pressed gradient runs from the darker colour
// at the top to the lighter one below, the reverse of the raised key's shading.
const KeyStyle membraneKey{keyFace, keyFace.darker(112), keyFacePressed.darker(108), keyFacePressed,
                           QColor(110, 116, 124), 8, 80};
const KeyStyle powerKey{QColor(84, 160, 90), QColor(44, 112, 52), QColor(40, 84, 44), QColor(28, 62, 32),
                        QColor(20, 50, 24), 12, 90};
const KeyStyle triggerKey{QColor(250, 176, 52), QColor(214, 130, 20), QColor(150, 96, 18), QColor(116, 70, 10),
                          QColor(90, 54, 6), 10, 120};

// Paints a key raised above its rectangle's bottom edge, or pushed in and shifted down;
// returns the face, on which the symbol goes.
QRectF paintKeyFace(QPainter& p, const QRectF& r, const KeyStyle& style, bool pressed)
{
    // Raised, the face loses 3 pixels at the bottom; pressed, it narrows by 2 on each side and its
    // top drops 3 pixels. A panel key at (390, 82, 53, 40) gets the face (390, 82, 53, 37) up and
    // (392, 85, 49, 36) pressed, so its symbol moves down and inward.
    const QRectF face = pressed ? r.adjusted(2, 3, -2, -1) : r.adjusted(0, 0, 0, -3);
    if (!pressed)
        softShadow(p, face, style.radius, 3, style.shadowAlpha);
    QLinearGradient grad(face.topLeft(), face.bottomLeft());
    grad.setColorAt(0.0, pressed ? style.pressedTop : style.top);
    grad.setColorAt(1.0, pressed ? style.pressedBottom : style.bottom);
    p.setPen(QPen(style.rim, 1.2));
    p.setBrush(grad);
    p.drawRoundedRect(face, style.radius, style.radius);
    if (pressed) {
        // Inner shadow along the top edge of a pushed-in key.
        p.setPen(QPen(QColor(0, 0, 0, 70), 2));
        p.setBrush(Qt::NoBrush);
        // Inset by three quarters of the radius at both ends so the line stays inside the rounded
        // corners, 1.5 pixels below the top edge.
        p.drawLine(face.topLeft() + QPointF(style.radius * 0.75, 1.5), face.topRight() + QPointF(-style.radius * 0.75, 1.5));
    }
    return face;
}

// The recess in the foil a key sits in.
void keyWell(QPainter& p, const QRectF& r, double margin, double radius)
{
    // Grows the key's rectangle by margin on every side; drawn before the face, so only that
    // margin ring stays visible as the recess.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 156, 164));
    p.drawRoundedRect(r.adjusted(-margin, -margin, margin, margin), radius, radius);
}

// Head of a turn mark at `degrees` (counted like QPainter's arcs) on a circle round `c`.
void turnArrowHead(QPainter& p, const QPointF& c, double radius, double degrees, bool anticlockwise)
{
    // Angles run anticlockwise from three o'clock as in QPainter's arcs, so the sine is subtracted
    // from y because screen y grows downward.
    const double a = degrees * pi / 180.0;
    const QPointF tip(c.x() + radius * std::cos(a), c.y() - radius * std::sin(a));
    // dir is the circle's tangent at the tip: (-sin a, -cos a) points the way the angle grows,
    // anticlockwise on screen, and its negation points clockwise.
    const QPointF dir = anticlockwise ? QPointF(-std::sin(a), -std::cos(a)) : QPointF(std::sin(a), std::cos(a));
    const QPointF normal(-dir.y(), dir.x());
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(printGrey);
    // The tip lies 4 pixels ahead along the tangent and the base 1.5 pixels behind it, 6 pixels
    // wide across the tangent.
    p.drawPolygon(QPolygonF({tip + dir * 4, tip - dir * 1.5 + normal * 3, tip - dir * 1.5 - normal * 3}));
    p.restore();
}

} // namespace

// The family is used for every label paintLabel draws.
PanelPainter::PanelPainter(const QString& fontFamily)
    : family(fontFamily)
{
}

// The order of calls is the stacking order: the accessory comes after the housing so its shadow
// lands on the background beside the device, and the controls come last so nothing covers them.
QImage PanelPainter::paint(bool pressed) const
{
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    // Starts transparent, but paintHousing first covers the whole image with an opaque colour, so
    // no transparent pixel remains when the alpha is dropped at the end.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintHousing(p);
    paintTriggerAccessory(p, pressed);
    paintBrand(p);
    paintDisplayBezel(p);
    paintLeds(p);
    for (const PanelKey& key : keys)
        paintKey(p, key, pressed);
    for (const Encoder& enc : encoders)
        paintEncoder(p, enc, pressed);
    paintPowerButton(p, pressed);
    // Ends painting so all drawing is finished before the image is read and converted.
    p.end();
    // RGB32 drops the alpha channel, giving the opaque panel picture.
    return img.convertToFormat(QImage::Format_RGB32);
}

// Builds a fresh font per call at the given pixel size and centres the text in box. The font and
// the colour as pen stay set on the painter afterwards, so later drawing inherits them unless the
// caller resets or restores the state.
void PanelPainter::paintLabel(QPainter& p, const QRectF& box, const QString& text, int pixelSize,
                              const QColor& color, bool bold) const
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, text);
}

void PanelPainter::paintHousing(QPainter& p) const
{
    // Background behind the device (the window's corners).
    p.fillRect(QRect(0, 0, width, height), QColor(28, 30, 34));

    // Housing shell with a top-lit gradient.
    const QRectF shell(2, 2, deviceRight - 4, height - 4);
    // The shell spans x 2 to 455 and y 2 to 398, stopping short of deviceRight; light at the top,
    // dark at the bottom.
    QLinearGradient shellGrad(shell.topLeft(), shell.bottomLeft());
    shellGrad.setColorAt(0.0, housingLight);
    shellGrad.setColorAt(1.0, housingDark);
    p.setPen(QPen(QColor(20, 22, 26), 2));
    p.setBrush(shellGrad);
    p.drawRoundedRect(shell, 22, 22);

    // Highlight along the upper edge of the shell.
    p.setPen(QPen(QColor(255, 255, 255, 50), 1.5));
    p.setBrush(Qt::NoBrush);
    // The highlight follows the shell 2 pixels inside, with corner radii 2 smaller so the curves
    // stay parallel.
    p.drawRoundedRect(shell.adjusted(2, 2, -2, -2), 20, 20);

    // The front foil, slightly recessed into the shell.
    const QRectF foil(10, 8, deviceRight - 20, height - 16);
    // Shadow before the foil so only its fringe shows round the foil's edge; the foil spans x 10
    // to 447 and y 8 to 392.
    softShadow(p, foil, 16, 4, 90);
    // Diagonal gradient, light at the top left, dark at the bottom right.
    QLinearGradient foilGrad(foil.topLeft(), foil.bottomRight());
    foilGrad.setColorAt(0.0, foilLight);
    foilGrad.setColorAt(1.0, foilDark);
    p.setPen(QPen(QColor(120, 126, 134), 1));
    p.setBrush(foilGrad);
    p.drawRoundedRect(foil, 16, 16);

    // A printed accent band under the keys' column and a separating line to the encoders.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    // The band spans x 366 to 450 and y 70 to 290, behind the keys, which run from x 390 to 446
    // and y 82 to 278.
    p.drawRoundedRect(QRectF(366, 70, 84, 220), 10, 10);
    p.setPen(QPen(QColor(150, 156, 164), 1));
    // y 306 lies between the display bezel's bottom at 296 and the encoders' top at 321.
    p.drawLine(QPointF(24, 306), QPointF(356, 306));
}

void PanelPainter::paintBrand(QPainter& p) const
{
    // The brand name sits on the left; the red rule at y 27 runs to its right, and the small
    // caption's box (y 12 to 25) ends just above the rule.
    paintLabel(p, QRectF(28, 12, 120, 28), QStringLiteral("Corvex"), 22, symbolBlue, true);
    p.setPen(QPen(alarmRed, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(150, 27), QPointF(340, 27));
    paintLabel(p, QRectF(200, 12, 150, 13), QStringLiteral("EMERGENCY VENTILATOR"), 9, printGrey, true);
}

void PanelPainter::paintDisplayBezel(QPainter& p) const
{
    const QRectF win = toRectF(display);
    // The bezel frames the display by 9 pixels on each side: (19, 38, 338, 258).
    const QRectF bezel = win.adjusted(-9, -9, 9, 9);
    softShadow(p, bezel, 10, 3, 120);
    QLinearGradient bezelGrad(bezel.topLeft(), bezel.bottomLeft());
    bezelGrad.setColorAt(0.0, QColor(30, 32, 36));
    // Dark at the top, lighter at the bottom.
    bezelGrad.setColorAt(1.0, QColor(58, 62, 68));
    p.setPen(QPen(QColor(14, 15, 17), 1));
    p.setBrush(bezelGrad);
    p.drawRoundedRect(bezel, 10, 10);

    // Inner lip of the window: dark above, catching light below (the glass sits deeper).
    p.setPen(QPen(QColor(0, 0, 0, 160), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(win.adjusted(-3, -3, 3, 3), 3, 3);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.drawLine(win.bottomLeft() + QPointF(-2, 3), win.bottomRight() + QPointF(2, 3));

    // The display itself is covered by the device screen; black while it is off.
    p.fillRect(QRect(display.x, display.y, display.w, display.h), Qt::black);
}

// Both LEDs are painted unlit: a dark ring 2.5 pixels wider than the LED, then a grey lens whose
// radial gradient centre sits 1.5 pixels up and left as a highlight.
void PanelPainter::paintLeds(QPainter& p) const
{
    const PanelRect leds[] = {powerLed, batteryLed};
    for (const PanelRect& led : leds) {
        const QRectF r = toRectF(led);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 44, 50));
        p.drawEllipse(r.adjusted(-2.5, -2.5, 2.5, 2.5));
        QRadialGradient lens(r.center() - QPointF(1.5, 1.5), r.width() * 0.7);
        lens.setColorAt(0.0, QColor(170, 172, 176));
        lens.setColorAt(1.0, QColor(90, 92, 96));
        p.setBrush(lens);
        p.drawEllipse(r);
    }

    // Power symbol next to the power LED.
    const QPointF pc(400, powerLed.y + 5.0);
    // This pen also outlines the battery symbol below. The power symbol centres on x 400 and on
    // the power LED's middle, y 22.
    p.setPen(QPen(printGrey, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt angles count sixteenths of a degree: starting at 115° and sweeping 310° ends at 65°,
    // leaving a 50° gap centred on twelve o'clock, through which the stem from 6 to 1 pixels above
    // the centre passes.
    p.drawArc(QRectF(pc.x() - 5, pc.y() - 5, 10, 10), 115 * 16, 310 * 16);
    p.drawLine(pc + QPointF(0, -6), pc + QPointF(0, -1));

    // Battery symbol next to the battery LED.
    const QRectF bat(394, batteryLed.y + 1.0, 14, 8);
    // The battery body covers y 35 to 43 beside the LED at y 34 to 44, outlined with the pen left
    // from the power symbol.
    p.drawRoundedRect(bat, 1.5, 1.5);
    // Terminal nub on the right end, 3 pixels tall and centred vertically.
    p.fillRect(QRectF(bat.right() + 1, bat.top() + 2.5, 2, 3), printGrey);
    // Charge fill 2 pixels inside the top, bottom and left but 6 inside the right, so the body
    // shows only part full.
    p.fillRect(bat.adjusted(2, 2, -6, -2), printGrey);
}

void PanelPainter::paintKey(QPainter& p, const PanelKey& key, bool pressed) const
{
    const QRectF r = toRectF(key.rect);
    keyWell(p, r, 2, 9);
    // Well, then face, then the symbol on the face paintKeyFace returns, so a pressed key's symbol
    // follows its face down.
    paintKeySymbol(p, key.symbol, paintKeyFace(p, r, membraneKey, pressed));
}

// Each symbol is placed relative to the face centre and mostly above it, since the caption strip
// takes the face's bottom 13 to 2 pixels. For the raised face (390, 82, 53, 37) the centre is at y
// 100.5 and the caption spans y 106 to 117. save and restore undo the pens, brushes and font set
// here and by paintLabel.
void PanelPainter::paintKeySymbol(QPainter& p, KeySymbol symbol, const QRectF& face) const
{
    const QPointF c = face.center();
    const QRectF caption(face.left(), face.bottom() - 13, face.width(), 11);
    p.save();
    switch (symbol) {
    case KeySymbol::AlarmMute: {
        // A bell, struck through.
        QPainterPath bell;
        bell.moveTo(c.x() - 9, c.y() + 3);
        bell.cubicTo(c.x() - 7, c.y() + 1, c.x() - 8, c.y() - 12, c.x(), c.y() - 12);
        bell.cubicTo(c.x() + 8, c.y() - 12, c.x() + 7, c.y() + 1, c.x() + 9, c.y() + 3);
        bell.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(alarmRed);
        p.drawPath(bell);
        p.drawEllipse(QPointF(c.x(), c.y() + 5), 2.5, 2.5);
        // A wide stroke in the face colour first cuts a gap through the bell, then the thin blue
        // line is drawn along the same path.
        p.setPen(QPen(keyFace, 4.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(-10, 6), c + QPointF(10, -14));
        p.setPen(QPen(symbolBlue, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(-10, 6), c + QPointF(10, -14));
        paintLabel(p, caption, QStringLiteral("2 min"), 9, printGrey, true);
        break;
    }
    case KeySymbol::Menu: {
        p.setPen(QPen(symbolBlue, 2.4, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            // Three bars at c.y - 11, c.y - 5.5 and c.y.
            const double y = c.y() - 11 + i * 5.5;
            p.drawLine(QPointF(c.x() - 9, y), QPointF(c.x() + 9, y));
        }
        paintLabel(p, caption, QStringLiteral("MENU"), 9, printGrey, true);
        break;
    }
    case KeySymbol::Airmix: {
        // Two air streams curling into each other.
        p.setPen(QPen(symbolBlue, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 2; ++i) {
            // Two streams 7 pixels apart, each an S curve ending 4 pixels right of the centre;
            // arcTo then adds the curl, starting at the bottom of a 7-pixel circle and sweeping
            // 230° anticlockwise, joined to the curve's end by a straight segment.
            const double y = c.y() - 11 + i * 7;
            QPainterPath wave;
            wave.moveTo(c.x() - 12, y);
            wave.cubicTo(c.x() - 6, y - 5, c.x() - 2, y + 5, c.x() + 4, y);
            wave.arcTo(QRectF(c.x() + 2, y - 6, 7, 7), -90, 230);
            p.drawPath(wave);
        }
        paintLabel(p, caption, QStringLiteral("AIR MIX"), 9, printGrey, true);
        break;
    }
    case KeySymbol::Cpr: {
        // A heart with the compression mark.
        QPainterPath heart;
        // s scales the heart: its point hangs at c.y + 3 and its lobes rise to about c.y - 17,
        // leaving the caption strip free.
        const double s = 9;
        heart.moveTo(c.x(), c.y() + 3);
        heart.cubicTo(c.x() - s * 1.6, c.y() - s * 0.6, c.x() - s * 0.6, c.y() - s * 1.9, c.x(), c.y() - s * 0.9);
        heart.cubicTo(c.x() + s * 0.6, c.y() - s * 1.9, c.x() + s * 1.6, c.y() - s * 0.6, c.x(), c.y() + 3);
        p.setPen(Qt::NoPen);
        p.setBrush(alarmRed);
        p.drawPath(heart);
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // A white pulse trace across the heart: flat, up to a peak at c.y - 10, down to c.y - 2,
        // then flat again.
        p.drawPolyline(QPolygonF({c + QPointF(-7, -6), c + QPointF(-3, -6), c + QPointF(-1, -10),
                                  c + QPointF(1.5, -2), c + QPointF(3.5, -6), c + QPointF(7, -6)}));
        paintLabel(p, caption, QStringLiteral("CPR"), 9, printGrey, true);
        break;
    }
    }
    p.restore();
}

void PanelPainter::paintEncoder(QPainter& p, const Encoder& enc, bool pressed) const
{
    const QPointF c = centreOf(enc);
    const double r = knobRadius(enc);

    // Turn marks printed on the foil: left turns down, right turns up.
    p.setPen(QPen(printGrey, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The turn marks lie on a circle 6 pixels outside the knob, radius 31 for a 25-pixel knob.
    const QRectF arcBox(c.x() - r - 6, c.y() - r - 6, 2 * r + 12, 2 * r + 12);
    // 97° to 145° on the left and 83° down to 35° on the right, leaving a 14° gap at twelve
    // o'clock; the arrow heads sit at the far ends, pointing away from the top.
    p.drawArc(arcBox, 97 * 16, 48 * 16);
    p.drawArc(arcBox, 83 * 16, -48 * 16);
    turnArrowHead(p, c, r + 6, 145, true);
    turnArrowHead(p, c, r + 6, 35, false);
    // Minus on the left and plus on the right, matching the down half left of the button and the
    // up half right of it.
    paintLabel(p, QRectF(c.x() - r - 14, c.y() - r - 2, 12, 12), QStringLiteral("\u2212"), 13, printGrey, true);
    paintLabel(p, QRectF(c.x() + r + 2, c.y() - r - 2, 12, 12), QStringLiteral("+"), 13, printGrey, true);

    // Knob body: shadow, knurled rim, metallic cap.
    p.setPen(Qt::NoPen);
    // A raised knob's shadow is darker and 3 pixels down; pressed, it is lighter and only 1 pixel
    // down.
    p.setBrush(QColor(0, 0, 0, pressed ? 50 : 90));
    p.drawEllipse(c + QPointF(0, pressed ? 1 : 3), r + 1, r + 1);
    QRadialGradient rim(c - QPointF(r * 0.3, r * 0.4), r * 1.4);
    rim.setColorAt(0.0, pressed ? QColor(70, 73, 78) : QColor(96, 100, 106));
    rim.setColorAt(1.0, pressed ? QColor(18, 19, 21) : QColor(28, 30, 33));
    p.setBrush(rim);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(QColor(0, 0, 0, 110), 1.2));
    // 36 knurl marks, one every 10°, from 4 pixels to half a pixel inside the rim.
    for (int i = 0; i < 36; ++i) {
        const double a = i * 2 * pi / 36;
        p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * (r - 4), c + QPointF(std::cos(a), std::sin(a)) * (r - 0.5));
    }
    // The cap stays inside the knurled band, which begins 4 pixels in.
    const double capR = r - 5;
    QLinearGradient cap(c - QPointF(capR, capR), c + QPointF(capR, capR));
    cap.setColorAt(0.0, pressed ? QColor(120, 124, 130) : QColor(176, 180, 186));
    cap.setColorAt(1.0, pressed ? QColor(52, 55, 60) : QColor(74, 78, 84));
    p.setPen(QPen(QColor(20, 20, 22), 1));
    p.setBrush(cap);
    p.drawEllipse(c, capR, capR);

    // The push button in the middle of the knob.
    const QRectF btn = toRectF(enc.button).adjusted(0.5, 0.5, -0.5, -0.5);
    const double br = std::min(btn.width(), btn.height()) / 2.0;
    QRadialGradient bg(c - QPointF(br * 0.4, br * 0.4), br * 1.5);
    bg.setColorAt(0.0, pressed ? QColor(90, 94, 100) : QColor(228, 230, 234));
    bg.setColorAt(1.0, pressed ? QColor(40, 42, 46) : QColor(120, 124, 130));
    p.setPen(QPen(QColor(15, 15, 17), 1));
    p.setBrush(bg);
    p.drawEllipse(c, br, br);
}

void PanelPainter::paintPowerButton(QPainter& p, bool pressed) const
{
    const QRectF r = toRectF(powerButton);
    // A wider well and rounder corners than the panel keys; the white icon is the LED's power
    // symbol drawn larger, radius 12 with its stem from 15 to 3 pixels above the face centre.
    keyWell(p, r, 3, 14);
    const QRectF face = paintKeyFace(p, r, powerKey, pressed);

    const QPointF c = face.center();
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(c.x() - 12, c.y() - 12, 24, 24), 115 * 16, 310 * 16);
    p.drawLine(c + QPointF(0, -15), c + QPointF(0, -3));
}

void PanelPainter::paintTriggerAccessory(QPainter& p, bool pressed) const
{
    // A separate module clipped to the right side of the housing.
    const QRectF body(deviceRight + 4, 30, width - deviceRight - 8, height - 60);
    // The body spans x 461 to 523 and y 30 to 370, starting 4 pixels right of deviceRight, outside
    // the housing shell.
    softShadow(p, body, 14, 4, 110);
    // Horizontal gradient, lighter in the middle than at both sides.
    QLinearGradient grad(body.topLeft(), body.topRight());
    grad.setColorAt(0.0, QColor(54, 60, 70));
    grad.setColorAt(0.5, QColor(86, 94, 106));
    grad.setColorAt(1.0, QColor(44, 50, 58));
    p.setPen(QPen(QColor(18, 20, 24), 1.5));
    p.setBrush(grad);
    p.drawRoundedRect(body, 14, 14);

    // Grip ribs.
    p.setPen(QPen(QColor(0, 0, 0, 90), 2, Qt::SolidLine, Qt::RoundCap));
    // 17 ribs from y 60 to 252, ending above the label at y 270 and the trigger button at y 296.
    for (int y = 60; y < 260; y += 12)
        p.drawLine(QPointF(body.left() + 14, y), QPointF(body.right() - 14, y));
    paintLabel(p, QRectF(body.left(), 270, body.width(), 16), QStringLiteral("TRIGGER"), 10, QColor(230, 232, 236), true);

    // The trigger button: a large rubber key.
    const QRectF face = paintKeyFace(p, toRectF(triggerButton), triggerKey, pressed);
    const QPointF c = face.center();
    p.setPen(Qt::NoPen);
    // The up-pointing triangle is dimmed when pressed, alpha 150 instead of 230.
    p.setBrush(QColor(255, 255, 255, pressed ? 150 : 230));
    p.drawPolygon(QPolygonF({c + QPointF(-7, 5), c + QPointF(7, 5), c + QPointF(0, -7)}));
}
