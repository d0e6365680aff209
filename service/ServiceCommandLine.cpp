/*
 * Parses one service line once, in the constructor, into tokens: the first token is the command
 * word and the rest are the arguments, indexed from 0. Every numeric accessor goes through readInt
 * or readFloat. These yield 0 on failure, so that argumentAsInt and isIntArgument, and the float
 * pair, always agree about an argument.
 */
#include "service/ServiceCommandLine.h"

#include <QRegularExpression>

#include <cmath>

namespace {

bool readInt(const QString& text, int* value)
{
    bool ok = false;
    // For example, "0x10" reads as 16 and "010" as 8.
    const int result = text.toInt(&ok, 0); // base 0: C's automatic base
    if (value)
        *value = ok ? result : 0;
    return ok;
}

bool readFloat(const QString& text, float* value)
{
    bool ok = false;
    const float result = text.toFloat(&ok);
    // A non-finite result fails even when toFloat accepted the text, and the value then reads as
    // 0.
    ok = ok && std::isfinite(result);
    if (value)
        *value = ok ? result : 0.0f;
    return ok;
}

} // namespace

ServiceCommandLine::ServiceCommandLine(const QString& raw)
    : rawLine(raw)
{
    static const QRegularExpression separator(QStringLiteral("[ \t]"));
    // simplified() collapses every run of white space, the line end included, so the split sees
    // single spaces. For example, "get  x\r\n" gives ["get", "x"].
    tokens = raw.simplified().split(separator, Qt::SkipEmptyParts);
}

QString ServiceCommandLine::commandWord() const
{
    return tokens.isEmpty() ? QString() : tokens.first();
}

int ServiceCommandLine::argumentCount() const
{
    // An empty line has no command word and 0 arguments, not -1.
    return qMax(0, int(tokens.size()) - 1);
}

QString ServiceCommandLine::argument(int i) const
{
    // Argument i is token i+1. An index out of range gives an empty string, which both number
    // readers reject.
    return i >= 0 && i + 1 < tokens.size() ? tokens.at(i + 1) : QString();
}

QStringList ServiceCommandLine::arguments() const
{
    return tokens.mid(1);
}

int ServiceCommandLine::argumentAsInt(int i) const
{
    int value = 0;
    readInt(argument(i), &value);
    return value;
}

bool ServiceCommandLine::isIntArgument(int i) const
{
    return readInt(argument(i), nullptr);
}

float ServiceCommandLine::argumentAsFloat(int i) const
{
    float value = 0.0f;
    readFloat(argument(i), &value);
    return value;
}

bool ServiceCommandLine::isFloatArgument(int i) const
{
    return readFloat(argument(i), nullptr);
}
