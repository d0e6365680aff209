#pragma once

#include "core/texts/I18nString.h"
#include "ui/kit/Field.h"

// A field with a fixed text from its repository entry and, optionally, the live value of a
// read-only ("view") setting at its right end.
class ButtonField : public Field
{
public:
    ButtonField(const BasicsPath& path, Setting* view, const ItemImage& image, BasicSetting* gate);

    mkList<TLT::Test> getTextLengthTests() override;

    const I18nString& getText() const { return text; }
    void setTextArg(const QString& arg) { text.setArg(arg); }

protected:
    void paintContent(QPainter* painter, const QPoint& topLeft, bool zoomed, int value) override;

private:
    // The item text's and the value's rectangles for a value text of `valueText`, relative to the field.
    void layout(const QString& valueText, bool zoomed, QRect& textRect, QRect& valueRect) const;

    I18nString text;
    int alignment = Qt::AlignLeft | Qt::AlignVCenter;
};
