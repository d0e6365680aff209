/*
 * Implements the base field. Its rectangle comes from the normal or zoom picture. paint draws the
 * background chosen by the zoom state and the setting's limit hint, then an optional marker
 * character, then the subclass's paintContent. Availability needs the visible flag and, when there
 * is a gate setting, a gate value of 1.
 */
#include "ui/kit/Field.h"

#include "core/settings/Setting.h"
#include "ui/kit/Resource.h"

#include <QPainter>

namespace {

// Indexed by Marker; slot 0 belongs to NoMarker and is never drawn.
constexpr char16_t markerCharacters[] = {0, 0x25CF, 0x25CB, 0x2611, 0x2610};
// Clear of the cursor frame over the left edge.
constexpr QPoint markerOrigin(Field::edgeMargin + 1, 18);

// Calls check() on a non-null image before its pixmap is used and returns the pointer unchanged,
// so a null image stays null.
const QuiloImage* checked(const QuiloImage* image)
{
    if (image)
        image->check();
    return image;
}

} // namespace

Field::Field(const BasicsPath& path, Setting* setting, BasicSetting* gate, const ItemImage& image)
    : image(image)
    , path(path)
    , setting(setting)
    , gate(gate)
{
}

Field::~Field() = default;

bool Field::isAvailable() const
{
    return visible && (!gate || gate->get() == 1);
}

int Field::limitHint() const
{
    return setting ? setting->getLimitHint() : 0;
}

QRect Field::rect(bool zoomed) const
{
    const QuiloImage* const picture = checked(zoomed ? image.zoom : image.normal);
    return picture ? QRect(QPoint(0, 0), picture->pixmap.size()) : QRect();
}

void Field::paint(QPainter* painter, const QPoint& topLeft, bool zoomed, int value)
{
    const QuiloImage* background;
    // When zoomed, hint 1 picks the warning picture; when unzoomed, hint 2 picks the limit
    // picture; any other hint keeps the plain picture. A null picture is simply not drawn.
    if (zoomed)
        background = limitHint() == 1 ? image.zoomWarn : image.zoom;
    else
        background = limitHint() == 2 ? image.limit : image.normal;
    if (checked(background))
        painter->drawPixmap(topLeft, background->pixmap);
    // Marker values outside 1 to 4 draw nothing. A field that cannot be selected draws its marker
    // grey.
    if (marker > NoMarker && marker <= EmptyBox) {
        painter->setFont(Resource::getFont(global::resource->fieldFontSize));
        painter->setPen(isSelectable() ? Qt::black : Qt::darkGray);
        painter->drawText(topLeft + markerOrigin, QString(QChar(markerCharacters[marker])));
    }
    paintContent(painter, topLeft, zoomed, value);
}
