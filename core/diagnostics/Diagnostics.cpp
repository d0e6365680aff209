/*
 * Routes every diagnostic report to one registered sink, or prints it to standard error as an
 * "Unpersistent" line while none is set. The helpers assertionFailed, callReturned and message
 * each build a quoted message and pass it to report. report adds the "[function, line] " location,
 * cuts each part to maxTextLength bytes and hands both to the sink while holding the sink lock; an
 * Error-level report then calls the sink's fatal. setSink and report touch the sink pointer only
 * under that lock. The printable overloads are separate helpers that escape control characters.
 */
#include "core/diagnostics/Diagnostics.h"

#include <QByteArray>
#include <QString>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

// Read and written only while sinkLock() is held.
Diagnostics::Sink* reportSink = nullptr;

// Reports come from the copy thread too, which may still run when its I/O manager goes: the sink is
// changed and used under one lock, so a report reaches either a live sink or none. Recursive, as a
// sink may report while it reports. Never destroyed: a thread left running at the program's end may
// still report.
std::recursive_mutex& sinkLock()
{
    // Created on the first call; the initialisation of a function-local static is thread-safe, so
    // two threads reporting at once get the same mutex.
    static auto* const lock = new std::recursive_mutex;
    return *lock;
}

// Indexed by one 4-bit nibble, so every escape has exactly two lowercase hex digits.
constexpr char hexDigits[] = "0123456789abcdef";

// Char is char for QByteArray and QLatin1Char for QString. Only the low 8 bits of `code` are
// written, which is enough for every code the callers pass, for example 10 becomes "\x0a".
template <typename Text, typename Char>
void appendEscaped(Text& out, unsigned code)
{
    out += Char('\\');
    out += Char('x');
    out += Char(hexDigits[(code >> 4) & 0xf]);
    out += Char(hexDigits[code & 0xf]);
}

// Takes its argument by value, so the caller's text is not changed; anything past maxTextLength
// bytes is dropped.
QByteArray limited(QByteArray text)
{
    if (text.size() > Diagnostics::maxTextLength)
        text.truncate(Diagnostics::maxTextLength);
    return text;
}

} // namespace

void Diagnostics::setSink(Sink* sink)
{
    const std::lock_guard<std::recursive_mutex> locked(sinkLock());
    reportSink = sink;
}

QByteArray Diagnostics::location(const char* function, unsigned line)
{
    return limited(QByteArray("[") + function + ", " + QByteArray::number(line) + "] ");
}

// Escapes bytes 0x00 to 0x1f and 0x7f and copies every other byte unchanged. The reserve covers
// only the unescaped size, because each escape takes four bytes where the original took one.
QByteArray Diagnostics::printable(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code == 0x7f)
            appendEscaped<QByteArray, char>(out, code);
        else
            out += c;
    }
    return out;
}

QString Diagnostics::printable(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Other_Control is exactly U+0000 to U+001F and U+007F to U+009F, so every escaped code
        // fits in two hex digits.
        if (c.category() == QChar::Other_Control)
            appendEscaped<QString, QLatin1Char>(out, c.unicode());
        else
            out += c;
    }
    return out;
}

void Diagnostics::report(int level, const char* function, unsigned line, const char* message)
{
    // Both parts are formatted before the lock is taken, so building the strings never holds up
    // other threads.
    const QByteArray where = location(function, line);
    const QByteArray what = limited(message);
    const std::lock_guard<std::recursive_mutex> locked(sinkLock());
    Sink* const sink = reportSink;
    // Without a sink the report is printed and execution continues, even at Error level.
    if (!sink) {
        std::fprintf(stderr, "Unpersistent: %s %s\n", where.constData(), what.constData());
        return;
    }
    sink->log(level, where.constData(), what.constData());
    // fatal runs while the lock is still held; since the lock is recursive, a report made from
    // inside fatal does not deadlock.
    if (level == Error)
        sink->fatal();
}

void Diagnostics::assertionFailed(int level, const char* function, unsigned line, const char* expression)
{
    // The temporary QByteArray converts to const char* and lives until the end of the full
    // expression, so report reads valid memory.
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
    // The variadic arguments are consumed here, so va_end must come before `args` goes out of
    // scope.
    const QString text = QString::vasprintf(format, args);
    va_end(args);
    report(level, function, line, ('"' + text.toUtf8() + '"').constData());
}
