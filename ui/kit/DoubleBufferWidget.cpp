/*
 * Keeps a picture of the widget's size filled with the background colour. Painting copies only the
 * damaged rectangle of it to the screen.
 */
#include "ui/kit/DoubleBufferWidget.h"

#include "ui/kit/Resource.h"

#include <QPaintEvent>
#include <QPainter>

DoubleBufferWidget::DoubleBufferWidget(QWidget* parent, const QRect& geometry)
    : QWidget(parent)
    , buffer(geometry.size())
{
    setGeometry(geometry);
    // The copy covers every damaged pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    clearBuffer();
}

void DoubleBufferWidget::clearBuffer()
{
    buffer.fill(Resource::instance().bgColor);
}

void DoubleBufferWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect r = event->rect();
    painter.drawPixmap(r, buffer, r);
}
