#pragma once

#include "sim/SoundFiles.h"

#include <QObject>

class SoundPlayer;

// Plays the alarm tones that the device software asks for.
class AlarmSimulation : public QObject
{
    Q_OBJECT

public:
    enum Sound { Low = 1, Medium = 2, High = 3, TestTone = 4, Silence = 5 };

    // Without a player the desktop's sound output is used.
    explicit AlarmSimulation(SoundPlayer* player = nullptr);

    void play(int id);

private:
    SoundFiles files;
    SoundPlayer* player; // a child, or the caller's
};
