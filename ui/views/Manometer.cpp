/*
 * Manometer draws the airway-pressure dial into its double buffer. The picture is copied in once;
 * each draw restores the dial area from it, paints the pressure pie, the peak and pMax lines, the
 * ring, the hub and the unit label, and repaints only the dial. Pressure comes from IoManager
 * sensor data, the peak restarts at each ventilation phase change, and pMax follows its setting.
 * angle maps pressure to degrees, markerEnd turns that into a point on the dial edge, and draw
 * skips changes under half a millibar.
 */
#include "ui/views/Manometer.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"
#include "core/io/SensorName.h"
#include "resources/Path.h"
#include "ui/kit/Resource.h"
#include "ui/views/LiveSettings.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr int fontSize = 13;
// The dial takes 78% of the width; the remaining 22% becomes the margin m in the constructor.
constexpr float dialShare = 0.78f;
// Pressure changes under 0.5 mbar are not redrawn unless a redraw is forced.
constexpr float redrawStep = 0.5f;
// Below any pressure, so the next value drawn becomes the peak.
constexpr float peakRestart = -100.0f;
constexpr float pi = 3.14159265358979f;
const QColor hubColour(Qt::gray);

// The widget is as large as the manometer picture, which is checked before its size is read.
QRect pictureRect()
{
    const QuiloImage& image = global::resource->manometerImage;
    image.check();
    return QRect(QPoint(0, 0), image.pixmap.size());
}

QPen markerPen(const QColor& colour, int width, Qt::PenStyle style)
{
    return QPen(colour, width, style, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

Manometer::Manometer(const ScreenContext& context, QWidget* parent)
    : DoubleBufferWidget(parent, pictureRect())
    , font(Resource::getFont(fontSize))
    , unitLabel(QStringLiteral("mbar"))
{
    unitLabel.setTextFormat(Qt::PlainText);
    unitLabel.prepare(QTransform(), font);
    // A static text is placed by its top left corner, one ascent above the baseline.
    unitLabelTopLeft = QPointF(unitLabelPoint()) - QPointF(0.0, QFontMetricsF(font).ascent());
    const int w = width();
    const int h = height();
    // With a picture 200 wide and high, m = 44 and the dial runs from (43, 42) to (155, 155).
    const int m = int(float(w) - dialShare * float(w));
    dialRect = QRect(QPoint(m - 1, m - 2), QPoint(w - 1 - m, h - 1 - m));
    // The whole picture goes into the buffer once; later draws only restore the dial area.
    QPainter(&buffer).drawPixmap(0, 0, global::resource->manometerImage.pixmap);
    Setting& pMaxSetting = liveSetting(context.settings, PATH::settings_pMax);
    CRVX_CALL(Diagnostics::Error, connect(&context.io, &IoManager::newSensorData, this, &Manometer::newSensorData));
    CRVX_CALL(Diagnostics::Error, connect(&context.io, &IoManager::event_ventilationphaseChanged, this,
                                          &Manometer::event_ventilationphaseChanged));
    CRVX_CALL(Diagnostics::Error, connect(&pMaxSetting, &BasicSetting::changed, this,
                                          qOverload<const BasicSetting&>(&Manometer::pmax_changed)));
    // The pressure limit starts from the setting; later values arrive through pmax_changed.
    pMax = pMaxSetting.get();
}

QPoint Manometer::unitLabelPoint() const
{
    return QPoint((width() - 1) / 2 - 37, (height() - 1) / 2 - 9);
}

// Example: 20 mbar gives 120°, 30 gives 180°, 50 gives 180 + 60 = 240°, and 80 or more gives 330°;
// -5 or less gives -30°, counter-clockwise.
float Manometer::angle(float p)
{
    const float clamped = qMax(qMin(p, maxPressure), minPressure);
    return 6.0f * qMin(clamped, fineScaleEnd) + 3.0f * qMax(clamped - fineScaleEnd, 0.0f);
}

QPoint Manometer::markerEnd(float p) const
{
    // t turns the clockwise angle into sin and cos with y pointing down: 0° gives (cx, cy - r),
    // twelve o'clock, and 90° gives (cx + r, cy), three o'clock.
    const int cx = (width() - 1) / 2 + 1;
    const int cy = (height() - 1) / 2;
    const float r = float(dialRect.width()) * 0.5f - 1.0f;
    const float t = pi * (1.0f - angle(p) / 180.0f);
    return QPoint(int(float(cx) + r * std::sin(t)), int(float(cy) + r * std::cos(t)));
}

void Manometer::newSensorData(const InputDataHdr& inputData)
{
    // Only a header with exactly one block, on the PAW channel, is used; anything else is dropped.
    if (inputData.count != 1 || !inputData.blocks || inputData.blocks[0].channel != PAW)
        return;
    draw(sensorRawToValue(inputData.blocks[0].mean(), PAW), pMax, false, false);
}

void Manometer::event_ventilationphaseChanged(const VentilatorStatus&)
{
    // Restarting the peak below every pressure and forcing the redraw moves the peak line to the
    // present pressure at each phase change.
    peak = peakRestart;
    draw(current, pMax, false, true);
}

void Manometer::pmax_changed(const BasicSetting& setting, bool update)
{
    pMax = setting.get();
    if (update)
        draw(current, pMax, false, true);
}

void Manometer::draw(float value, int pMaxValue, bool resetPeak, bool force)
{
    // A new peak or a reset always redraws. Otherwise a change under redrawStep from the last
    // drawn value is skipped: drawn at 10.0, a value of 10.3 is skipped and 10.6 is drawn, since
    // current only moves on a redraw.
    if (resetPeak || value > peak)
        peak = value;
    else if (std::fabs(value - current) < redrawStep && !force)
        return;
    current = value;

    const Resource& look = *global::resource;
    QPainter painter(&buffer);
    painter.drawPixmap(dialRect, look.manometerImage.pixmap, dialRect);
    painter.setPen(Qt::NoPen);
    // Negative pressure gets the second colour.
    painter.setBrush(value >= 0.0f ? look.manometerColors[0] : look.manometerColors[1]);
    // Qt pie angles are sixteenths of a degree counter-clockwise from three o'clock, so 90 * 16
    // starts at twelve o'clock and the negative span runs clockwise; a negative pressure's pie
    // runs the other way.
    painter.drawPie(dialRect, 90 * 16, -int(angle(value) * 16.0f));

    const QPoint centre((width() - 1) / 2 + 1, (height() - 1) / 2);
    painter.setPen(markerPen(look.manometerColors[0], 2, Qt::SolidLine));
    painter.drawLine(centre, markerEnd(peak));
    painter.setPen(markerPen(look.manometerColors[2], 3, Qt::DotLine));
    painter.drawLine(centre, markerEnd(float(pMaxValue)));

    painter.setPen(markerPen(Qt::black, 2, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(dialRect);
    painter.setPen(hubColour);
    painter.setBrush(hubColour);
    painter.drawEllipse(QRect(QPoint(centre.x() - 3, centre.y() - 2), QPoint(centre.x() + 1, centre.y() + 2)));

    painter.setPen(Qt::black);
    painter.setFont(font);
    painter.drawStaticText(unitLabelTopLeft, unitLabel);
    // Only the dial area changed in the buffer, so only it is repainted.
    update(dialRect);
}
