#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

// What a picture's painter gets: the picture's size, the variant of its family (a battery
// level, a patient group, a key state ...) and the font family to write with.
struct PictureContext
{
    QSize size;
    int variant;
    QString family;

    QRectF rect() const { return QRectF(0, 0, size.width(), size.height()); }
    QFont font(double pixelSize, bool bold = false) const;
};

// The display's colours, defined once for every picture.
namespace Ink {
constexpr QColor black(0, 0, 0);
constexpr QColor white(255, 255, 255);
constexpr QColor text(20, 24, 30);
constexpr QColor frame(58, 66, 80);
constexpr QColor blue(18, 84, 168);
constexpr QColor darkBlue(14, 46, 104);
constexpr QColor lightBlue(214, 230, 248);
constexpr QColor green(24, 150, 60);
constexpr QColor red(210, 30, 36);
constexpr QColor yellow(250, 214, 40);
constexpr QColor orange(236, 128, 20);
constexpr QColor cyan(80, 214, 236);
constexpr QColor grey(206, 210, 216);
constexpr QColor midGrey(140, 146, 156);
constexpr QColor darkGrey(88, 94, 104);
} // namespace Ink

// Patient groups as the value pictures and start-menu items show them.
enum PatientGroup { Infant = 0, Child = 1, Adult = 2 };

// Shapes shared by several pictures.
namespace Kit {
// A rounded bar with a top-lit vertical gradient and a thin outline.
void bar(QPainter& p, const QRectF& r, double radius, const QColor& top, const QColor& bottom, const QColor& outline);
void text(QPainter& p, const QRectF& box, const QString& s, const QFont& font, const QColor& color,
          int flags = 0x0084 /* Qt::AlignCenter */);
// A standing person; `scale` 1 is about 20 pixels tall.
void person(QPainter& p, const QPointF& feet, double scale, const QColor& color);
void bell(QPainter& p, const QPointF& centre, double size, const QColor& color);
void heart(QPainter& p, const QPointF& centre, double size, const QColor& color);
void lung(QPainter& p, const QRectF& box, const QColor& color);
void airWaves(QPainter& p, const QRectF& box, const QColor& color, double width);
void crossOut(QPainter& p, const QRectF& box, const QColor& color, double width);
void checkMark(QPainter& p, const QRectF& box, const QColor& color, double width);
void triangle(QPainter& p, const QPointF& centre, double w, double h, bool up, const QColor& color);
void lightning(QPainter& p, const QRectF& box, const QColor& fill, const QColor& outline);
void wrench(QPainter& p, const QPointF& centre, double size, const QColor& color);
} // namespace Kit
