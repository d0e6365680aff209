// corvex-picturegen <outdir>: paints the screen pictures of the device bundle. Each is
// written as a PNG file named like its resource, without extension ("<outdir>/battery_0").

#include "tools/paintsupport/PaintTool.h"
#include "tools/picturegen/PictureCatalogue.h"
#include "tools/picturegen/PictureKit.h"

#include <QImage>
#include <QPainter>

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
    return PaintTool::run(argc, argv, [](const QDir& outDir, const QString& family) {
        for (const PictureEntry* e = PictureCatalogue::begin(); e != PictureCatalogue::end(); ++e)
            if (!PaintTool::save(render(*e, family), outDir, QLatin1String(e->name)))
                return false;
        return true;
    });
}
