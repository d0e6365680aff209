#include "sim/ScreenshotSaver.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/settings/AtomicFile.h"
#include "sim/LanguageRound.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <cstdio>

namespace {

// The picture is encoded first and then replaces the file in one step: a pipe planted under the
// picture's name cannot block the panel, a link there is replaced instead of written through, and a
// full disk leaves the earlier picture as it was.
bool savePicture(const QPixmap& picture, const QString& path)
{
    QByteArray png;
    QBuffer buffer(&png);
    return buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG", 50)
           && AtomicFile::write(QFile::encodeName(path).constData(), png);
}

} // namespace

ScreenshotSaver::ScreenshotSaver(QWidget* panel)
    : panel(panel)
{
}

QFileDialog& ScreenshotSaver::fileDialog()
{
    if (!dialog) {
        dialog = std::make_unique<QFileDialog>(panel);
        dialog->setWindowTitle(QStringLiteral("save screenshot"));
        dialog->selectFile(QStringLiteral("screenshot.png"));
        dialog->setNameFilter(QStringLiteral("*.png"));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setLabelText(QFileDialog::Accept, QStringLiteral("save"));
        connect(dialog.get(), &QFileDialog::fileSelected, this, &ScreenshotSaver::fileSelected);
    }
    return *dialog;
}

QPixmap ScreenshotSaver::grabPanel() const
{
    // Screens that redraw their pictures from a deferred update after a language change must have
    // done so before the grab, or the picture would show the previous language. Only what is posted
    // is delivered: no timer of a screen, no service line and no switch-off acts while the device
    // shows a language of the round.
    QCoreApplication::sendPostedEvents();
    return panel->grab();
}

void ScreenshotSaver::save()
{
    screenshots.clear();
    {
        LanguageRound round;
        if (round.options().empty()) {
            screenshots.insert(QString(), grabPanel());
        }
        for (const LanguageRound::Option& option : round.options()) {
            if (!round.activate(option)) {
                std::printf("failed to activate language %s\n", qPrintable(option.code));
                continue;
            }
            screenshots.insert(option.code, grabPanel());
        }
    }
    std::fflush(stdout);
    // The device's own display follows the restored language before the dialog covers the panel.
    QCoreApplication::sendPostedEvents();
    QFileDialog& chooser = fileDialog();
    if (!lastDir.isEmpty()) // before the first save the dialog opens in the working directory
        chooser.setDirectory(lastDir);
    chooser.open();
}

void ScreenshotSaver::fileSelected(const QString& file)
{
    const QFileInfo chosen(file);
    const QString dir = chosen.absolutePath();
    const QString name = chosen.fileName();
    for (auto it = screenshots.cbegin(); it != screenshots.cend(); ++it) {
        const QString folder = it.key().isEmpty() ? dir : dir + QLatin1Char('/') + it.key();
        const QString path = folder + QLatin1Char('/') + name;
        if (QDir().mkpath(folder) && savePicture(it.value(), path))
            lastDir = fileDialog().directory().absolutePath();
        else // the chosen name may be one found in a folder that others write to
            std::printf("saving screenshot to %s failed\n", qUtf8Printable(Diagnostics::printable(path)));
    }
    std::fflush(stdout);
}
