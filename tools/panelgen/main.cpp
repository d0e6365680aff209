// corvex-panelgen <outdir>: paints the simulator's front panel, "Bedienfolie.png" with every
// key up and "Bedienfolie_down.png" with every key pressed.

#include "tools/panelgen/PanelPainter.h"
#include "tools/paintsupport/PaintTool.h"

#include <QImage>

int main(int argc, char** argv)
{
    return PaintTool::run(argc, argv, [](const QDir& outDir, const QString& family) {
        const PanelPainter painter(family);
        return PaintTool::save(painter.paint(false), outDir, QStringLiteral("Bedienfolie.png"))
            && PaintTool::save(painter.paint(true), outDir, QStringLiteral("Bedienfolie_down.png"));
    });
}
