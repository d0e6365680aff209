/*
 * Draws the full-page pictures of the function-check, inhalation, patient and screen-test screens
 * with QPainter. It builds them from the Kit shapes and from the small private line drawings
 * below. Each page function reads PictureContext::variant in its own way: a step number, a flag, a
 * key-test state or a plain 0/1 switch. The catalogue can therefore list one painter several times
 * to get related pictures. Helpers set their own pen and brush before drawing, so the order of
 * calls inside a page decides what overlaps what.
 */
#include "tools/picturegen/PictureKit.h"
#include "tools/picturegen/PicturePainters.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace Painters {

namespace {

// Used to turn degree angles into radians for std::cos and std::sin; Qt's drawArc takes sixteenths
// of a degree instead.
constexpr double pi = 3.14159265358979323846;

// ---- small line drawings shared by the function-check pages ----------------------------

void miniDevice(QPainter& p, const QRectF& r, bool alarmLit)
{
    // The body is drawn first so that the screen, keys and encoders lie on top. Every part is
    // placed relative to r: for the prepare page's 96x76 device the screen is 65.28x45.6 at
    // (124,60).
    Kit::bar(p, r, 8, QColor(96, 104, 118), QColor(52, 58, 68), QColor(30, 34, 40));
    const QRectF screen(r.left() + 6, r.top() + 8, r.width() * 0.68, r.height() * 0.6);
    p.setPen(QPen(QColor(20, 20, 24), 1));
    p.setBrush(QColor(190, 214, 236));
    p.drawRoundedRect(screen, 2, 2);
    // keys beside the screen
    for (int i = 0; i < 4; ++i) {
        // Keys fill the gap right of the screen with 5 px margins and are a quarter of the screen
        // height less 3. For the 96-wide device that gives x 194.28 and width 214 - 189.28 - 10 =
        // 14.72.
        const QRectF key(screen.right() + 5, screen.top() + i * screen.height() / 4 + 1, r.right() - screen.right() - 10,
                         screen.height() / 4 - 3);
        p.setBrush(QColor(236, 238, 242));
        p.drawRoundedRect(key, 1.5, 1.5);
    }
    // encoders under the screen
    for (int i = 0; i < 3; ++i) {
        // Encoders sit at 17%, 50% and 83% of the screen width, centred in the strip between the
        // screen and the body bottom (y 116.8 for the prepare-page device).
        const QPointF c(screen.left() + screen.width() * (0.17 + 0.33 * i), r.bottom() - (r.bottom() - screen.bottom()) / 2);
        p.setBrush(QColor(30, 32, 36));
        p.drawEllipse(c, 5, 5);
    }
    // alarm LED
    const QPointF led(r.right() - 9, r.top() + 5);
    p.setPen(Qt::NoPen);
    if (alarmLit) {
        // The glow is drawn before the dot so the solid LED lies over it; it fades from alpha 220
        // to transparent at radius 10.
        QRadialGradient glow(led, 10);
        glow.setColorAt(0.0, QColor(255, 60, 40, 220));
        glow.setColorAt(1.0, QColor(255, 60, 40, 0));
        p.setBrush(glow);
        p.drawEllipse(led, 10, 10);
    }
    // The dot is always drawn, grey when the alarm is off, so both alarm pictures show the LED in
    // the same place.
    p.setBrush(alarmLit ? QColor(255, 40, 30) : QColor(120, 120, 120));
    p.drawEllipse(led, 3, 3);
}

void cylinder(QPainter& p, const QRectF& r, const PictureContext& c, bool highlight)
{
    // A horizontal gradient, brightest 40% across, shades the body as a round bottle.
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0.0, QColor(200, 204, 210));
    g.setColorAt(0.4, Ink::white);
    g.setColorAt(1.0, QColor(170, 176, 184));
    p.setPen(QPen(highlight ? Ink::blue : Ink::darkGrey, highlight ? 2 : 1.2));
    p.setBrush(g);
    // A corner radius of width/2.2 rounds the ends almost into half circles.
    p.drawRoundedRect(r, r.width() / 2.2, r.width() / 2.2);
    p.setBrush(Ink::darkGrey);
    // Two dark rectangles above the top form the valve: an 8x8 neck and a 16x4 knob reaching 12 px
    // up. ftestPrepare starts the supply hose and the open arrow at this point.
    p.drawRect(QRectF(r.center().x() - 4, r.top() - 8, 8, 8));
    p.drawRect(QRectF(r.center().x() - 8, r.top() - 12, 16, 4));
    Kit::text(p, QRectF(r.left(), r.center().y() - 10, r.width(), 20), QStringLiteral("O\u2082"), c.font(13, true),
              Ink::text);
}

void hose(QPainter& p, const QPainterPath& path, bool highlight)
{
    p.setBrush(Qt::NoBrush);
    // The same path is stroked twice: first a dark 6 px round-capped tube, then a thinner dashed
    // core on top. Swapping the order would hide the dashes.
    p.setPen(QPen(QColor(40, 44, 52), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(path);
    p.setPen(QPen(highlight ? QColor(110, 170, 240) : QColor(180, 186, 196), 3.5, Qt::DashLine, Qt::FlatCap));
    p.drawPath(path);
}

void testLung(QPainter& p, const QRectF& r, bool highlight)
{
    // The gradient centre is shifted up-left by a fifth of the size, so the ball looks lit from
    // the top left.
    QRadialGradient g(r.center() - QPointF(r.width() * 0.2, r.height() * 0.2), r.width());
    g.setColorAt(0.0, QColor(120, 130, 144));
    g.setColorAt(1.0, QColor(40, 44, 52));
    p.setPen(QPen(highlight ? Ink::blue : QColor(20, 20, 24), highlight ? 2 : 1));
    p.setBrush(g);
    p.drawEllipse(r);
    p.setBrush(QColor(40, 44, 52));
    // The neck starts 10 px above the top and is 12 tall, so it overlaps the ball by 2 px.
    p.drawRect(QRectF(r.center().x() - 5, r.top() - 10, 10, 12));
}

void patientValve(QPainter& p, const QRectF& r, bool highlight)
{
    p.setPen(QPen(highlight ? Ink::blue : QColor(20, 20, 24), highlight ? 2 : 1));
    p.setBrush(QColor(220, 226, 234));
    p.drawRoundedRect(r, 4, 4);
    p.setBrush(QColor(90, 150, 220, 150));
    // A translucent disc of 28% of the width marks the valve opening.
    p.drawEllipse(r.center(), r.width() * 0.28, r.width() * 0.28);
}

void triggerHandle(QPainter& p, const QRectF& r, const QColor& body, const QColor& button, const QColor& outline)
{
    p.setPen(QPen(outline, 1.2));
    p.setBrush(body);
    p.drawRoundedRect(r, r.width() * 0.35, r.width() * 0.35);
    p.setPen(QPen(QColor(0, 0, 0, 60), 1.5, Qt::SolidLine, Qt::RoundCap));
    // Grip lines run every 6 px from 45% of the height to 8 px above the bottom, inset 8 px on
    // each side.
    for (double y = r.top() + r.height() * 0.45; y < r.bottom() - 8; y += 6)
        p.drawLine(QPointF(r.left() + 8, y), QPointF(r.right() - 8, y));
    p.setPen(QPen(outline, 1));
    p.setBrush(button);
    // The button is 62% of the width wide and 0.8 of that tall; for the prepare page's 24-wide
    // handle that is 14.88 by 11.9.
    const double bw = r.width() * 0.62;
    p.drawRoundedRect(QRectF(r.center().x() - bw / 2, r.top() + 8, bw, bw * 0.8), 5, 5);
}

void arrowTo(QPainter& p, const QPointF& from, const QPointF& to)
{
    p.setPen(QPen(Ink::blue, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    // a is the shaft direction. Both head corners lie 9 px back from the tip at ±0.5 rad, so the
    // head follows the line in any direction.
    const double a = std::atan2(to.y() - from.y(), to.x() - from.x());
    const QPointF l = to - QPointF(std::cos(a - 0.5), std::sin(a - 0.5)) * 9;
    const QPointF r = to - QPointF(std::cos(a + 0.5), std::sin(a + 0.5)) * 9;
    p.setPen(Qt::NoPen);
    p.setBrush(Ink::blue);
    p.drawPolygon(QPolygonF({to, l, r}));
}

// "Open the valve": an anticlockwise arrow round the left side of a cylinder valve, away
// from the supply line that leaves it on the right.
void turnOpen(QPainter& p, const QPointF& valve)
{
    // Qt counts arc angles counter-clockwise from three o'clock; starting at 80° and sweeping 170°
    // goes over the top and down the left side, ending at 250°, below left of the valve.
    const double r = 17;
    const double from = 80.0;
    const double span = 170.0;
    p.setPen(QPen(Ink::blue, 3, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(valve.x() - r, valve.y() - r, 2 * r, 2 * r), static_cast<int>(from * 16),
              static_cast<int>(span * 16));
    const double end = (from + span) * pi / 180.0;
    // Screen y grows downward, so the sine is subtracted.
    const QPointF tip(valve.x() + r * std::cos(end), valve.y() - r * std::sin(end));
    const QPointF dir(-std::sin(end), -std::cos(end));  // anticlockwise on screen
    // The normal gives the head a half width of 6. The tip is pushed 8 px ahead of the arc's end
    // and the base sits 2 px behind it.
    const QPointF normal(-dir.y(), dir.x());
    p.setPen(Qt::NoPen);
    p.setBrush(Ink::blue);
    p.drawPolygon(QPolygonF({tip + dir * 8, tip - dir * 2 + normal * 6, tip - dir * 2 - normal * 6}));
}

void pageBackground(QPainter& p, const PictureContext& c)
{
    // Every page except screenTest starts from a full white fill of the context rectangle.
    p.fillRect(c.rect(), Ink::white);
}

// ---- key test panel ----------------------------------------------------------------------

enum class KeyShape { AlarmMute, Menu, Airmix, Cpr, TurnDown, Press, TurnUp };

struct KeyPlace
{
    int left, top, right, bottom;  // corners inclusive, as the key test stores them
    KeyShape shape;
};

// Four column keys on the right, each 35 px square counting both corners, and three
// turn-down/press/turn-up groups along the bottom row.
constexpr KeyPlace keyPlaces[] = {
    {282, 1, 316, 35, KeyShape::AlarmMute},  {282, 39, 316, 73, KeyShape::Menu},
    {282, 77, 316, 111, KeyShape::Airmix},   {282, 115, 316, 149, KeyShape::Cpr},
    {17, 149, 38, 190, KeyShape::TurnDown},  {55, 149, 76, 190, KeyShape::TurnUp},
    {39, 162, 54, 177, KeyShape::Press},     {132, 149, 153, 190, KeyShape::TurnDown},
    {169, 149, 190, 190, KeyShape::TurnUp},  {153, 162, 168, 177, KeyShape::Press},
    {245, 149, 266, 190, KeyShape::TurnDown}, {282, 149, 303, 190, KeyShape::TurnUp},
    {266, 162, 281, 177, KeyShape::Press},
};
// Drawn by ftestKeys as the trigger handle, not through paintKey; it spans 50x93 before the inset.
constexpr KeyPlace triggerPlace{227, 23, 276, 115, KeyShape::Press};

// One palette per key-test state: face and faceBottom are the gradient ends, and rim also outlines
// the trigger handle.
struct KeyColours
{
    QColor face;
    QColor faceBottom;
    QColor rim;
    QColor symbol;
    QColor handle;  // body of the trigger accessory
    QColor handleKey;
};

// Any state other than KeysTested and KeysDisabled, KeysUntested included, gets the default
// palette with an orange trigger key.
KeyColours keyColours(int state)
{
    switch (state) {
    case KeysTested:
        return {QColor(70, 200, 96), QColor(24, 150, 60), QColor(10, 90, 30), Ink::white, QColor(24, 150, 60),
                QColor(70, 200, 96)};
    case KeysDisabled:
        return {QColor(238, 239, 241), QColor(226, 228, 231), QColor(196, 200, 206), QColor(190, 194, 200),
                QColor(226, 228, 231), QColor(238, 239, 241)};
    default:
        return {Ink::white, QColor(222, 226, 232), Ink::darkGrey, Ink::text, QColor(70, 78, 90), Ink::orange};
    }
}

QRectF placeRect(const KeyPlace& k)
{
    // Because the corners are inclusive, one is added to each extent: {282,1,316,35} becomes a
    // 35x35 rectangle at (282,1).
    return QRectF(k.left, k.top, k.right - k.left + 1, k.bottom - k.top + 1);
}

void turnArrow(QPainter& p, const QRectF& box, bool up, const QColor& color, const QFont& font)
{
    // A small curved arrow in the turning direction above the sign of the step.
    const QPointF c(box.center().x(), box.top() + 14);
    const double r = 6.5;
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    // Up sweeps clockwise from 160° to 20° with a negative span, and down sweeps counter-clockwise
    // from 20° to 160°, so the two arrows mirror each other.
    const double from = up ? 160.0 : 20.0;
    const double span = up ? -140.0 : 140.0;
    p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), static_cast<int>(from * 16), static_cast<int>(span * 16));
    const double endDeg = (from + span) * pi / 180.0;
    const QPointF tip(c.x() + r * std::cos(endDeg), c.y() - r * std::sin(endDeg));
    // Tangent of the motion at the arc's end (screen coordinates, y down).
    const QPointF dir = up ? QPointF(std::sin(endDeg), std::cos(endDeg)) : QPointF(-std::sin(endDeg), -std::cos(endDeg));
    // The normal spreads the head 4 px each side; the tip sits 4.5 px ahead of the arc's end and
    // the base 1.5 px behind it.
    const QPointF normal(-dir.y(), dir.x());
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(QPolygonF({tip + dir * 4.5, tip - dir * 1.5 + normal * 4, tip - dir * 1.5 - normal * 4}));
    // The step sign goes under the arc, using U+2212 minus for down.
    Kit::text(p, QRectF(box.left(), box.top() + 20, box.width(), 18), up ? QStringLiteral("+") : QStringLiteral("\u2212"),
              font, color);
}

void paintKey(QPainter& p, const PictureContext& c, const KeyPlace& k, int state)
{
    const KeyColours col = keyColours(state);
    // A 1 px inset keeps neighbouring keys apart: the first column key becomes 33x33 at (283,2).
    const QRectF r = placeRect(k).adjusted(1, 1, -1, -1);
    // Press keys are drawn as plain circles and get no symbol, because their case below only
    // breaks.
    const bool round = k.shape == KeyShape::Press;
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0.0, col.face);
    g.setColorAt(1.0, col.faceBottom);
    QPen rim(col.rim, 1.3);
    // Disabled keys get a dashed rim on top of their pale palette.
    if (state == KeysDisabled)
        rim.setStyle(Qt::DashLine);
    p.setPen(rim);
    p.setBrush(g);
    if (round)
        p.drawEllipse(r);
    else
        p.drawRoundedRect(r, 6, 6);

    const QPointF m = r.center();
    switch (k.shape) {
    case KeyShape::AlarmMute:
        Kit::bell(p, m, 20, col.symbol);
        Kit::crossOut(p, QRectF(m.x() - 10, m.y() - 10, 20, 20), col.symbol, 2);
        break;
    case KeyShape::Menu:
        Kit::text(p, r, QStringLiteral("D"), c.font(20, true), col.symbol);
        break;
    case KeyShape::Airmix:
        Kit::airWaves(p, r.adjusted(7, 9, -7, -9), col.symbol, 2);
        break;
    case KeyShape::Cpr:
        // The heart is red only while untested; in the other states it takes the palette's symbol
        // colour.
        Kit::heart(p, m, 20, state == KeysUntested ? Ink::red : col.symbol);
        break;
    case KeyShape::TurnDown:
    case KeyShape::TurnUp:
        turnArrow(p, r, k.shape == KeyShape::TurnUp, col.symbol, c.font(16, true));
        break;
    case KeyShape::Press:
        break;
    }
}

} // namespace

// ---- pages ---------------------------------------------------------------------------------

void ftestPrepare(QPainter& p, const PictureContext& c)
{
    pageBackground(p, c);
    // The low four bits of variant carry the step, and WithTrigger is tested as its own bit, so
    // the catalogue ORs them, for example PrepareHose | WithTrigger.
    const int step = c.variant & 0x0f;
    const bool withTrigger = c.variant & WithTrigger;

    const QRectF device(118, 52, 96, 76);
    const QRectF bottle(42, 52, 34, 92);
    miniDevice(p, device, false);
    // The cylinder, supply hose and open arrow are highlighted only in the supply step.
    cylinder(p, bottle, c, step == PrepareSupply);

    // Supply line from the cylinder valve to the device's left side.
    QPainterPath supply;
    supply.moveTo(bottle.center().x(), bottle.top() - 12);
    // The curve leaves the valve knob straight up, runs along y 32 and meets the device's left
    // side 18 px below its top, at (118,70).
    supply.cubicTo(bottle.center().x(), 32, 100, 32, device.left(), device.top() + 18);
    hose(p, supply, step == PrepareSupply);
    if (step == PrepareSupply)
        turnOpen(p, QPointF(bottle.center().x(), bottle.top() - 10));

    // Breathing hose from the device to the patient valve; connected from step 2 on.
    const QRectF valve(250, 62, 26, 24);
    // The >= test keeps the hose and valve on every later step, so the step constants must compare
    // in page order.
    if (step >= PrepareHose) {
        QPainterPath breathing;
        breathing.moveTo(device.right(), device.bottom() - 18);
        breathing.cubicTo(236, device.bottom() - 10, 232, 74, valve.left(), valve.center().y());
        hose(p, breathing, step == PrepareHose);
        patientValve(p, valve, step == PrepareHose);
        if (step == PrepareHose)
            arrowTo(p, QPointF(300, 130), QPointF(valve.right() - 2, valve.bottom() + 4));
    }
    // Test lung on the patient valve in step 3.
    if (step == PrepareTestLung) {
        // The lung hangs under the valve: the valve ends at y 86 and the lung's neck starts at 88.
        testLung(p, QRectF(244, 98, 38, 52), true);
        arrowTo(p, QPointF(306, 150), QPointF(284, 128));
    }
    if (withTrigger) {
        const QRectF handle(182, 104, 24, 52);
        // The cable runs from the device's bottom centre to the handle's top and is drawn before
        // the handle, so the handle covers its end.
        QPainterPath cable;
        cable.moveTo(device.center().x(), device.bottom());
        cable.cubicTo(device.center().x(), device.bottom() + 14, handle.center().x(), handle.top() - 12,
                      handle.center().x(), handle.top());
        p.setPen(QPen(QColor(40, 44, 52), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(cable);
        triggerHandle(p, handle, QColor(70, 78, 90), Ink::orange, QColor(20, 22, 26));
    }
}

void ftestAlarm(QPainter& p, const PictureContext& c)
{
    pageBackground(p, c);
    // Only variant 1 shows the alarm; any other value draws the silent device with a grey speaker
    // and no waves.
    const bool on = c.variant == 1;
    miniDevice(p, QRectF(70, 40, 130, 100), on);

    // Loudspeaker with sound waves while the tone sounds.
    const QPointF s(236, 90);
    p.setPen(QPen(Ink::text, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(on ? Ink::text : Ink::midGrey);
    // The speaker is an 8 px box on the left with a cone that widens to 40 px at x+8.
    p.drawPolygon(QPolygonF({s + QPointF(-12, -8), s + QPointF(-4, -8), s + QPointF(8, -20), s + QPointF(8, 20),
                             s + QPointF(-4, 8), s + QPointF(-12, 8)}));
    if (on) {
        p.setBrush(Qt::NoBrush);
        for (int i = 1; i <= 3; ++i) {
            p.setPen(QPen(Ink::red, 3, Qt::SolidLine, Qt::RoundCap));
            // Three arcs of radius 17, 26 and 35, centred on the cone's front edge and each
            // spanning -45° to +45°, so the waves fan out to the right.
            const double r = 8.0 + i * 9.0;
            p.drawArc(QRectF(s.x() + 8 - r, s.y() - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
        }
    }
}

void ftestFilter(QPainter& p, const PictureContext& c)
{
    pageBackground(p, c);
    // The needle turns around this pivot; 15 degrees is an exhausted filter, 165 a new one.
    const QPointF pivot(252, 107);
    const double needle = 63;
    // The angle runs from nine o'clock and turns clockwise on screen: 0° is left of the pivot, 90°
    // straight above it and 180° right. For example at(63,15) is about (191.1, 90.7).
    auto at = [&](double radius, double degrees) {
        const double a = degrees * pi / 180.0;
        return QPointF(pivot.x() - radius * std::cos(a), pivot.y() - radius * std::sin(a));
    };
    // Coloured bands: red when nearly used up, then yellow, then green.
    struct Band { double from; double to; QColor colour; };
    const Band bands[] = {{15, 35, Ink::red}, {35, 60, Ink::yellow}, {60, 165, Ink::green}};
    const double bandR = needle - 8;  // under the needle's tip, so the scale fits the page
    for (const Band& b : bands) {
        p.setPen(QPen(b.colour, 8, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts counter-clockwise from three o'clock; our angle runs from nine o'clock clockwise.
        p.drawArc(QRectF(pivot.x() - bandR, pivot.y() - bandR, 2 * bandR, 2 * bandR),
                  static_cast<int>((180 - b.from) * 16), static_cast<int>(-(b.to - b.from) * 16));
    }
    // Eleven ticks every 15° from 15 to 165. deg % 75 == 15 makes 15, 90 and 165 major (6 px) and
    // the rest 3 px; all lie outside the 8 px band, which covers radii 51 to 59.
    for (int deg = 15; deg <= 165; deg += 15) {
        p.setPen(QPen(Ink::text, deg % 75 == 15 ? 2 : 1));
        p.drawLine(at(bandR + 5, deg), at(bandR + (deg % 75 == 15 ? 11 : 8), deg));
    }
    // The end labels sit below the needle's path, so the needle never crosses them; "100%" ends
    // inside the page.
    Kit::text(p, QRectF(at(needle, 15) + QPointF(-10, 12), QSizeF(20, 14)), QStringLiteral("0"), c.font(11, true),
              Ink::text);
    // at(63,165) has x ≈ 312.9, so the 36-wide box shifted 32 px left spans about 281 to 317 on
    // the 320-wide page.
    Kit::text(p, QRectF(at(needle, 165) + QPointF(-32, 12), QSizeF(36, 14)), QStringLiteral("100%"),
              c.font(11, true), Ink::text);
    // Hub
    p.setPen(QPen(Ink::text, 1));
    p.setBrush(Ink::darkGrey);
    p.drawEllipse(pivot, 5, 5);

    // The filter cartridge, left below the text.
    const QRectF cart(40, 92, 88, 56);
    Kit::bar(p, cart, 6, QColor(240, 242, 246), QColor(204, 210, 218), Ink::darkGrey);
    p.setPen(QPen(Ink::midGrey, 1.2));
    // Pleats every 8 px from x 50 while x < 122 give nine V shapes pointing right, each meeting
    // the cartridge's middle line.
    for (double x = cart.left() + 10; x < cart.right() - 6; x += 8) {
        p.drawLine(QPointF(x, cart.top() + 8), QPointF(x + 4, cart.center().y()));
        p.drawLine(QPointF(x + 4, cart.center().y()), QPointF(x, cart.bottom() - 8));
    }
    // The waves sit just right of the cartridge, in the middle of its height.
    Kit::airWaves(p, QRectF(cart.right() + 8, cart.top() + 14, 30, 28), Ink::blue, 2);
}

void ftestKeys(QPainter& p, const PictureContext& c)
{
    pageBackground(p, c);
    // A faint outline of the panel so the keys read as one device; identical in all three
    // pictures, since the key test copies single keys between them.
    p.setPen(QPen(QColor(0, 0, 0, 30), 1));
    p.setBrush(QColor(240, 243, 247));
    p.drawRoundedRect(QRectF(278, -8, 60, 162), 8, 8);
    p.drawRoundedRect(QRectF(8, 149, 306, 60), 10, 10);

    // c.variant is the state of every key, so the three catalogue entries differ only in palette.
    for (const KeyPlace& k : keyPlaces)
        paintKey(p, c, k, c.variant);

    // The trigger takes its palette from the same state, and the rim colour doubles as its
    // outline.
    const KeyColours col = keyColours(c.variant);
    // The trigger is inset 6 px at the sides and 1 px top and bottom, giving 38x91 at (233,24).
    const QRectF t = placeRect(triggerPlace).adjusted(6, 1, -6, -1);
    triggerHandle(p, t, col.handle, col.handleKey, col.rim);
}

void inhalation(QPainter& p, const PictureContext& c)
{
    pageBackground(p, c);
    // Where the manometer would stand: a mask over a nebuliser cup with rising mist.
    const QPointF centre(112, 80);
    // The glow fades to transparent at radius 78, so it has no visible edge.
    QRadialGradient bg(centre, 78);
    bg.setColorAt(0.0, QColor(226, 238, 252));
    bg.setColorAt(1.0, QColor(226, 238, 252, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawEllipse(centre, 78, 78);

    // Three cubics close the mask: down the left side to the chin at (112,108), up the right side
    // to (132,44), and across the top back to the start.
    QPainterPath mask;
    mask.moveTo(92, 44);
    mask.cubicTo(80, 70, 84, 100, 112, 108);
    mask.cubicTo(140, 100, 144, 70, 132, 44);
    mask.cubicTo(124, 36, 100, 36, 92, 44);
    p.setPen(QPen(Ink::darkBlue, 2));
    p.setBrush(QColor(180, 210, 240, 200));
    p.drawPath(mask);
    p.setPen(QPen(Ink::darkBlue, 1.5));
    // Two short strap lines run from the mask's sides up and outward.
    p.drawLine(QPointF(84, 66), QPointF(60, 56));
    p.drawLine(QPointF(140, 66), QPointF(164, 56));

    // Cup and tube under the mask
    p.setBrush(QColor(240, 244, 250));
    // The 12x12 neck is centred on the chin's x of 112 and joins the cup below.
    p.drawRect(QRectF(106, 108, 12, 12));
    p.drawRoundedRect(QRectF(96, 120, 32, 26), 5, 5);
    p.setPen(QPen(Ink::blue, 1));
    p.setBrush(QColor(120, 180, 240));
    // The liquid fills the bottom of the cup, 3 px in from each side.
    p.drawRect(QRectF(99, 134, 26, 10));

    // Mist drops
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 150, 220, 180));
    const QPointF drops[] = {{104, 58}, {118, 52}, {112, 66}, {100, 74}, {124, 70}, {110, 84}, {120, 90}, {102, 92}};
    for (const QPointF& d : drops)
        p.drawEllipse(d, 2.5, 2.5);
}

void patientConfig(QPainter& p, const PictureContext& c)
{
    pageBackground(p, c);
    // Variant 1 moves the ruler left to x 18, ends it 36 px above the page bottom, and puts the
    // figure 40 px right of the ruler.
    const bool small = c.variant == 1;
    // A body length ruler with a person standing next to it.
    const double top = 30;
    // On a 191-high page the ruler ends at 183, or at 155 in the small variant.
    const double bottom = c.size.height() - (small ? 36 : 8);
    const double x = small ? 18 : 60;
    p.setPen(QPen(Ink::darkGrey, 1.5));
    p.drawLine(QPointF(x, top), QPointF(x, bottom));
    // Ticks go every 5 px upward from the bottom; i counts them, and every fourth (each 20 px) is
    // major, 9 px long against 5.
    for (double y = bottom, i = 0; y >= top; y -= 5, ++i) {
        const bool major = static_cast<int>(i) % 4 == 0;
        p.setPen(QPen(Ink::darkGrey, major ? 1.5 : 1));
        p.drawLine(QPointF(x, y), QPointF(x + (major ? 9 : 5), y));
    }
    const double height = bottom - top - 6;
    // Kit::person reaches 20.1 units above its feet (head centre 17.6 plus radius 2.5), so
    // dividing by 20 nearly fills the height. On the normal page, 147/20 = 7.35 puts the head top
    // near 35.3, level with the dashed line at top+6.
    const double scale = height / 20.0;
    const QPointF feet(x + (small ? 40 : 60), bottom);
    Kit::person(p, feet, scale, QColor(110, 160, 220));
    // Height arrows
    p.setPen(QPen(Ink::blue, 1.5));
    // The arrow stands 8 units right of the feet, beyond the arms' reach of 5.4 units.
    const double ax = feet.x() + scale * 8;
    p.drawLine(QPointF(ax, top + 6), QPointF(ax, bottom));
    // 6 px triangles centred 3 px inside the ends put their tips exactly on top+6 and bottom.
    Kit::triangle(p, QPointF(ax, top + 9), 8, 6, true, Ink::blue);
    Kit::triangle(p, QPointF(ax, bottom - 3), 8, 6, false, Ink::blue);
    p.setPen(QPen(Ink::midGrey, 1, Qt::DashLine));
    p.drawLine(QPointF(x, top + 6), QPointF(ax + 4, top + 6));
}

void screenTest(QPainter& p, const PictureContext& c)
{
    const int w = c.size.width();
    const int h = c.size.height();
    // Unlike the other pages this one starts black and skips pageBackground.
    p.fillRect(c.rect(), Ink::black);
    // Colour bars
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue, Qt::black};
    // Integer division gives 40 px bars at 320 wide; for widths not divisible by 8 the leftover
    // columns on the right stay black.
    const int barW = w / 8;
    for (int i = 0; i < 8; ++i)
        p.fillRect(QRect(i * barW, 0, barW, h / 2), bars[i]);
    // Grey ramp in 16 steps
    for (int i = 0; i < 16; ++i) {
        // 255/15 is exactly 17, so the steps run 0, 17, ... 255 with no rounding.
        const int v = i * 255 / 15;
        // The extra pixel makes neighbouring steps overlap so no seam shows when w/16 rounds down;
        // at 320 each step is 21 px.
        p.fillRect(QRect(i * w / 16, h / 2, w / 16 + 1, h / 6), QColor(v, v, v));
    }
    // Grid and circle for geometry
    p.setPen(QPen(QColor(255, 255, 255, 160), 1));
    // The grid covers the lower third, from 2h/3 (160 for a 240 height); the +0.5 centres the 1 px
    // lines on pixels so they render sharp.
    for (int x = 0; x < w; x += 20)
        p.drawLine(QPointF(x + 0.5, h * 2 / 3), QPointF(x + 0.5, h));
    for (int y = h * 2 / 3; y < h; y += 20)
        p.drawLine(QPointF(0, y + 0.5), QPointF(w, y + 0.5));
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::NoBrush);
    // The frame is inset half a pixel so its 1 px line falls fully inside the image.
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    // The circle has radius h/2 - 2, which is 118 for a 240 height, so it just clears the top and
    // bottom edges.
    p.drawEllipse(QPointF(w / 2.0, h / 2.0), h / 2.0 - 2, h / 2.0 - 2);
    p.drawLine(QPointF(0, 0), QPointF(w, h));
    p.drawLine(QPointF(w, 0), QPointF(0, h));
    // The label prints the actual size, for example "320 x 240".
    Kit::text(p, QRectF(0, h * 2 / 3 + 20, w, 30), QStringLiteral("%1 x %2").arg(w).arg(h), c.font(20, true),
              Qt::white);
}

} // namespace Painters
