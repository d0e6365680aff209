// corvex-picturegen <outdir>: paints the screen pictures of the device bundle. Each is
// written as a PNG file named like its resource, without extension ("<outdir>/battery_0").

#include "tools/picturegen/PictureCatalogue.h"
#include "tools/picturegen/PictureKit.h"
#include "tools/toolfont/ToolFont.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

QImage render(const PictureEntry& entry, const QString& family)
{
    QImage img(entry.width, entry.height, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    entry.paint(p, PictureContext{QSize(entry.width, entry.height), entry.variant, family});
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <outdir>\n", argv[0]);
        return 2;
    }
    const QString family = ToolFont::load();
    if (family.isEmpty())
        return 1;

    const QDir outDir(QString::fromLocal8Bit(argv[1]));
    for (const PictureEntry* e = PictureCatalogue::begin(); e != PictureCatalogue::end(); ++e) {
        const QString path = outDir.filePath(QLatin1String(e->name));
        if (!render(*e, family).save(path, "PNG")) {
            std::fprintf(stderr, "corvex-picturegen: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
