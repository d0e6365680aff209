#pragma once

#include "core/texts/TLTTest.h"
#include "core/texts/mkList.h"

#include <QObject>
#include <QTimer>

#include <list>

class Alarm;

// Owns the alarms of the ventilation mode screen, keeps the active ones ordered by priority (highest
// first), shows the first one, shows alarms of equal priority in turn, mutes for two minutes and logs
// every activation and deactivation. The alarms report their changes; the manager never polls them.
class AlarmManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int rotationMs = 3000;
    static constexpr int muteMs = 120000;

    // `unitTest`: build no alarms and no timers (tests of single alarms).
    explicit AlarmManager(bool unitTest = false);

    void reportAlarmActivation(const Alarm* const alarm);
    void reportAlarmDeactivation(const Alarm* const alarm);
    const Alarm* getTopAlarm() const;
    bool isMuted() const { return alarmMuteTimer.isActive(); }

    void toggleMute();
    void mute();

    mkList<TLT::Test> getTextLengthTests();

signals:
    void alarmViewChanged(bool muted, const Alarm* const alarm);
    void alarmsMuted(bool muted);

private slots:
    void stopMuting();
    void rotateAlarms();

private:
    void createAlarms();
    void emitView();
    void logAlarm(const Alarm* const alarm) const;
    void updateRotation(bool restart);
    void DEBUG_checkLists() const;

    bool underConstruction = true;
    // Every alarm, in the order created; they are this object's children and end with it, without
    // log entries for those still active: they end with the screen, not with their conditions.
    std::list<Alarm*> alarms;
    std::list<const Alarm*> activeAlarms;
    QTimer alarmRotationTimer;
    QTimer alarmMuteTimer;

    friend class TestAlarmManager;
    friend class TestAlarmKinds;
    friend struct AlarmFixture;
};
