#pragma once

#include "core/diagnostics/Diagnostics.h"

#include <QString>
#include <QStringList>

// One service line in parsed form. Integer arguments are read with automatic base ("0x" hexadecimal,
// a leading "0" octal, else decimal); a missing or unreadable argument reads as 0 and fails its test.
class ServiceCommandLine
{
public:
    ServiceCommandLine() = default;
    // `raw` is the line as read, line end included.
    explicit ServiceCommandLine(const QString& raw);

    const QString& raw() const { return rawLine; }
    QString commandWord() const;
    bool isEmpty() const { return tokens.isEmpty(); }
    // The line as replies show it: white space simplified, no line end, control characters escaped.
    QString echo() const { return Diagnostics::printable(rawLine.simplified()); }
    int argumentCount() const;
    QString argument(int i) const;
    QStringList arguments() const;
    int argumentAsInt(int i) const;
    bool isIntArgument(int i) const;
    // Only finite numbers count: "nan" and "inf" fail like any other unreadable text.
    float argumentAsFloat(int i) const;
    bool isFloatArgument(int i) const;

private:
    QString rawLine;
    QStringList tokens;
};
