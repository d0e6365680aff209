#include "ui/kit/FieldWidget.h"

#include "ui/kit/Field.h"
#include "ui/kit/ZoomWidget.h"

FieldWidget::FieldWidget(QWidget* parent, ZoomWidget* zoom)
    : QWidget(parent)
    , zoom(zoom)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

FieldWidget::~FieldWidget()
{
    // The editor must not keep a pointer to a widget that is going away.
    if (zoom && zoom->editedWidget() == this && editField)
        zoom->hide();
}

bool FieldWidget::buttonPress(Field* field, const QRect& fieldRect)
{
    editField = field;
    if (zoom && field && field->image.zoom)
        return zoom->open(this, fieldRect);
    return false;
}

bool FieldWidget::stepDown(Field* field)
{
    editField = field;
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
