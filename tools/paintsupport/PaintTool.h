#pragma once

#include <QDir>
#include <QString>

#include <functional>

class QImage;

// The common frame of the painting generators: `<tool> <outdir>`, run headless with a
// QGuiApplication, painting with the font of ToolFont.
class PaintTool
{
public:
    // Writes the tool's files into the output directory; false when a file could not be written.
    using Writer = std::function<bool(const QDir& outDir, const QString& fontFamily)>;

    // Returns the process exit code: 0 done, 1 font or write failure, 2 usage error.
    static int run(int argc, char** argv, const Writer& write);

    // Saves a picture as PNG under `name` in `outDir`, reporting a failure on standard error.
    static bool save(const QImage& image, const QDir& outDir, const QString& name);
};
