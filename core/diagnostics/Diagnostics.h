#pragma once

#include <QString>
#include <QtGlobal>

// The one way the device software reports what it did not expect.
//
// A failed check names its function and line and hands the message to the I/O manager's log; at error
// level the I/O manager's fatal stop follows. Without an I/O manager (before switch-on, in tools and in
// most tests) the report is printed as an "Unpersistent" line and execution continues.
class Diagnostics
{
public:
    enum Level { Status = 0, Info = 1, Debug = 2, Warning = 3, Error = 4, Trace = 5 };

    // Where the reports go: the I/O manager registers itself for its lifetime. An interface of its own,
    // so the texts and the tools that report here need not link the I/O manager.
    class Sink
    {
    public:
        virtual void log(int level, const char* location, const char* message) = 0;
        // Never returns on the device.
        virtual void fatal() = 0;

    protected:
        ~Sink() = default;
    };
    // `sink` receives every report from now on; null: reports are printed.
    static void setSink(Sink* sink);

    static constexpr int maxTextLength = 499;

    // Reports an already quoted message at the given location.
    static void report(int level, const char* function, unsigned line, const char* message);

    static void assertionFailed(int level, const char* function, unsigned line, const char* expression);
    static void callReturned(int level, const char* function, unsigned line, const char* call, int result);
    // printf-style message; it is put in double quotes as every diagnostic message is.
    static void message(int level, const char* function, unsigned line, const char* format, ...)
        Q_ATTRIBUTE_FORMAT_PRINTF(4, 5);

    // "[function, line] " as every report's location.
    static QByteArray location(const char* function, unsigned line);

    // Text from outside (a service client, a file, a card) before it is logged or echoed: every
    // control character becomes "\xNN", so the text can neither end nor break a line nor drive the
    // terminal. The bytes form keeps every other byte; the text form also escapes the C1 controls
    // (U+0080 to U+009F), which a terminal may take for escape sequences. A message reads its
    // arguments as UTF-8, where two bytes can be a C1 control: it takes the text form.
    static QByteArray printable(const QByteArray& text);
    static QString printable(const QString& text);
};

// Checks `expr`; a false value reports "Assertion "expr" failed.".
#define CRVX_ASSERT(level, expr)                                                          \
    do {                                                                                  \
        if (!(expr))                                                                      \
            Diagnostics::assertionFailed((level), Q_FUNC_INFO, __LINE__, #expr);          \
    } while (false)

// Evaluates `call` once; a result of 0 (false, null) reports "call "call" returned 0.".
#define CRVX_CALL(level, call)                                                            \
    do {                                                                                  \
        const int crvxResult_ = static_cast<int>(!!(call));                               \
        if (!crvxResult_)                                                                 \
            Diagnostics::callReturned((level), Q_FUNC_INFO, __LINE__, #call, crvxResult_); \
    } while (false)

// A condition the code does not expect but survives: a level-3 "call "cond" returned 1.".
#define CRVX_UNEXPECTED(cond)                                                             \
    do {                                                                                  \
        if (cond)                                                                         \
            Diagnostics::callReturned(Diagnostics::Warning, Q_FUNC_INFO, __LINE__, #cond, 1); \
    } while (false)

#define CRVX_LOG(level, ...) Diagnostics::message((level), Q_FUNC_INFO, __LINE__, __VA_ARGS__)
