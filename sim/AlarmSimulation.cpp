/*
 * Maps an alarm sound id to one of three tone files and plays it. TestTone shares the low tone,
 * Silence plays nothing, and unknown ids are logged and ignored.
 */
#include "sim/AlarmSimulation.h"

#include "core/diagnostics/Diagnostics.h"
#include "sim/SoundEffectPlayer.h"

namespace {
enum File { LowFile, MediumFile, HighFile };
}

// A player created here has the simulation as its Qt parent and goes with it; a passed player is
// left to the caller.
AlarmSimulation::AlarmSimulation(SoundPlayer* player)
    : files({":alarm_low.wav", ":alarm_medium.wav", ":alarm_high.wav"})
    , player(player ? player : new SoundEffectPlayer(this))
{
}

void AlarmSimulation::play(int id)
{
    int file = -1;
    switch (id) {
    case Low:
    case TestTone: file = LowFile; break;
    case Medium: file = MediumFile; break;
    case High: file = HighFile; break;
    case Silence: return;
    default:
        CRVX_LOG(Diagnostics::Warning, "ignoring request to play unknown alarm sound %d", id);
        return;
    }
    const QString path = files.path(file);
    // When SoundFiles gives an empty path for the tone, nothing is played.
    if (!path.isEmpty())
        player->play(path);
}
