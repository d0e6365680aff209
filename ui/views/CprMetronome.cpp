/*
 * Drives the metronome through the I/O manager as a three-state machine. start() begins a series,
 * a play-done report with a count of zero moves Ticking to Ventilating, and the single-shot gap
 * timer moves it back to a new series. Each series re-reads the tick mute and the CPR mode, and
 * the mode handler picks 15, 30 or endless ticks. The same handlers also run on setting changes,
 * whenever the metronome is not Stopped.
 */
#include "ui/views/CprMetronome.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"
#include "resources/Path.h"
#include "ui/views/LiveSettings.h"

namespace {

constexpr int endless = -1;
constexpr int msPerMinute = 60000;

// Returns null, after the assertion, when the changed setting is not a Setting; both change
// handlers then return without acting.
const Setting* asSetting(const BasicSetting& setting)
{
    const Setting* const s = qobject_cast<const Setting*>(&setting);
    CRVX_ASSERT(Diagnostics::Error, s);
    return s;
}

} // namespace

CprMetronome::CprMetronome(const ScreenContext& context)
    : context(context)
{
    ventilationTimer.setSingleShot(true);
    CRVX_CALL(Diagnostics::Error, connect(&ventilationTimer, &QTimer::timeout, this, &CprMetronome::timeout_VENTILATE));
    CRVX_CALL(Diagnostics::Error, connect(&context.io, &IoManager::metronomePlayDone, this, &CprMetronome::metronomePlayDone));
    CRVX_CALL(Diagnostics::Error, connect(&liveSetting(context.settings, PATH::settings_cprMode), &BasicSetting::changed, this,
                                          &CprMetronome::cprModeChanged));
    CRVX_CALL(Diagnostics::Error, connect(&liveSetting(context.settings, PATH::settings_cprTick), &BasicSetting::changed, this,
                                          &CprMetronome::cprMuteChanged));
}

CprMetronome::~CprMetronome()
{
    stop();
}

void CprMetronome::start()
{
    if (state == Stopped)
        startSeries();
}

void CprMetronome::stop()
{
    if (state == Stopped)
        return;
    state = Stopped;
    // startMetronome(0) is how stop ends the ticks. The gap timer is left running, but
    // timeout_VENTILATE ignores it outside Ventilating.
    context.io.startMetronome(0);
}

void CprMetronome::startSeries()
{
    state = Ticking;
    // The mute goes first, so it is already set when the mode handler starts the series.
    cprMuteChanged(liveSetting(context.settings, PATH::settings_cprTick));
    cprModeChanged(liveSetting(context.settings, PATH::settings_cprMode));
}

void CprMetronome::startVentilationGap()
{
    state = Ventilating;
    // The gap is one tick plus the pause in seconds. For example, 100 ticks per minute and a pause
    // of 4 give 600 + 4000 = 4600 ms.
    const int tickMs = msPerMinute / liveSetting(context.settings, PATH::settings_cprTickFreq).get();
    ventilationTimer.start(tickMs + liveSetting(context.settings, PATH::settings_cprPause).get() * 1000);
}

void CprMetronome::metronomePlayDone(int count)
{
    // Only the end of a series counts, and only while Ticking; a zero count arriving after stop
    // starts no gap.
    if (count == 0 && state == Ticking)
        startVentilationGap();
}

void CprMetronome::timeout_VENTILATE()
{
    if (state == Ventilating)
        startSeries();
}

void CprMetronome::cprModeChanged(const BasicSetting& setting) const
{
    const Setting* const s = asSetting(setting);
    if (!s || state == Stopped)
        return;
    const BasicsPath value = s->getValuePath();
    if (value == PATH::settings_cprMode_152)
        context.io.startMetronome(15);
    else if (value == PATH::settings_cprMode_302)
        context.io.startMetronome(30);
    else
        context.io.startMetronome(endless);
}

void CprMetronome::cprMuteChanged(const BasicSetting& setting) const
{
    const Setting* const s = asSetting(setting);
    if (!s || state == Stopped)
        return;
    context.io.muteMetronome(s->getValuePath() == PATH::settings_cprTick_notick);
}
