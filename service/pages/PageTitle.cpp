/*
 * Draws a title in black, left-aligned and vertically centred in its box at the title font size;
 * `flags` gives the text-length tests that alignment.
 */
#include "service/pages/PageTitle.h"

#include "ui/kit/Resource.h"

#include <QPainter>

namespace PageTitle {

int flags()
{
    return Qt::AlignLeft | Qt::AlignVCenter;
}

void draw(QPainter& painter, const QRect& titleBox, const QString& title)
{
    painter.setPen(Qt::black);
    painter.setFont(Resource::getFont(global::resource->titleFontSize));
    painter.drawText(titleBox, flags(), title);
}

} // namespace PageTitle
