#pragma once

#include <QAbstractEventDispatcher>
#include <QTimer>

#include <algorithm>

// Whether a running timer is started again, seen without waiting for it: a restart registers the
// timer anew with the type it has by then, so the running period is marked by a type the code under
// test never sets (it uses the default coarse timers).
inline void markRunningPeriod(QTimer& timer)
{
    timer.setTimerType(Qt::PreciseTimer);
}

inline bool periodRestarted(QTimer& timer)
{
    const auto registered = QAbstractEventDispatcher::instance()->registeredTimers(&timer);
    const auto running = std::find_if(registered.cbegin(), registered.cend(),
                                      [&](const auto& info) { return info.timerId == timer.timerId(); });
    return running != registered.cend() && running->timerType == timer.timerType();
}
