/*
 * Gives the milliseconds elapsed since construction and schedules one-shot calls through Qt
 * timers.
 */
#include "sim/SystemClock.h"

#include <QTimer>

SystemClock::SystemClock()
{
    clock.start();
}

void SystemClock::callAfter(int ms, QObject* context, std::function<void()> call)
{
    QTimer::singleShot(ms, context, std::move(call));
}
