#pragma once

#include "core/texts/BasicsPath.h"

#include <QTimer>
#include <QWidget>

class Field;
class FieldWidget;
class Setting;

// The one zoom editor of a screen: a magnified copy of the field under edit with a pending value.
// Turns on the edited widget step the pending value, a press on its field confirms it; a turn or
// press elsewhere, or five seconds without a turn, discard it. The edit also ends, its value
// discarded, when the field goes away, is hidden or stands for another setting: the pending value
// belongs to the field and setting it was opened on, never to whatever the widget shows next.
class ZoomWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int timeoutMs = 5000;

    explicit ZoomWidget(QWidget* parent);

    // Opens on `w`'s edit field (true), closes when open on another widget (true), or confirms when
    // already open on `w` (false: the press was not taken).
    bool open(FieldWidget* w, const QRect& fieldRect);
    void stepDown(FieldWidget* w);
    void stepUp(FieldWidget* w);

    FieldWidget* editedWidget() const { return fieldWidget; }
    // Ends the edit (value discarded) when it edits `f`, or any field of `w`.
    void release(const Field* f);
    void release(const FieldWidget* w);
    int pendingValue() const { return value; }
    QTimer& timer() { return timeoutT; }

    // Hiding by any means (also QWidget::hide through a base pointer) discards the pending value.
    void setVisible(bool visible) override;

signals:
    void itemSelected(const BasicsPath& gid);

public slots:
    virtual void hide();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void confirmValue();
    void positionWindow(const QRect& fieldRect);
    void step(FieldWidget* w, bool up);
    // The press or turn on `w` reaches the field and setting the edit was opened on, and that field
    // can still be edited.
    bool isSameEdit(const FieldWidget* w) const;
    // Back to closed: no widget, timer stopped, no pending value, no limit hints.
    void reset();

    FieldWidget* fieldWidget = nullptr;
    Field* field = nullptr;
    const Setting* setting = nullptr;
    int value = 0;
    QTimer timeoutT;
};
