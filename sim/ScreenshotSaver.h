#pragma once

#include <QFileDialog>
#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QString>

#include <memory>

class QWidget;

// Pictures of the whole front panel, one per user-interface language, saved into one folder per
// language: choosing "x/shot.png" writes "x/DE-DE/shot.png", "x/EN-GB/shot.png" and so on. While the
// device is off there is no language to go through: one picture, saved under the chosen name.
class ScreenshotSaver : public QObject
{
    Q_OBJECT

public:
    explicit ScreenshotSaver(QWidget* panel);

    // The pictures of the last save() by language code (one under an empty code while off).
    const QMap<QString, QPixmap>& pictures() const { return screenshots; }
    // Built when first asked for: a file dialog costs start-up time and memory.
    QFileDialog& fileDialog();

public slots:
    // Takes the pictures, then asks where to save them.
    void save();

private slots:
    void fileSelected(const QString& file);

private:
    QPixmap grabPanel() const;

    QWidget* const panel;
    QMap<QString, QPixmap> screenshots;
    std::unique_ptr<QFileDialog> dialog;
    QString lastDir;
};
