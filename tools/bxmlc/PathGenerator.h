#pragma once

#include "tools/bxmlc/BasicsChecker.h"

#include <QByteArray>

// The PATH constants as C++: one BasicsPath per element of the basics document (txt elements
// excepted) plus PATH::global, each named after its path with "/" replaced by "_".
class PathGenerator
{
public:
    // `headerInclude`: how the source includes the header ("resources/Path.h").
    PathGenerator(const std::vector<BasicsChecker::Entry>& paths, const QString& headerInclude);

    QByteArray header() const;
    QByteArray source() const;

private:
    static QByteArray constantName(const QString& path);

    std::vector<QString> allPaths; // "global" first, then document order
    QString headerInclude;
};
