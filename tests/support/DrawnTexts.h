#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QStringList>
#include <QTextItem>
#include <QWidget>

// A paint device that keeps the texts painted on it, in painting order: what a widget shows, read
// as text rather than from the objects behind it.
class DrawnTexts : public QPaintDevice
{
public:
    explicit DrawnTexts(const QSize& size)
        : canvas(size)
        , engine(texts)
    {
    }
    ~DrawnTexts() override = default;

    QPaintEngine* paintEngine() const override { return &engine; }

    QStringList texts;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return canvas.width();
        case PdmHeight:
            return canvas.height();
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 96; // dots per inch and millimetres alike: only the pixel sizes matter here
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        explicit Engine(QStringList& texts)
            : QPaintEngine(AllFeatures)
            , drawn(texts)
        {
        }
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { drawn.append(item.text()); }
        Type type() const override { return User; }

    private:
        QStringList& drawn;
    };

    QSize canvas;
    mutable Engine engine;
};

// The texts `widget` paints, in painting order.
inline QStringList drawnTexts(QWidget& widget)
{
    DrawnTexts device(widget.size());
    widget.render(&device);
    return device.texts;
}
