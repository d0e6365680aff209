/*
 * Counts a ventilation pause down once per second, holding the live paused setting at paused from
 * pause() until stop() or the countdown's end sets it back to running; every change of the
 * remaining seconds is reported through pauseChanged, with 0 when the pause ends.
 */
#include "ui/views/VentilationPause.h"

#include "core/diagnostics/Diagnostics.h"
#include "resources/Path.h"
#include "ui/views/LiveSettings.h"

namespace {

constexpr int stepMs = 1000;

} // namespace

VentilationPause::VentilationPause(SettingManager& settings)
    : settings(settings)
{
    timer.setInterval(stepMs);
    CRVX_CALL(Diagnostics::Error, connect(&timer, &QTimer::timeout, this, &VentilationPause::timeout));
}

VentilationPause::~VentilationPause()
{
    Setting& paused = liveSetting(settings, PATH::settings_ventilationPaused);
    // Writes only when the mark differs, so a screen closing without a pause leaves the setting
    // untouched.
    if (paused.getValuePath() != PATH::settings_ventilationPaused_running)
        paused.setByPath(PATH::settings_ventilationPaused_running);
}

void VentilationPause::pause(int t)
{
    CRVX_UNEXPECTED(t <= 0);
    remaining = t;
    timer.start();
    liveSetting(settings, PATH::settings_ventilationPaused).setByPath(PATH::settings_ventilationPaused_paused);
    emit pauseChanged(remaining);
}

void VentilationPause::stop()
{
    liveSetting(settings, PATH::settings_ventilationPaused).setByPath(PATH::settings_ventilationPaused_running);
    remaining = 0;
    timer.stop();
    emit pauseChanged(0);
}

void VentilationPause::timeout()
{
    // For example, pause(2) emits 2, the first tick emits 1, and the second reaches 0 and calls
    // stop, which emits 0 once; qMax keeps a pause of 0 from going below zero.
    remaining = qMax(0, remaining - 1);
    if (remaining != 0)
        emit pauseChanged(remaining);
    else
        stop();
}
