/*
 * Runs a floating zoom editor over its parent widget. open() takes the edit field and setting from
 * a FieldWidget, seeds the pending value from the setting's preview, sizes itself to the field's
 * rect(true) and centres itself over the field. Steps change only the pending value and restart
 * the single-shot timer. confirmValue() writes the value to the setting, or emits the field's path
 * when it has no setting. Every way of closing goes through reset(), so widget, field, setting,
 * timer and value are always cleared together.
 */
#include "ui/kit/ZoomWidget.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingLimits.h"
#include "ui/kit/Field.h"
#include "ui/kit/FieldWidget.h"

#include <QHideEvent>
#include <QPainter>

ZoomWidget::ZoomWidget(QWidget* parent)
    : QWidget(parent)
    , timeoutT(this)
{
    // The timer's timeout calls hide(), which discards the pending value.
    QWidget::setVisible(false);
    timeoutT.setInterval(timeoutMs);
    timeoutT.setSingleShot(true);
    CRVX_CALL(Diagnostics::Error, connect(&timeoutT, &QTimer::timeout, this, &ZoomWidget::hide));
}

bool ZoomWidget::open(FieldWidget* w, const QRect& fieldRect)
{
    // A press on another widget only closes the editor and counts as taken; a second press is
    // needed to open on that widget.
    if (fieldWidget && !isSameEdit(w)) {
        hide();
        return true;
    }
    if (fieldWidget) {
        confirmValue();
        return false;
    }
    fieldWidget = w;
    field = w->getEditField();
    setting = field ? field->setting : nullptr;
    // Without a setting the pending value stays 0.
    value = setting ? SettingLimits::previewCurrent(*setting) : 0;
    resize(field ? field->rect(true).size() : QSize());
    positionWindow(fieldRect);
    timeoutT.start();
    raise();
    show();
    update();
    return true;
}

bool ZoomWidget::isSameEdit(const FieldWidget* w) const
{
    return w == fieldWidget && field && w->getEditField() == field && field->setting == setting
           && field->isAvailable() && field->isSelectable();
}

void ZoomWidget::release(const Field* f)
{
    if (fieldWidget && f == field)
        hide();
}

void ZoomWidget::release(const FieldWidget* w)
{
    if (fieldWidget && w == fieldWidget)
        hide();
}

void ZoomWidget::positionWindow(const QRect& fieldRect)
{
    QWidget* const parent = parentWidget();
    if (!parent)
        return;
    // Goes through global coordinates, so the field widget may sit at any depth below the parent.
    const QPoint topLeft = parent->mapFromGlobal(fieldWidget->mapToGlobal(fieldRect.topLeft()));
    // Centres the larger editor over the field and clamps it to the parent's edges; e.g. an editor
    // 200 wide over a field 100 wide at x 30 gives 30 - 50 = -20, clamped to 0.
    int x = qMax(0, topLeft.x() - (width() - fieldRect.width()) / 2);
    int y = qMax(0, topLeft.y() - (height() - fieldRect.height()) / 2);
    if (x + width() > parent->width())
        x = parent->width() - width();
    if (y + height() > parent->height())
        y = parent->height() - height();
    move(x, y);
}

void ZoomWidget::stepDown(FieldWidget* w)
{
    step(w, false);
}

void ZoomWidget::stepUp(FieldWidget* w)
{
    step(w, true);
}

void ZoomWidget::step(FieldWidget* w, bool up)
{
    if (!fieldWidget)
        return;
    if (!isSameEdit(w)) {
        hide(); // a turn elsewhere discards the pending value and goes nowhere
        return;
    }
    // The field decides the step size and any bounds.
    value = up ? field->stepUp(value) : field->stepDown(value);
    update();
    timeoutT.start();
}

void ZoomWidget::confirmValue()
{
    CRVX_ASSERT(Diagnostics::Error, fieldWidget);
    CRVX_ASSERT(Diagnostics::Error, field);
    // What the value is stored into may change the screen and end the edit on the way.
    Field* const edited = field;
    if (edited && edited->setting) {
        edited->setting->set(value, edited->setting->getEditPatient());
        if (global::settingManager)
            SettingLimits::resetLimitHints();
    } else if (edited) {
        // A field without a setting is confirmed by reporting its path as a selection.
        emit itemSelected(edited->path);
    }
    hide();
}

// Limit hints are reset only when an edit was actually open, so repeated hides leave them alone.
void ZoomWidget::reset()
{
    const bool wasOpen = fieldWidget != nullptr;
    fieldWidget = nullptr;
    field = nullptr;
    setting = nullptr;
    timeoutT.stop();
    value = 0;
    if (wasOpen && global::settingManager)
        SettingLimits::resetLimitHints();
}

void ZoomWidget::hide()
{
    reset();
    QWidget::setVisible(false);
}

// Catches hide() and setVisible(false) called through a QWidget pointer, which bypass the
// non-virtual QWidget::hide.
void ZoomWidget::setVisible(bool visible)
{
    if (!visible)
        reset();
    QWidget::setVisible(visible);
}

// Non-spontaneous hides come from the application, such as an ancestor being hidden; spontaneous
// ones from the window system leave the edit open.
void ZoomWidget::hideEvent(QHideEvent* event)
{
    // Also closed when the screen under it is hidden.
    if (!event->spontaneous())
        reset();
    QWidget::hideEvent(event);
}

// Draws the field magnified with the pending value, not the setting's stored one.
void ZoomWidget::paintEvent(QPaintEvent* /*event*/)
{
    CRVX_ASSERT(Diagnostics::Error, fieldWidget);
    if (!field)
        return;
    QPainter painter(this);
    field->paint(&painter, QPoint(0, 0), true, value);
}
