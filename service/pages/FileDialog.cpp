#include "service/pages/FileDialog.h"

#include "core/diagnostics/Diagnostics.h"
#include "resources/Path.h"

#include <QDir>
#include <QKeyEvent>

FileDialog::FileDialog(QWidget* const parent, const QRect& geometry)
    : QWidget(parent)
    , dialog(this, I18nString(PATH::strings_dialog_ok), I18nString(PATH::strings_dialog_cancel), I18nString())
    , fileListWidget(this)
    , unlockTimer(this)
{
    setGeometry(geometry);
    fileListWidget.setGeometry(0, 0, width(), height() - dialog.height());
    fileListWidget.setFocusPolicy(Qt::NoFocus);
    fileListWidget.raise();
    fileListWidget.show();
    dialog.move(0, height() - dialog.height());
    dialog.setButtonEnabled(Dialog::Right, false);
    dialog.show();
    // Keys reach the soft keys first; the turns they ignore come here.
    setFocusProxy(&dialog);
    unlockTimer.setSingleShot(true);
    CRVX_CALL(Diagnostics::Error, connect(&dialog, &Dialog::userSelect, this, &FileDialog::userSelect));
    CRVX_CALL(Diagnostics::Error, connect(&unlockTimer, &QTimer::timeout, this, qOverload<>(&FileDialog::unlock)));
}

void FileDialog::listFiles(const QString& dir, const QString& pattern, int unlockDelay)
{
    fileListWidget.clear();
    if (!dir.isEmpty()) {
        const QStringList names = QDir(dir).entryList(QStringList(pattern), QDir::Files | QDir::NoSymLinks,
                                                      QDir::Name | QDir::IgnoreCase);
        fileListWidget.addItems(names);
    }
    if (fileListWidget.count() == 0) {
        lock();
        return;
    }
    fileListWidget.setCurrentRow(0);
    unlock(unlockDelay);
}

void FileDialog::clearList()
{
    listFiles(QString(), QString(), 0);
}

void FileDialog::lock()
{
    dialog.setButtonEnabled(Dialog::Right, false);
    unlockTimer.stop();
}

void FileDialog::unlock(int delay)
{
    if (delay > 0) {
        unlockTimer.start(delay);
        return;
    }
    dialog.setButtonEnabled(Dialog::Right, true);
}

void FileDialog::keyPressEvent(QKeyEvent* event)
{
    const int rows = fileListWidget.count();
    const int row = fileListWidget.currentRow();
    switch (event->key()) {
    case Qt::Key_1:
        if (rows > 0)
            fileListWidget.setCurrentRow(qMax(0, row - 1));
        break;
    case Qt::Key_2:
        if (rows > 0)
            fileListWidget.setCurrentRow(qMin(rows - 1, row + 1));
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

void FileDialog::userSelect(Dialog::Button button)
{
    switch (button) {
    case Dialog::Right: {
        CRVX_ASSERT(Diagnostics::Error, fileListWidget.count() > 0);
        const QListWidgetItem* const item = fileListWidget.currentItem();
        if (item)
            emit fileSelected(item->text());
        break;
    }
    case Dialog::Middle:
        emit fileSelected(QString());
        break;
    case Dialog::Left:
        break;
    }
}
