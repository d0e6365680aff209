/*
 * Logs a function check as one entry. It records "ok" or "failed" for the overall result and the
 * two results, and a text for each of the seven steps. Its uid is 6000 when the check passed and
 * 6001 when it failed.
 */
#include "core/log/LogEntry_FCheck.h"

#include "core/log/LogTable.h"

namespace {

enum Key { Passed = 0, Failed = 1 };

constexpr LogTableRow functionChecks[] = {
    {Passed, 1, 6000, "successful function check"},
    {Failed, 1, 6001, "failed function check"},
};

QByteArray okText(bool ok)
{
    return ok ? "ok" : "failed";
}

QByteArray stepText(bool ok, bool tested)
{
    // When `tested` is false every step logs "not tested", whatever its own flag says.
    return tested ? okText(ok) : QByteArray("not tested");
}

} // namespace

LogEntry_FCheck::LogEntry_FCheck(bool passed, bool result1, bool result2, bool step1, bool step2, bool step3,
                                 bool step4, bool step5, bool step6, bool step7, bool tested)
{
    const LogTableRow row = LogTable::find(functionChecks, passed ? Passed : Failed);
    // The class is fixed at 1, which both rows also hold, so the row supplies only the uid.
    logClass = 1;
    init(fields({"fcheck", okText(passed), okText(result1), okText(result2), stepText(step1, tested),
                 stepText(step2, tested), stepText(step3, tested), stepText(step4, tested), stepText(step5, tested),
                 stepText(step6, tested), stepText(step7, tested)}),
         row.uid);
}
