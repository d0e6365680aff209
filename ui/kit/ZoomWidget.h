#pragma once

#include "core/texts/BasicsPath.h"

#include <QTimer>
#include <QWidget>

class FieldWidget;

// The one zoom editor of a screen: a magnified copy of the field under edit with a pending value.
// Turns on the edited widget step the pending value, a press on its field confirms it; a turn or
// press elsewhere, or five seconds without a turn, discard it.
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
    // Back to closed: no widget, timer stopped, no pending value, no limit hints.
    void reset();

    FieldWidget* fieldWidget = nullptr;
    int value = 0;
    QTimer timeoutT;
};
