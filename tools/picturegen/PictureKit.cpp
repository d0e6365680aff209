/*
 * Holds the shared drawing pieces for all pictures: PictureContext::font builds the font for a
 * pixel size, and Kit offers gradient bars, text and small vector symbols. Each symbol is sized
 * from a centre point and size, or from a box, so pages can scale them freely. Most helpers wrap
 * their drawing in save/restore and leave the caller's pen and brush as they were. bar and text do
 * not, and they leave their own pen, brush or font set.
 */
#include "tools/picturegen/PictureKit.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

QFont PictureContext::font(double pixelSize, bool bold) const
{
    QFont f(family);
    // The pixel size is truncated to an int, so 11.7 becomes 11.
    f.setPixelSize(static_cast<int>(pixelSize));
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

namespace Kit {

void bar(QPainter& p, const QRectF& r, double radius, const QColor& top, const QColor& bottom, const QColor& outline)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0.0, top);
    g.setColorAt(1.0, bottom);
    // A fully transparent outline means no pen at all, rather than an invisible 1 px stroke that
    // would still take up space.
    p.setPen(outline.alpha() == 0 ? QPen(Qt::NoPen) : QPen(outline, 1));
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);
}

void text(QPainter& p, const QRectF& box, const QString& s, const QFont& font, const QColor& color, int flags)
{
    // The font and pen stay set after the call, so callers set their pen again before the next
    // shape.
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, flags, s);
}

void person(QPainter& p, const QPointF& feet, double scale, const QColor& color)
{
    const double s = scale;
    const double x = feet.x();
    const double y = feet.y();
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Every measure is in units of scale from the feet: the head centre is 17.6 units up with
    // radius 2.5, so the figure is 20.1 units tall.
    p.drawEllipse(QPointF(x, y - 17.6 * s), 2.5 * s, 2.5 * s);
    p.drawRoundedRect(QRectF(x - 3.2 * s, y - 14.6 * s, 6.4 * s, 7.8 * s), 1.6 * s, 1.6 * s);
    // Arms and legs as round-capped strokes.
    p.setPen(QPen(color, 1.9 * s, Qt::SolidLine, Qt::RoundCap));
    // The arms start at the shoulders, 3.4 units from the centre, and slope outward to 5.4 units.
    p.drawLine(QPointF(x - 3.4 * s, y - 13.4 * s), QPointF(x - 5.4 * s, y - 7.8 * s));
    p.drawLine(QPointF(x + 3.4 * s, y - 13.4 * s), QPointF(x + 5.4 * s, y - 7.8 * s));
    p.setPen(QPen(color, 2.5 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(x - 1.6 * s, y - 7.5 * s), QPointF(x - 1.8 * s, y - 1.2 * s));
    p.drawLine(QPointF(x + 1.6 * s, y - 7.5 * s), QPointF(x + 1.8 * s, y - 1.2 * s));
    p.restore();
}

void bell(QPainter& p, const QPointF& c, double size, const QColor& color)
{
    const double s = size / 2.0;
    QPainterPath path;
    // s is half the size; the bell's lip spans 2s at 0.55s below the centre, and its dome rises to
    // 0.95s above it.
    path.moveTo(c.x() - s, c.y() + 0.55 * s);
    path.cubicTo(c.x() - 0.7 * s, c.y() + 0.3 * s, c.x() - 0.85 * s, c.y() - 0.95 * s, c.x(), c.y() - 0.95 * s);
    path.cubicTo(c.x() + 0.85 * s, c.y() - 0.95 * s, c.x() + 0.7 * s, c.y() + 0.3 * s, c.x() + s, c.y() + 0.55 * s);
    path.closeSubpath();
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
    // The clapper is a small disc just under the lip.
    p.drawEllipse(QPointF(c.x(), c.y() + 0.75 * s), 0.22 * s, 0.22 * s);
    p.restore();
}

void heart(QPainter& p, const QPointF& c, double size, const QColor& color)
{
    const double s = size / 2.0;
    QPainterPath path;
    // The tip lies 0.9s below the centre; the two cubics meet at the dip 0.45s above it.
    path.moveTo(c.x(), c.y() + 0.9 * s);
    path.cubicTo(c.x() - 1.5 * s, c.y() - 0.1 * s, c.x() - 0.8 * s, c.y() - 1.2 * s, c.x(), c.y() - 0.45 * s);
    path.cubicTo(c.x() + 0.8 * s, c.y() - 1.2 * s, c.x() + 1.5 * s, c.y() - 0.1 * s, c.x(), c.y() + 0.9 * s);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
    p.restore();
}

void lung(QPainter& p, const QRectF& b, const QColor& color)
{
    p.save();
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    const double w = b.width();
    const double h = b.height();
    // side -1 draws the left lobe and +1 the mirrored right lobe from the same formulas.
    for (int side = -1; side <= 1; side += 2) {
        QPainterPath lobe;
        const double cx = b.center().x();
        const double inner = cx + side * 0.07 * w;
        lobe.moveTo(inner, b.top() + 0.3 * h);
        lobe.cubicTo(cx + side * 0.42 * w, b.top() + 0.05 * h, cx + side * 0.52 * w, b.bottom() - 0.1 * h,
                     cx + side * 0.4 * w, b.bottom());
        lobe.cubicTo(cx + side * 0.25 * w, b.bottom() - 0.02 * h, inner, b.bottom() - 0.1 * h, inner,
                     b.bottom() - 0.25 * h);
        lobe.closeSubpath();
        p.drawPath(lobe);
    }
    // trachea
    p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF top(b.center().x(), b.top());
    const QPointF fork(b.center().x(), b.top() + 0.38 * h);
    p.drawLine(top, fork);
    p.drawLine(fork, QPointF(b.center().x() - 0.12 * w, b.top() + 0.5 * h));
    p.drawLine(fork, QPointF(b.center().x() + 0.12 * w, b.top() + 0.5 * h));
    p.restore();
}

void airWaves(QPainter& p, const QRectF& b, const QColor& color, double width)
{
    p.save();
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        // Three waves at 20%, 50% and 80% of the height, each with an amplitude of 12% of the
        // height.
        const double y = b.top() + b.height() * (0.2 + 0.3 * i);
        const double amp = b.height() * 0.12;
        QPainterPath wave;
        wave.moveTo(b.left(), y);
        wave.cubicTo(b.left() + b.width() * 0.25, y - amp * 2, b.left() + b.width() * 0.5, y + amp * 2,
                     b.left() + b.width() * 0.75, y);
        // A quadratic tail ends each wave slightly above its baseline at the right edge.
        wave.quadTo(b.left() + b.width() * 0.9, y - amp * 1.2, b.right(), y - amp * 0.2);
        p.drawPath(wave);
    }
    p.restore();
}

void crossOut(QPainter& p, const QRectF& b, const QColor& color, double width)
{
    p.save();
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    // Only one stroke is drawn, from bottom-left to top-right, so the mark is a slash.
    p.drawLine(b.bottomLeft(), b.topRight());
    p.restore();
}

void checkMark(QPainter& p, const QRectF& b, const QColor& color, double width)
{
    p.save();
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The tick starts 55% down the left edge, dips to the bottom at 38% of the width and ends at
    // the top-right corner.
    p.drawPolyline(QPolygonF({QPointF(b.left(), b.top() + b.height() * 0.55),
                              QPointF(b.left() + b.width() * 0.38, b.bottom()), b.topRight()}));
    p.restore();
}

void triangle(QPainter& p, const QPointF& c, double w, double h, bool up, const QColor& color)
{
    // For up, dir is -1, which puts the base at c.y + h/2 and the tip at c.y - h/2; patientConfig
    // relies on this to land the tips on its arrow's ends.
    const double dir = up ? -1.0 : 1.0;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(QPolygonF({QPointF(c.x() - w / 2, c.y() - dir * h / 2), QPointF(c.x() + w / 2, c.y() - dir * h / 2),
                             QPointF(c.x(), c.y() + dir * h / 2)}));
    p.restore();
}

void lightning(QPainter& p, const QRectF& b, const QColor& fill, const QColor& outline)
{
    const double w = b.width();
    const double h = b.height();
    // A six-point outline: upper stroke, step left, lower stroke down to the bottom, then back up
    // to the right.
    QPolygonF bolt({QPointF(b.left() + 0.62 * w, b.top()), QPointF(b.left() + 0.1 * w, b.top() + 0.58 * h),
                    QPointF(b.left() + 0.46 * w, b.top() + 0.58 * h), QPointF(b.left() + 0.34 * w, b.bottom()),
                    QPointF(b.left() + 0.9 * w, b.top() + 0.4 * h), QPointF(b.left() + 0.54 * w, b.top() + 0.4 * h)});
    p.save();
    p.setPen(QPen(outline, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(fill);
    p.drawPolygon(bolt);
    p.restore();
}

void wrench(QPainter& p, const QPointF& c, double size, const QColor& color)
{
    p.save();
    p.translate(c);
    // Rotating after translate tilts the whole wrench by 45° around c.
    p.rotate(-45);
    const double s = size / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(-0.16 * s, -0.5 * s, 0.32 * s, 1.4 * s), 0.1 * s, 0.1 * s);
    QPainterPath jaw;
    jaw.addEllipse(QPointF(0, -0.62 * s), 0.42 * s, 0.42 * s);
    QPainterPath notch;
    notch.addRect(QRectF(-0.14 * s, -1.1 * s, 0.28 * s, 0.55 * s));
    // Subtracting the rectangle from the disc leaves the jaw open at the far end.
    p.drawPath(jaw.subtracted(notch));
    p.restore();
}

} // namespace Kit
