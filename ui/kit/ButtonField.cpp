/*
 * Paints a menu item's text and, when a view setting is given, that setting's current value
 * right-aligned beside it. layout computes both rectangles for painting and for the text-length
 * test. The text and its alignment come from the attributes of the item's repository entry.
 */
#include "ui/kit/ButtonField.h"

#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/texts/Basics.h"
#include "ui/kit/Resource.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

// With a value text of width w: the item text ends at 257 - w, the value spans 260 - w to 259.
constexpr int textEnd = 257;
constexpr int valueLeft = 260;
constexpr int valueRight = 259;

} // namespace

ButtonField::ButtonField(const BasicsPath& path, Setting* view, const ItemImage& image, BasicSetting* gate)
    : Field(path, view, gate, image)
{
    // Without a repository or an entry with attributes, the field keeps an empty text and left
    // alignment.
    if (!global::basics)
        return;
    QList<NameValue> attributes;
    if (!global::basics->getTagAttributes(path, attributes))
        return;
    for (const NameValue& attribute : std::as_const(attributes)) {
        if (attribute.name == QLatin1String("text"))
            text = attribute.value;
        else if (attribute.name == QLatin1String("center"))
            alignment = Qt::AlignCenter;
    }
}

void ButtonField::layout(const QString& valueText, bool zoomed, QRect& textRect, QRect& valueRect) const
{
    // Plain items keep their text where it stood when the zoom editor magnifies them: the zoom picture
    // is centred over the item, so the text is centred with it.
    const QRect normal = rect(false);
    const QRect field = rect(zoomed);
    // Half the extra width of the zoomed field. For example, with a normal width of 300 and a
    // zoomed width of 340, everything shifts 20 pixels right, so the text stays centred under the
    // zoom picture.
    const QPoint offset((field.width() - normal.width()) / 2, 0);
    const int height = field.height();
    if (valueText.isEmpty()) {
        // Without a value, the text runs up to the edge margin of the normal field.
        textRect = QRect(QPoint(image.txtXOffs, 0), QPoint(normal.right() - edgeMargin, height - 1)).translated(offset);
        valueRect = QRect();
        return;
    }
    // Worked example: a value 30 pixels wide gives a text ending at 227 and a value spanning 230
    // to 259, leaving a 2-pixel gap.
    const int w = QFontMetrics(Resource::getFont(global::resource->fieldFontSize)).horizontalAdvance(valueText);
    textRect = QRect(QPoint(image.txtXOffs, 0), QPoint(textEnd - w, height - 1)).translated(offset);
    valueRect = QRect(QPoint(valueLeft - w, 0), QPoint(valueRight, height - 1)).translated(offset);
}

void ButtonField::paintContent(QPainter* painter, const QPoint& topLeft, bool zoomed, int /*value*/)
{
    const QString valueText = setting ? QString::number(setting->get()) : QString();
    const QString& itemText = text.qstring();
    if (itemText.isEmpty() && valueText.isEmpty())
        return;
    QRect textRect;
    QRect valueRect;
    layout(valueText, zoomed, textRect, valueRect);
    painter->setFont(Resource::getFont(global::resource->fieldFontSize));
    // Gray marks an item that cannot be selected.
    painter->setPen(isSelectable() ? Qt::black : Qt::darkGray);
    painter->drawText(textRect.translated(topLeft), alignment, itemText);
    if (!valueText.isEmpty())
        painter->drawText(valueRect.translated(topLeft), Qt::AlignRight | Qt::AlignVCenter, valueText);
}

mkList<TLT::Test> ButtonField::getTextLengthTests()
{
    mkList<TLT::Test> tests;
    if (text.qstring().isEmpty())
        return tests;
    QRect textRect;
    QRect valueRect;
    // The room is measured beside the maximum value's text. Only the item text is tested, not the
    // value.
    layout(setting ? QString::number(setting->getMaxValue()) : QString(), false, textRect, valueRect);
    tests.append(TLT::Test(text, textRect.size(), global::resource->fieldFontSize, QStringLiteral("menu"), alignment));
    return tests;
}
