/*
 * Registers the regular and bold DejaVu faces from CORVEX_DEJAVU_DIR and returns the first family
 * name either face reports. If a face fails to load, or no face reports a name, the result is
 * empty, and PaintTool::run treats that as failure.
 */
#include "tools/paintsupport/ToolFont.h"

#include <QFontDatabase>
#include <QStringList>

#include <cstdio>

QString ToolFont::load()
{
    const QString dir = QStringLiteral(CORVEX_DEJAVU_DIR);
    QString family;
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(file);
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            std::fprintf(stderr, "cannot load font %s\n", qPrintable(path));
            return QString();
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (family.isEmpty() && !families.isEmpty())
            family = families.first();
    }
    return family;
}
