#pragma once

#include <QEvent>
#include <QObject>

// Counts the paint events of the widgets it is installed on: what an idle tick must not cause.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};
