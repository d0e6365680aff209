/*
 * Adds up the whole seconds of each stretch in which both ventilating and airmixOn are true; the
 * stretch now running is counted live.
 */
#include "core/io/AirmixTimer.h"

#include "core/settings/BasicSetting.h"

int AirmixTimer::getSeconds() const
{
    // Only whole seconds of the running stretch count: 2999 ms adds 2.
    return total + (clock.isValid() ? static_cast<int>(clock.elapsed() / 1000) : 0);
}

void AirmixTimer::update()
{
    const bool running = ventilating && airmixOn;
    if (!clock.isValid() && running) {
        clock.start();
    } else if (clock.isValid() && !running) {
        total += static_cast<int>(clock.elapsed() / 1000);
        clock.invalidate();
    }
}

void AirmixTimer::reset()
{
    // Dropping the clock before update() makes update start a new stretch at once if the device is
    // still ventilating with airmix on.
    clock.invalidate();
    total = 0;
    update();
}

void AirmixTimer::updateAirmix(const BasicSetting& setting)
{
    airmixOn = setting.get() == 1;
    update();
}
