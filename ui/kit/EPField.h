#pragma once

#include "ui/kit/Field.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <array>

class QuiloImage;

// A field bound to a setting: shows its name, value and unit (or a value picture, or a check box) and
// steps the value through the setting-limit previews.
class EPField : public Field
{
public:
    EPField(Setting* setting, const ItemImage& image);
    // The field edits `edit` when given, else ticks `checkbox`.
    EPField(Setting* edit, Setting* checkbox, BasicSetting* gate, const ItemImage& image);

    bool isSelectable() const override;
    int stepUp(int value) override;
    int stepDown(int value) override;
    mkList<TLT::Test> getTextLengthTests() override;

    bool isCheckbox() const { return checkbox; }

protected:
    void paintContent(QPainter* painter, const QPoint& topLeft, bool zoomed, int value) override;

private:
    enum Part { Label = 0, Unit = 1, Number = 2 };

    // The texts, fonts, colour and rectangles of value `value` (rectangles relative to the field).
    void layout(int value, bool zoomed, bool wide, const QuiloImage* picture);
    void layoutWide(bool zoomed, const QuiloImage* picture);
    void layoutNarrow(bool zoomed, bool mapped);
    // The number as the field writes it: in decimal, with the setting's decimals.
    QString numberText(int value) const;
    // The widest of the numbers the field can show, in `font`.
    QString widestNumber(const QFont& font) const;
    // The room the widest number takes in the number font (in the narrow layout with its gaps).
    int widestNumberWidth() const;
    // The value's picture in the given state, null when it has none.
    const QuiloImage* valuePicture(int value, bool zoomed) const;
    bool hasMappedText(int value) const;
    bool isHiddenNow() const;

    bool checkbox = false;
    QFont nameFont;
    QFont numberFont;
    std::array<QRect, 3> rects;
    std::array<QString, 3> texts;
    QColor textColor;
    std::array<int, 3> flags{};
};
