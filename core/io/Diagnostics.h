/*
 * Gives a header-only Diagnostics class with the same levels, quoted message formats and macros,
 * without sinks. Every report is printed to standard error as "Unpersistent: [function, line]
 * message". The level is ignored, so not even an Error-level report stops execution. Location and
 * message are each cut to maxTextLength bytes.
 */
#pragma once

// Stand-in for the device's diagnostics facility until the I/O manager's version replaces this file:
// the same class name, levels and macros, but every report takes the "Unpersistent" form (no I/O
// manager exists in the texts library, its tools and its tests) and execution always continues.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdarg>
#include <cstdio>

class Diagnostics
{
public:
    enum Level { Status = 0, Info = 1, Debug = 2, Warning = 3, Error = 4, Trace = 5 };

    static constexpr int maxTextLength = 499;

    // The level is not used; every report is printed in the same way.
    static void report(int /*level*/, const char* function, unsigned line, const char* message)
    {
        // The location is cut on its own, so a long function name cannot push the message out of
        // the line.
        const QByteArray where = limited(QByteArray("[") + function + ", " + QByteArray::number(line) + "] ");
        std::fprintf(stderr, "Unpersistent: %s %s\n", where.constData(), limited(message).constData());
    }

    static void assertionFailed(int level, const char* function, unsigned line, const char* expression)
    {
        report(level, function, line, QByteArray("\"Assertion \"") + expression + "\" failed.\"");
    }

    static void callReturned(int level, const char* function, unsigned line, const char* call, int result)
    {
        report(level, function, line,
               QByteArray("\"call \"") + call + "\" returned " + QByteArray::number(result) + ".\"");
    }

    // The format attribute lets the compiler check the arguments against the printf format string
    // at each call.
    static void message(int level, const char* function, unsigned line, const char* format, ...)
        Q_ATTRIBUTE_FORMAT_PRINTF(4, 5)
    {
        va_list args;
        va_start(args, format);
        const QString text = QString::vasprintf(format, args);
        va_end(args);
        // The formatted text is wrapped in double quotes to match the messages built by
        // assertionFailed and callReturned.
        report(level, function, line, ('"' + text.toUtf8() + '"').constData());
    }

private:
    // Takes its argument by value and truncates the copy to at most maxTextLength bytes.
    static QByteArray limited(QByteArray text)
    {
        if (text.size() > maxTextLength)
            text.truncate(maxTextLength);
        return text;
    }
};

// The do-while(false) wrapper turns each macro into a single statement, so it can be used safely
// inside an unbraced if/else.
#define CRVX_ASSERT(level, expr)                                                          \
    do {                                                                                  \
        if (!(expr))                                                                      \
            Diagnostics::assertionFailed((level), Q_FUNC_INFO, __LINE__, #expr);          \
    } while (false)

// `call` is evaluated exactly once, and !! turns its value into 0 or 1, so a report from this
// macro always says "returned 0".
#define CRVX_CALL(level, call)                                                            \
    do {                                                                                  \
        const int crvxResult_ = static_cast<int>(!!(call));                               \
        if (!crvxResult_)                                                                 \
            Diagnostics::callReturned((level), Q_FUNC_INFO, __LINE__, #call, crvxResult_); \
    } while (false)

// Reports only when `cond` is true, always at Warning level and with result 1.
#define CRVX_UNEXPECTED(cond)                                                             \
    do {                                                                                  \
        if (cond)                                                                         \
            Diagnostics::callReturned(Diagnostics::Warning, Q_FUNC_INFO, __LINE__, #cond, 1); \
    } while (false)

// Q_FUNC_INFO and __LINE__ are expanded at the caller, so the location names the calling function.
#define CRVX_LOG(level, ...) Diagnostics::message((level), Q_FUNC_INFO, __LINE__, __VA_ARGS__)
