/*
 * Wraps one EPField in a widget fixed to the size of the field's normal picture. It repaints when
 * the setting's value, limit hint or preset changes, and paints the field unzoomed at the origin
 * with the setting's current value. Encoder steps and presses go through the FieldWidget base to
 * the zoom editor, and a step the editor did not take becomes a press.
 */
#include "ui/kit/EPWidget.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/settings/Setting.h"

#include <QPainter>

EPWidget::EPWidget(Setting* setting, QWidget* parent, ZoomWidget* zoom, const ItemImage& image)
    : FieldWidget(parent, zoom)
    , field(setting, image)
{
    // A field without a normal picture has an empty rectangle, which gives the widget a zero size.
    setFixedSize(field.rect(false).size());
    const auto repaint = [this] { update(); };
    CRVX_CALL(Diagnostics::Error, connect(setting, &BasicSetting::changed, this, repaint));
    CRVX_CALL(Diagnostics::Error, connect(setting, &Setting::limitHintChanged, this, repaint));
    CRVX_CALL(Diagnostics::Error, connect(setting, &Setting::presetChanged, this, repaint));
}

void EPWidget::buttonPress()
{
    if (isActive())
        FieldWidget::buttonPress(&field, field.rect(false));
}

void EPWidget::stepDown()
{
    if (isActive() && !FieldWidget::stepDown(&field))
        FieldWidget::buttonPress(&field, field.rect(false));
}

void EPWidget::stepUp()
{
    if (isActive() && !FieldWidget::stepUp(&field))
        FieldWidget::buttonPress(&field, field.rect(false));
}

void EPWidget::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    field.paint(&painter, QPoint(0, 0), false, field.setting->get());
}
