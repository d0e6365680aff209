/*
 * Shows the file names of a directory as a list and turns the soft keys and two number keys into
 * choosing one. listFiles fills the list and starts the delayed unlock of "ok". lock and the
 * single-shot timer keep "ok" disabled while the list is empty or was just filled. paintEvent
 * draws the scroll arrows and is repainted whenever the list's scroll range or position changes.
 * userSelect reports the choice through fileSelected.
 */
#include "service/pages/FileDialog.h"

#include "core/diagnostics/Diagnostics.h"
#include "resources/Path.h"
#include "ui/kit/QuiloImage.h"
#include "ui/kit/Resource.h"

#include <QDir>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

FileDialog::FileDialog(QWidget* const parent, const QRect& geometry)
    : QWidget(parent)
    , dialog(this, I18nString(PATH::strings_dialog_ok), I18nString(PATH::strings_dialog_cancel), I18nString())
    , fileListWidget(this)
    , unlockTimer(this)
{
    setGeometry(geometry);
    // Between the strips of the scroll arrows, which take the place of a scroll bar.
    const int strip = Resource::scrollArrow(true, true).pixmap.height();
    // The list spans the full width between the two arrow strips and leaves the bottom to the soft
    // keys.
    fileListWidget.setGeometry(0, strip, width(), height() - dialog.height() - 2 * strip);
    fileListWidget.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list never takes focus, so keys reach the soft keys and then keyPressEvent, not the
    // list.
    fileListWidget.setFocusPolicy(Qt::NoFocus);
    fileListWidget.raise();
    fileListWidget.show();
    dialog.move(0, height() - dialog.height());
    // Disabled until listFiles finds at least one file.
    dialog.setButtonEnabled(Dialog::Right, false);
    dialog.show();
    // Keys reach the soft keys first; the turns they ignore come here.
    setFocusProxy(&dialog);
    unlockTimer.setSingleShot(true);
    CRVX_CALL(Diagnostics::Error, connect(&dialog, &Dialog::userSelect, this, &FileDialog::userSelect));
    CRVX_CALL(Diagnostics::Error, connect(&unlockTimer, &QTimer::timeout, this, qOverload<>(&FileDialog::unlock)));
    const QScrollBar* const rows = fileListWidget.verticalScrollBar();
    const auto repaint = [this] { update(); };
    CRVX_CALL(Diagnostics::Error, connect(rows, &QScrollBar::valueChanged, this, repaint));
    CRVX_CALL(Diagnostics::Error, connect(rows, &QScrollBar::rangeChanged, this, repaint));
}

void FileDialog::listFiles(const QString& dir, const QString& pattern, int unlockDelay)
{
    fileListWidget.clear();
    if (!dir.isEmpty()) {
        const QStringList names = QDir(dir).entryList(QStringList(pattern), QDir::Files | QDir::NoSymLinks,
                                                      QDir::Name | QDir::IgnoreCase);
        fileListWidget.addItems(names);
    }
    // An empty result, including the one for an empty dir, disables "ok" and cancels any pending
    // unlock.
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
    // A positive delay starts the single-shot timer, restarting it if it is running; its timeout
    // calls unlock() and so enables "ok". A delay of zero or less enables it at once.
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
    // Key 1 moves the selection up and key 2 moves it down, clamped to the first and last row; any
    // other key is ignored and passes on to the parent.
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

void FileDialog::paintEvent(QPaintEvent* /*event*/)
{
    const QScrollBar* const rows = fileListWidget.verticalScrollBar();
    const QuiloImage& up = Resource::scrollArrow(true, true);
    const int left = (width() - up.pixmap.width()) / 2;
    QPainter painter(this);
    // Each arrow is drawn only while there are rows beyond that edge.
    if (rows->value() > rows->minimum())
        painter.drawPixmap(left, 0, up.pixmap);
    if (rows->value() < rows->maximum())
        painter.drawPixmap(left, fileListWidget.geometry().bottom() + 1, Resource::scrollArrow(false, true).pixmap);
}

void FileDialog::userSelect(Dialog::Button button)
{
    switch (button) {
    case Dialog::Right: {
        // The list cannot be empty here, since "ok" is disabled whenever it is.
        CRVX_ASSERT(Diagnostics::Error, fileListWidget.count() > 0);
        const QListWidgetItem* const item = fileListWidget.currentItem();
        if (item)
            emit fileSelected(item->text());
        break;
    }
    case Dialog::Middle:
        // "cancel" reports an empty name.
        emit fileSelected(QString());
        break;
    case Dialog::Left:
        break;
    }
}
