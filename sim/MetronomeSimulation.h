#pragma once

#include "sim/SoundFiles.h"

#include <QObject>
#include <QTimer>

class SoundPlayer;

// The CPR metronome's clicks: a series counts down to its last clicks, which sound different.
class MetronomeSimulation : public QObject
{
    Q_OBJECT

public:
    explicit MetronomeSimulation(SoundPlayer* player = nullptr);

    // count 0 stops, a negative count clicks endlessly; a running metronome takes the new count at
    // its next click.
    void start(int count);
    void setMute(bool mute);

    bool isRunning() const { return timer.isActive(); }
    int interval() const { return timer.interval(); }

signals:
    void playDone(int count);

private slots:
    void tick();

private:
    static int periodMs(int ticksPerMinute);

    int count = 0;
    bool enabled = true;
    QTimer timer;
    SoundFiles files;
    SoundPlayer* player; // a child, or the caller's
};
