#pragma once

#include <QPixmap>
#include <QWidget>

// Base of the screens that draw into an off-screen picture of their size; painting copies the
// damaged part of the picture. Subclasses draw into `buffer` and update what they changed.
class DoubleBufferWidget : public QWidget
{
    Q_OBJECT

public:
    DoubleBufferWidget(QWidget* parent, const QRect& geometry);

    void clearBuffer();

protected:
    void paintEvent(QPaintEvent* event) override;

    QPixmap buffer;
};
