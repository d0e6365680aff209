/*
 * Plays each file through a sound effect made and cached on its first request.
 */
#include "sim/SoundEffectPlayer.h"

#include <QSoundEffect>
#include <QUrl>

void SoundEffectPlayer::play(const QString& localFile)
{
    // operator[] inserts a null entry for a new file, which is filled through this reference.
    QSoundEffect*& effect = effects[localFile];
    if (!effect) {
        effect = new QSoundEffect(this);
        effect->setSource(QUrl::fromLocalFile(localFile));
    }
    effect->play();
}
