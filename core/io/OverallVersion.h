#pragma once

#include <QString>

// The release that a combination of component versions belongs to, from the version table.
struct OverallVersion
{
    bool approved = false;
    QString name = QStringLiteral("-");

    // From the resource table only the device software version's first part is compared, and the
    // result is always approved; from the device file all three versions must match exactly.
    static OverallVersion get(bool fromResource, const QString& arm, const QString& xe, const QString& msp);
    // The same look-up on a table file of the caller's choice.
    static OverallVersion fromTable(const QString& file, bool fromResource, const QString& arm,
                                    const QString& xe, const QString& msp);
};
