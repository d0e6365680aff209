#pragma once

#include "core/texts/BasicsPath.h"
#include "core/texts/TLTTest.h"
#include "core/texts/mkList.h"
#include "ui/kit/ItemImage.h"

#include <QPoint>
#include <QRect>

class BasicSetting;
class QPainter;
class Setting;

// One drawable, selectable entry of the display: a menu row or the value box above an encoder. It
// paints its background picture, an optional marker and its content (a scrolling menu draws its
// scroll arrows beside its rows, never over one).
class Field
{
public:
    enum Marker { NoMarker = 0, FilledCircle = 1, EmptyCircle = 2, CheckedBox = 3, EmptyBox = 4 };

    Field(const BasicsPath& path, Setting* setting, BasicSetting* gate, const ItemImage& image);
    virtual ~Field();
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    virtual bool isSelectable() const { return selectable; }
    // Visible and not switched off by its gate setting.
    virtual bool isAvailable() const;
    virtual int stepUp(int value) { return value; }
    virtual int stepDown(int value) { return value; }
    // Background and marker, then the content. `value` is shown when zoomed.
    virtual void paint(QPainter* painter, const QPoint& topLeft, bool zoomed, int value);
    virtual mkList<TLT::Test> getTextLengthTests() { return {}; }

    // The rectangle of the zoom picture when zoomed, else of the normal picture, at the origin.
    QRect rect(bool zoomed) const;

    // What a field draws keeps this far from its edges: the menu's cursor frame covers them.
    static constexpr int edgeMargin = 2;

    ItemImage image;
    bool visible = true;
    bool selectable = true;
    BasicsPath path;
    Setting* setting = nullptr;
    BasicSetting* gate = nullptr;
    int marker = NoMarker;

protected:
    virtual void paintContent(QPainter* /*painter*/, const QPoint& /*topLeft*/, bool /*zoomed*/, int /*value*/) {}
    // The setting's limit-hint state, 0 without a setting.
    int limitHint() const;
};
