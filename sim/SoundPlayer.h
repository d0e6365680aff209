#pragma once

#include <QObject>
#include <QString>

// Plays sound files asynchronously; tests put a recording player in its place.
class SoundPlayer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts playing the local WAV file and returns at once.
    virtual void play(const QString& localFile) = 0;
};
