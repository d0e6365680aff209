#pragma once

#include "ui/kit/DoubleBufferWidget.h"

#include <QFont>
#include <QRect>
#include <QStaticText>

class BasicSetting;
struct InputDataHdr;
struct ScreenContext;
struct VentilatorStatus;

// The airway-pressure dial: a pie from twelve o'clock following the pressure, a line at the highest
// pressure since the last change of the breath phase and a dotted line at the pressure limit pMax.
// The scale is twice as fine up to 30 mbar as above it.
class Manometer : public DoubleBufferWidget
{
    Q_OBJECT

public:
    static constexpr float maxPressure = 80.0f;
    static constexpr float minPressure = -5.0f;
    static constexpr float fineScaleEnd = 30.0f;

    Manometer(const ScreenContext& context, QWidget* parent);

    // Degrees clockwise from twelve o'clock for pressure `p` in mbar.
    static float angle(float p);
    // The end point of a marker line at pressure `p`.
    QPoint markerEnd(float p) const;

    float currentPressure() const { return current; }
    float peakPressure() const { return peak; }
    int pMaxPressure() const { return pMax; }
    const QRect& dial() const { return dialRect; }
    const QPixmap& picture() const { return buffer; }
    // The baseline point of the unit label.
    QPoint unitLabelPoint() const;

private slots:
    void newSensorData(const InputDataHdr& inputData);
    void event_ventilationphaseChanged(const VentilatorStatus& status);
    void pmax_changed(const BasicSetting& setting, bool update);
    void pmax_changed(const BasicSetting& setting) { pmax_changed(setting, true); }

private:
    void draw(float value, int pMaxValue, bool resetPeak, bool force);

    QRect dialRect;
    float current = -5.0f;
    float peak = 0.0f;
    int pMax = 0;
    QFont font;
    // "mbar": laid out once, not shaped again at every redraw; drawn at its baseline point.
    QStaticText unitLabel;
    QPointF unitLabelTopLeft;
};
