/*
 * Looks up the release name for a set of component versions by scanning a comma-separated table
 * line by line, either from the built-in resource or from the device file. Blank lines and lines
 * starting with '#' are skipped, and lines with fewer than four columns are logged and skipped;
 * the first matching line gives the name. A resource look-up starts from an approved result named
 * after the device software version, so an unreadable table or no match still yields that. A
 * device look-up starts from the unapproved default.
 */
#include "core/io/OverallVersion.h"

#include "core/diagnostics/Diagnostics.h"

#include <QFile>
#include <QStringList>

namespace {

// readLine(maxLineLength + 1) returns at most this many bytes, so no piece is ever longer.
constexpr qint64 maxLineLength = 100;
const char* const resourceTable = ":version";
const char* const deviceTable = "/persistency/version";

// Resource rows compare only the part before the first dot: arm "3.2.1" matches a row "R5,3.0".
// Device rows need column 1 to equal arm, column 2 msp and column 3 xe, in that order.
bool matches(const QStringList& columns, bool fromResource, const QString& arm, const QString& xe,
             const QString& msp)
{
    if (fromResource)
        return arm.split('.').constFirst() == columns.at(1).split('.').constFirst();
    return columns.at(1) == arm && columns.at(2) == msp && columns.at(3) == xe;
}

} // namespace

OverallVersion OverallVersion::get(bool fromResource, const QString& arm, const QString& xe,
                                   const QString& msp)
{
    return fromTable(QString::fromLatin1(fromResource ? resourceTable : deviceTable), fromResource, arm,
                     xe, msp);
}

OverallVersion OverallVersion::fromTable(const QString& file, bool fromResource, const QString& arm,
                                         const QString& xe, const QString& msp)
{
    OverallVersion result;
    if (fromResource)
        result = OverallVersion{true, arm};

    QFile table(file);
    if (!table.open(QIODevice::ReadOnly)) {
        CRVX_LOG(Diagnostics::Warning, "could not open %s", qPrintable(file));
        return result;
    }
    while (!table.atEnd()) {
        // Longer lines arrive in pieces, each read as a line of its own.
        // readLine keeps one byte of its limit for a terminator.
        const QString line = QString::fromLatin1(table.readLine(maxLineLength + 1)).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList columns = line.split(',');
        if (columns.size() < 4) {
            CRVX_LOG(Diagnostics::Warning, "wrong number of entries in line '%s'", qPrintable(line));
            continue;
        }
        if (!matches(columns, fromResource, arm, xe, msp))
            continue;
        result.name = columns.at(0);
        // Approved only when there are exactly five columns and the fifth reads "approved"; a
        // sixth column leaves it false.
        if (!fromResource)
            result.approved = columns.size() == 5 && columns.at(4) == QLatin1String("approved");
        // The first matching row wins, and rows after it are never read.
        break;
    }
    return result;
}
