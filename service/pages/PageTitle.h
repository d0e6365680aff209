#pragma once

#include <QString>

class QPainter;
class QRect;

// The service screens and pages share one layout: the title left-aligned in the picture store's title
// box at the title font size.
namespace PageTitle {

void draw(QPainter& painter, const QRect& titleBox, const QString& title);
// The flags the title is drawn with (its text-length tests use the same).
int flags();

} // namespace PageTitle
