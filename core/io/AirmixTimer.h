#pragma once

#include <QElapsedTimer>
#include <QObject>

class BasicSetting;

// Counts the whole seconds in which the device ventilates with airmix on (the filter's load).
class AirmixTimer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    int getSeconds() const;
    // Starts or stops counting to match `ventilating` and `airmixOn`; a stretch's fraction of a second
    // is lost when it stops.
    void update();
    // Forgets everything counted (the filter was replaced).
    void reset();

public slots:
    // Follows the setting PATH::settings_airmix (1: on).
    void updateAirmix(const BasicSetting& setting);

public:
    bool ventilating = false;
    bool airmixOn = false;

private:
    QElapsedTimer clock;
    int total = 0;
};
