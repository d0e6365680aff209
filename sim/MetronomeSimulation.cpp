/*
 * Clicks a metronome on a repeating timer whose period is read from the CPR tick-rate setting each
 * time the timer starts. start stores the count and, when idle, starts the timer and clicks at
 * once. Each tick emits playDone with the count still due, plays the file for that place in the
 * series unless muted, and counts down. The tick that finds 0 stops the timer.
 */
#include "sim/MetronomeSimulation.h"

#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"
#include "sim/SoundEffectPlayer.h"

#include <algorithm>

namespace {

constexpr int lastFile = 3;
constexpr int defaultTicksPerMinute = 100; // without a setting manager (tests of the bare simulation)

int ticksPerMinute()
{
    const SettingManager* const manager = global::settingManager;
    const Setting* const rate = manager ? manager->getSetting(PATH::settings_cprTickFreq) : nullptr;
    return rate ? rate->get() : defaultTicksPerMinute;
}

} // namespace

MetronomeSimulation::MetronomeSimulation(SoundPlayer* player)
    : files({":metronome_0.wav", ":metronome_1.wav", ":metronome_2.wav", ":metronome_3.wav"})
    , player(player ? player : new SoundEffectPlayer(this))
{
    connect(&timer, &QTimer::timeout, this, &MetronomeSimulation::tick);
}

int MetronomeSimulation::periodMs(int ticksPerMinute)
{
    // Rates below 1 count as 1, so there is no division by zero: 100 ticks per minute gives 600
    // ms, 1 or less gives 60000 ms.
    return static_cast<int>(60000.0f / static_cast<float>(std::max(ticksPerMinute, 1)));
}

void MetronomeSimulation::start(int newCount)
{
    count = newCount;
    if (count == 0) {
        // A zero count stops at once and reports 0 without a click.
        timer.stop();
        emit playDone(0);
        return;
    }
    // A running timer keeps its period: a changed rate takes effect only after the metronome has
    // stopped.
    if (timer.isActive())
        return;
    timer.start(periodMs(ticksPerMinute()));
    tick();
}

void MetronomeSimulation::setMute(bool mute)
{
    enabled = !mute;
}

void MetronomeSimulation::tick()
{
    // playDone comes before the check, so a series reports 0 once more, one period after its last
    // click, when the timer stops.
    emit playDone(count);
    if (count == 0) {
        timer.stop();
        return;
    }
    // The last click of a series is file 3, the one before it 2, then 1; earlier and endless clicks 0.
    const int file = count < 0 ? 0 : std::clamp(lastFile + 1 - count, 0, lastFile);
    if (enabled) {
        const QString path = files.path(file);
        if (!path.isEmpty())
            player->play(path);
    }
    if (count > 0)
        --count;
}
