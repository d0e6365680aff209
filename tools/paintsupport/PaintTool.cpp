/*
 * Shared start-up and saving for the painting generators. run prepares a headless QGuiApplication,
 * checks the single output-directory argument and loads the tool font, then hands both to the
 * tool's Writer and turns its result into the exit code. save encodes the image with PngWriter and
 * writes the file.
 */
#include "tools/paintsupport/PaintTool.h"

#include "tools/paintsupport/PngWriter.h"
#include "tools/paintsupport/ToolFont.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

int PaintTool::run(int argc, char** argv, const Writer& write)
{
    // Build machines often have no display; the tools never open a window anyway.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after construction, which removes the Qt options it recognises from argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <outdir>\n", argv[0]);
        return 2;
    }
    const QString family = ToolFont::load();
    if (family.isEmpty())
        return 1;
    return write(QDir(QString::fromLocal8Bit(argv[1])), family) ? 0 : 1;
}

bool PaintTool::save(const QImage& image, const QDir& outDir, const QString& name)
{
    const QString path = outDir.filePath(name);
    const QByteArray png = PngWriter::encode(image);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(png) == png.size() && file.flush())
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}
