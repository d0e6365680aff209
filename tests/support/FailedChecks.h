#pragma once

#include "core/diagnostics/Diagnostics.h"

#include <QByteArray>
#include <QTest>

// Failed checks (CRVX_ASSERT, CRVX_CALL, CRVX_UNEXPECTED) named by the function they are in
// ("Class::method"), not by the wording of their expressions, so rewriting a condition keeps its test.
// Header only: the tests of the texts library use it without the I/O manager's library.
namespace FailedChecks {

// Whether `location` ("[signature, line] ", the compiler's signature such as
// "static int NumberEdit::getDigitCount(qulonglong, int)") is in `function`.
inline bool isIn(const QByteArray& location, const char* function)
{
    const int at = int(location.indexOf(QByteArray(function) + '('));
    if (at < 1)
        return false;
    const char before = location.at(at - 1);
    return before == '[' || before == ' ' || before == '*' || before == '&';
}

inline bool isFailedCheck(const QByteArray& message)
{
    return message.startsWith("\"Assertion \"") || message.startsWith("\"call \"");
}

// The failed checks in `function` that the recording I/O manager `io` was given at `level`.
template <typename RecordingIo>
int count(const RecordingIo& io, int level, const char* function)
{
    int n = 0;
    for (const auto& line : io.lines)
        n += line.level == level && isIn(line.location, function) && isFailedCheck(line.message);
    return n;
}

// The failed checks in `function` printed without an I/O manager ("Unpersistent: [signature, line]  ...").
inline int count(const QByteArray& printed, const char* function)
{
    static const QByteArray prefix("Unpersistent: ");
    int n = 0;
    for (const QByteArray& line : printed.split('\n')) {
        const int end = int(line.indexOf("] "));
        if (!line.startsWith(prefix) || end < 0)
            continue;
        n += isIn(line.mid(prefix.size(), end + 2 - prefix.size()), function) && isFailedCheck(line.mid(end + 2).trimmed());
    }
    return n;
}

} // namespace FailedChecks

// The recording I/O manager `io` stopped fatally once, for a failed check in `function`, and was
// given no other error.
#define VERIFY_FATAL_STOP(io, function)                                                \
    do {                                                                               \
        QCOMPARE((io).fatalStops, 1);                                                  \
        QCOMPARE((io).messages(Diagnostics::Error).size(), 1);                         \
        QCOMPARE(FailedChecks::count((io), Diagnostics::Error, (function)), 1);        \
    } while (false)
