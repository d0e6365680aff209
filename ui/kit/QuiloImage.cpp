#include "ui/kit/QuiloImage.h"

#include "core/diagnostics/Diagnostics.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmapCache>

namespace {

// Every picture of the bundles is a PNG, so the built-in PNG decoder is asked first: finding the
// format from the content asks every image-format plugin before the built-in decoders, which loads
// all of them (and their libraries) for the first picture. Other formats still go that way.
const QByteArray pngFormat = QByteArrayLiteral("png");

void readPngOnly(QImageReader& reader)
{
    reader.setFormat(pngFormat);
    reader.setAutoDetectImageFormat(false);
}

} // namespace

void QuiloImage::check() const
{
    if (!pixmap.isNull())
        return;
    if (!load(pixmap, name))
        CRVX_LOG(Diagnostics::Error, "failed to load image '%s'", qPrintable(name));
}

bool QuiloImage::load(QPixmap& picture, const QString& file)
{
    // Shared like QPixmap::load shares them: two users of one file hold one decoded copy, and a file
    // written anew is decoded anew.
    const QString key = file + QLatin1Char('@')
        + QString::number(QFileInfo(file).lastModified().toMSecsSinceEpoch());
    if (QPixmapCache::find(key, &picture))
        return true;
    QImageReader png(file);
    readPngOnly(png);
    QImage image = png.read();
    if (image.isNull())
        return picture.load(file);
    picture = QPixmap::fromImage(std::move(image));
    if (picture.isNull())
        return false;
    QPixmapCache::insert(key, picture);
    return true;
}

bool QuiloImage::isPicture(const QString& file)
{
    QImageReader png(file);
    readPngOnly(png);
    return png.canRead() || QImageReader(file).canRead();
}
