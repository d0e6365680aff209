#pragma once

#include "sim/SoundPlayer.h"

#include <QHash>

class QSoundEffect;

// The desktop's sound output: one sound effect per file, made on first use.
class SoundEffectPlayer : public SoundPlayer
{
    Q_OBJECT

public:
    using SoundPlayer::SoundPlayer;

    void play(const QString& localFile) override;

private:
    QHash<QString, QSoundEffect*> effects; // children of this player
};
