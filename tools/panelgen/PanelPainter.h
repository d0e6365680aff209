#pragma once

#include "tools/panelgen/PanelLayout.h"

#include <QColor>
#include <QImage>
#include <QString>

class QPainter;
class QPainterPath;
class QRectF;

// Paints the device's front panel: housing, display bezel, LEDs, panel keys, encoders, the
// power button and the trigger accessory. With `pressed` every control is drawn pushed in.
class PanelPainter
{
public:
    explicit PanelPainter(const QString& fontFamily);

    QImage paint(bool pressed) const;

private:
    void paintHousing(QPainter& p) const;
    void paintBrand(QPainter& p) const;
    void paintDisplayBezel(QPainter& p) const;
    void paintLeds(QPainter& p) const;
    void paintKey(QPainter& p, const PanelLayout::PanelKey& key, bool pressed) const;
    void paintKeySymbol(QPainter& p, PanelLayout::KeySymbol symbol, const QRectF& face) const;
    void paintEncoder(QPainter& p, const PanelLayout::Encoder& enc, bool pressed) const;
    void paintPowerButton(QPainter& p, bool pressed) const;
    void paintTriggerAccessory(QPainter& p, bool pressed) const;
    void paintLabel(QPainter& p, const QRectF& box, const QString& text, int pixelSize, const QColor& color,
                    bool bold = false) const;

    QString family;
};
