#pragma once

#include <QPointer>
#include <QWidget>

class Field;
class ZoomWidget;

// Base of the widgets that show fields: it hands the field under the cursor to the zoom editor.
class FieldWidget : public QWidget
{
    Q_OBJECT

public:
    FieldWidget(QWidget* parent, ZoomWidget* zoom);
    ~FieldWidget() override;

    // Remembers the field and opens the zoom editor on it when the field has a zoom picture; the
    // result is the editor's (true: it took the press).
    bool buttonPress(Field* field, const QRect& fieldRect);
    // Remember the field; true when an open zoom editor took the step.
    bool stepDown(Field* field);
    bool stepUp(Field* field);
    // The zoom editor edits some widget.
    bool isZoomOpen() const;

    Field* getEditField() const { return editField; }
    ZoomWidget* getZoom() const;

protected:
    void paintEvent(QPaintEvent* event) override = 0;
    // Hidden or disabled, the widget's fields can no longer be edited: an edit on them ends.
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Ends the zoom edit when it edits `field`.
    void releaseZoom(const Field* field) const;

    QPointer<ZoomWidget> zoom;
    Field* editField = nullptr;
};
