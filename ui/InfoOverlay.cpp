/*
 * Draws the warning text centred in its rectangle, switching between a shown and a hidden phase on
 * each tick of a repeating timer. setText repaints only when the text or colour changes.
 */
#include "ui/InfoOverlay.h"

#include "core/diagnostics/Diagnostics.h"
#include "ui/kit/Resource.h"

#include <QPainter>

InfoOverlay::InfoOverlay(QWidget* parent)
    : QWidget(parent)
    , timer(this)
    , font(Resource::getFont(Resource::instance().overlayFontSize))
{
    setGeometry(global::resource->overlayRect);
    // Mouse clicks pass through to the mode screen beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer.setInterval(blinkMs);
    CRVX_CALL(Diagnostics::Error, connect(&timer, &QTimer::timeout, this, &InfoOverlay::tick));
    timer.start();
}

void InfoOverlay::setText(const QString& text, const QColor& newColour)
{
    if (text == shownText && newColour == colour)
        return;
    shownText = text;
    colour = newColour;
    update();
}

void InfoOverlay::tick()
{
    blink = !blink;
    // Without a text both phases look alike: a repaint would only repaint what lies beneath.
    if (!shownText.isEmpty())
        update();
}

void InfoOverlay::paintEvent(QPaintEvent* /*event*/)
{
    // The hidden phase draws nothing, so what lies beneath shows. Because blink starts false, a
    // new overlay first shows its text at the first tick, 500 ms in.
    if (!blink || shownText.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(rect(), Qt::AlignCenter, shownText);
}
