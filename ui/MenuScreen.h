#pragma once

#include "core/texts/I18nString.h"

#include <QWidget>

// The operator or service menu as the root widget sees it: a screen that hands back to ventilation or
// asks for the firmware update. The root widget takes both signals queued, as it deletes the screen.
class MenuScreen : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

signals:
    // Back to ventilation.
    void close();
    // The update entry was chosen; the update screen shows `title` (a complete type here, so that the
    // signal carries it queued and to spies).
    void fwUpdate(const I18nString& title);
};
