// corvex-panelgen <outdir>: paints the simulator's front panel, "Bedienfolie.png" with every
// key up and "Bedienfolie_down.png" with every key pressed.

#include "tools/panelgen/PanelPainter.h"
#include "tools/toolfont/ToolFont.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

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
    const PanelPainter painter(family);
    const struct { const char* name; bool pressed; } outputs[] = {
        {"Bedienfolie.png", false},
        {"Bedienfolie_down.png", true},
    };
    for (const auto& out : outputs) {
        const QString path = outDir.filePath(QLatin1String(out.name));
        if (!painter.paint(out.pressed).save(path, "PNG")) {
            std::fprintf(stderr, "corvex-panelgen: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
