/*
 * Counts each error and warning for the exit status and the summary, and prints it at once on
 * standard error; a line of zero or less leaves only the file name.
 */
#include "tools/bxmlc/Report.h"

#include <cstdio>

void Report::error(const QString& file, int line, const QString& text)
{
    ++errorCount;
    print(file, line, "error", text);
}

void Report::warning(const QString& file, int line, const QString& text)
{
    ++warningCount;
    print(file, line, "warning", text);
}

void Report::print(const QString& file, int line, const char* kind, const QString& text) const
{
    const QString where = line > 0 ? QStringLiteral("%1:%2").arg(file).arg(line) : file;
    std::fprintf(stderr, "%s: %s: %s\n", qUtf8Printable(where), kind, qUtf8Printable(text));
}
