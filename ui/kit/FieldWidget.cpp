/*
 * Lets several field widgets share one zoom editor. Press and step calls remember the edited field
 * and forward to the editor. The widget releases the editor when it is destroyed, hidden by the
 * program or disabled. The editor is held through a QPointer, so an editor that has been destroyed
 * reads as null here.
 */
#include "ui/kit/FieldWidget.h"

#include "ui/kit/Field.h"
#include "ui/kit/ZoomWidget.h"

#include <QHideEvent>

FieldWidget::FieldWidget(QWidget* parent, ZoomWidget* zoom)
    : QWidget(parent)
    , zoom(zoom)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

FieldWidget::~FieldWidget()
{
    // The editor must not keep a pointer to a widget that is going away.
    if (zoom)
        zoom->release(this);
}

void FieldWidget::hideEvent(QHideEvent* event)
{
    // Spontaneous hides come from the window system, and they leave the edit open.
    if (zoom && !event->spontaneous())
        zoom->release(this);
    QWidget::hideEvent(event);
}

void FieldWidget::changeEvent(QEvent* event)
{
    if (zoom && event->type() == QEvent::EnabledChange && !isEnabled())
        zoom->release(this);
    QWidget::changeEvent(event);
}

void FieldWidget::releaseZoom(const Field* field) const
{
    if (zoom)
        zoom->release(field);
}

bool FieldWidget::buttonPress(Field* field, const QRect& fieldRect)
{
    editField = field;
    // Without an editor or a zoom picture the press returns false, so callers treat it as not
    // taken.
    if (zoom && field && field->image.zoom)
        return zoom->open(this, fieldRect);
    return false;
}

bool FieldWidget::stepDown(Field* field)
{
    editField = field;
    // A step while no editor is open is not taken; EPWidget then turns it into a press.
    if (!isZoomOpen())
        return false;
    zoom->stepDown(this);
    return true;
}

bool FieldWidget::stepUp(Field* field)
{
    editField = field;
    if (!isZoomOpen())
        return false;
    zoom->stepUp(this);
    return true;
}

bool FieldWidget::isZoomOpen() const
{
    return zoom && zoom->editedWidget() != nullptr;
}

ZoomWidget* FieldWidget::getZoom() const
{
    return zoom;
}
