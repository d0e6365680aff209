#pragma once

#include "sim/SimClock.h"

#include <QElapsedTimer>

// The simulation's time base on the desktop: the monotonic system clock and single-shot Qt timers.
class SystemClock : public SimClock
{
public:
    SystemClock();

    qint64 nowMs() const override { return clock.elapsed(); }
    void callAfter(int ms, QObject* context, std::function<void()> call) override;

private:
    QElapsedTimer clock;
};
