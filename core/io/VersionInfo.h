#pragma once

#include "core/io/OverallVersion.h"

#include <QString>

// Software and hardware versions as the device link knows them.
struct VersionInfo
{
    int deviceNumber = 0;
    int mainboardEpc = 0;
    int assemblyEpc = 0;
    QString epcVersion;
    int epcVersionNumber = 0;
    QString mspVersion = QStringLiteral("-");
    QString xeVersion = QStringLiteral("-");
    QString mainboardXe = QStringLiteral("-");
    QString assemblyXe = QStringLiteral("-");
    OverallVersion overall;
};
