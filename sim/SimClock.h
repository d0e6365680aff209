#pragma once

#include <QtGlobal>

#include <functional>

class QObject;

// The time base of the simulated ventilator: a monotonic millisecond count and delayed calls. The
// desktop uses the system's clock and Qt timers; tests step a clock of their own instead of waiting.
class SimClock
{
public:
    virtual ~SimClock() = default;

    virtual qint64 nowMs() const = 0;
    // Calls `call` once, `ms` milliseconds from now, unless `context` has been deleted by then.
    virtual void callAfter(int ms, QObject* context, std::function<void()> call) = 0;
};
