#pragma once

#include "ui/kit/Dialog.h"

#include <QListWidget>
#include <QTimer>
#include <QWidget>

// A list of file names to choose from with the right encoder, above the soft keys "ok" (choose the
// selected file) and "cancel" (an empty name). "ok" becomes usable a moment after the list was
// filled, so a press meant for the screen before does not choose a file. Arrows over and under the
// list show where more names lie, as in the menus.
class FileDialog : public QWidget
{
    Q_OBJECT

public:
    FileDialog(QWidget* const parent, const QRect& geometry);

    // Lists the plain files of `dir` (no symbolic links) matching the wildcard `pattern`, sorted by
    // name ignoring case; the first row selected, "ok" usable after `unlockDelay` ms.
    void listFiles(const QString& dir, const QString& pattern, int unlockDelay);
    // Leaves the list empty and "ok" disabled.
    void clearList();

    QListWidget& list() { return fileListWidget; }
    Dialog& softKeys() { return dialog; }
    QTimer& unlockDelayTimer() { return unlockTimer; }

signals:
    // An empty name means "cancel".
    void fileSelected(const QString& name);

public slots:
    void lock();
    void unlock(int delay);
    void unlock() { unlock(0); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void userSelect(Dialog::Button button);

private:
    Dialog dialog;
    QListWidget fileListWidget;
    QTimer unlockTimer;
};
