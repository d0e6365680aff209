#pragma once

#include <QWidget>

// The firmware update screen as the root widget sees it.
class UpdateScreen : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // With an empty `file` the user chooses from the memory card; otherwise that file is installed at
    // once, without the version check.
    virtual void start(const QString& file) = 0;

signals:
    // Once per run of the update script (or its failed start): true only for exit code 0 and a
    // normal exit.
    void fwUpdateDone(bool ok);
    // The screen was left; the device restarts.
    void rebooted();
};
