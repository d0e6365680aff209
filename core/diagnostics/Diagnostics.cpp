#include "core/diagnostics/Diagnostics.h"

#include <QByteArray>
#include <QString>

#include <cstdarg>
#include <cstdio>

namespace {

Diagnostics::Sink* reportSink = nullptr;

QByteArray limited(QByteArray text)
{
    if (text.size() > Diagnostics::maxTextLength)
        text.truncate(Diagnostics::maxTextLength);
    return text;
}

} // namespace

void Diagnostics::setSink(Sink* sink)
{
    reportSink = sink;
}

QByteArray Diagnostics::location(const char* function, unsigned line)
{
    return limited(QByteArray("[") + function + ", " + QByteArray::number(line) + "] ");
}

void Diagnostics::report(int level, const char* function, unsigned line, const char* message)
{
    const QByteArray where = location(function, line);
    const QByteArray what = limited(message);
    Sink* const sink = reportSink;
    if (!sink) {
        std::fprintf(stderr, "Unpersistent: %s %s\n", where.constData(), what.constData());
        return;
    }
    sink->log(level, where.constData(), what.constData());
    if (level == Error)
        sink->fatal();
}

void Diagnostics::assertionFailed(int level, const char* function, unsigned line, const char* expression)
{
    report(level, function, line, QByteArray("\"Assertion \"") + expression + "\" failed.\"");
}

void Diagnostics::callReturned(int level, const char* function, unsigned line, const char* call, int result)
{
    report(level, function, line,
           QByteArray("\"call \"") + call + "\" returned " + QByteArray::number(result) + ".\"");
}

void Diagnostics::message(int level, const char* function, unsigned line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const QString text = QString::vasprintf(format, args);
    va_end(args);
    report(level, function, line, ('"' + text.toUtf8() + '"').constData());
}
