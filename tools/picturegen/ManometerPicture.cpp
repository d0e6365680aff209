#include "tools/picturegen/PictureKit.h"
#include "tools/picturegen/PicturePainters.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace Painters {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double maxPressure = 80.0;
constexpr double minPressure = -5.0;
constexpr double fineUpTo = 30.0;  // the scale is twice as fine up to here

// Degrees clockwise from twelve o'clock, as the pressure pie is drawn.
double scaleAngle(double p)
{
    p = std::clamp(p, minPressure, maxPressure);
    return 6.0 * std::min(p, fineUpTo) + 3.0 * std::max(p - fineUpTo, 0.0);
}

QPointF onDial(const QPointF& centre, double radius, double degrees)
{
    const double a = degrees * pi / 180.0;
    return QPointF(centre.x() + radius * std::sin(a), centre.y() - radius * std::cos(a));
}

} // namespace

void manometer(QPainter& p, const PictureContext& c)
{
    const int w = c.size.width();
    const int h = c.size.height();
    // The same dial square and centre the manometer widget computes from the picture size.
    const int m = w - static_cast<int>(0.78 * w);
    const QRectF dial(m - 1, m - 2, (w - 1 - m) - (m - 1) + 1, (h - 1 - m) - (m - 2) + 1);
    const QPointF centre((w - 1) / 2 + 1, (h - 1) / 2);
    const double rim = dial.width() / 2.0;

    p.fillRect(c.rect(), Ink::white);

    // Bezel ring between the dial and the scale.
    QRadialGradient ring(centre, rim + 6);
    ring.setColorAt(0.85, QColor(232, 236, 242));
    ring.setColorAt(1.0, QColor(200, 206, 214));
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    p.drawEllipse(centre, rim + 5, rim + 5);

    // Dial face; the widget copies this square under the pressure pie on every redraw.
    QRadialGradient face(centre - QPointF(10, 12), rim * 1.3);
    face.setColorAt(0.0, Ink::white);
    face.setColorAt(1.0, QColor(234, 238, 244));
    p.setBrush(face);
    p.drawEllipse(dial);
    p.setPen(QPen(QColor(0, 0, 0, 25), 1));
    p.setBrush(Qt::NoBrush);
    for (const double frac : {0.33, 0.66})
        p.drawEllipse(centre, rim * frac, rim * frac);

    // Scale: the negative range in blue, then fine ticks every 2 mbar up to 30 and every
    // 5 mbar above; numbers every 10 mbar.
    const double inner = rim + 6;
    p.setPen(QPen(QColor(0, 0, 225), 3, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(QRectF(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner), 90 * 16, 30 * 16);
    p.setPen(QPen(Ink::text, 1, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(QRectF(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner), 90 * 16, -330 * 16);

    for (int pr = 0; pr <= static_cast<int>(maxPressure); ++pr) {
        const bool major = pr % 10 == 0;
        const bool minor = pr < fineUpTo ? pr % 2 == 0 : pr % 5 == 0;
        if (!major && !minor)
            continue;
        const double a = scaleAngle(pr);
        p.setPen(QPen(Ink::text, major ? 2 : 1, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(onDial(centre, inner, a), onDial(centre, inner + (major ? 7 : 4), a));
    }
    p.setPen(QPen(QColor(0, 0, 225), 1.5, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(onDial(centre, inner, scaleAngle(minPressure)), onDial(centre, inner + 4, scaleAngle(minPressure)));

    const QFont font = c.font(11, true);
    for (int pr = 0; pr <= static_cast<int>(maxPressure); pr += 10) {
        const QPointF at = onDial(centre, inner + 15, scaleAngle(pr));
        Kit::text(p, QRectF(at.x() - 12, at.y() - 7, 24, 14), QString::number(pr), font, Ink::text);
    }
}

} // namespace Painters
