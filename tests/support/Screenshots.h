#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QTest>

// Keeps a rendered screen as "`name`.png" in the folder CORVEX_SCREENSHOT_DIR names (nowhere without
// it), for a developer to look at.
inline void keepScreenshot(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("CORVEX_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(image.save(QDir(dir).filePath(name + QLatin1String(".png"))));
}
