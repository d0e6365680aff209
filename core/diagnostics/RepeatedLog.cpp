/*
 * Admits the first defaultBurst reports of each interval in full and counts the rest; at the end
 * of the interval the count is logged in one summary line.
 */
#include "core/diagnostics/RepeatedLog.h"

RepeatedLog::RepeatedLog(Diagnostics::Level level, const char* what, QObject* parent)
    : QObject(parent)
    , logLevel(level)
    , what(what)
{
    timer.setSingleShot(true);
    timer.setInterval(defaultInterval);
    CRVX_CALL(Diagnostics::Error, connect(&timer, &QTimer::timeout, this, &RepeatedLog::intervalOver));
}

bool RepeatedLog::admit()
{
    // The single-shot timer is started by the first report after a quiet spell, so an interval
    // begins only when there is something to count.
    if (!timer.isActive())
        timer.start();
    if (admitted < defaultBurst) {
        ++admitted;
        return true;
    }
    ++counted;
    return false;
}

void RepeatedLog::intervalOver()
{
    if (counted > 0) {
        // The interval is rounded up to whole seconds: 10000 ms gives 10 and 1500 ms gives 2.
        const long long seconds = (timer.intervalAsDuration().count() + 999) / 1000;
        CRVX_LOG(logLevel, "%s: %lld more in the last %lld s", what.constData(), static_cast<long long>(counted),
                 seconds);
    }
    // Resetting both counters lets the next report start a new burst.
    admitted = 0;
    counted = 0;
}
