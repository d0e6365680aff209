#pragma once

#include "ui/kit/EPField.h"
#include "ui/kit/FieldWidget.h"

// A widget showing exactly one setting field: the value box above an encoder.
class EPWidget : public FieldWidget
{
    Q_OBJECT

public:
    EPWidget(Setting* setting, QWidget* parent, ZoomWidget* zoom, const ItemImage& image);

    // Nothing happens unless the widget is visible and enabled. A step goes to the open zoom editor;
    // without one it acts as a press, so the first turn only opens the editor.
    void buttonPress();
    void stepDown();
    void stepUp();

    EPField& getField() { return field; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isActive() const { return isVisible() && isEnabled(); }

    EPField field;
};
