#pragma once

#include "core/log/LoggedAlarm.h"
#include "core/texts/I18nString.h"

#include <QByteArray>
#include <QObject>

class AlarmManager;

// One condition the device announces to the operator. The kinds watch their sources and switch the
// alarm through setActive; every change is reported to the manager, which never polls.
class Alarm : public QObject, public LoggedAlarm
{
    Q_OBJECT

public:
    enum ALARM_PRIO {
        PRIO_LOW = 100,
        PRIO_MEDIUM = 200,
        PRIO_HIGH = 300,
        PRIO_HIGH_UNMUTABLE = 301, // supply pressure critical: the mute never silences it
        PRIO_DEVICE_ERROR = 302, // the device error: the mute never silences it
    };

    Alarm(AlarmManager* const manager, int id, ALARM_PRIO prio, const I18nString& text);

    virtual void setActive(bool on);

    ALARM_PRIO getPriority() const { return prio; }
    bool isActive() const override { return active; }
    int getId() const override { return id; }
    const I18nString& getText() const { return text; }
    // The last section of the text's key ("apnoe"), for diagnostics and log entries.
    const char* getKey() const { return key.constData(); }
    QByteArray getTextKey() const override { return text.key().latin1(); }

protected slots:
    void trigger();

protected:
    // A new argument for the text's "%1" (the remaining battery time).
    void setTextArg(const QString& arg) { text.setArg(arg); }

private:
    void activate();
    void deactivate();

    AlarmManager* const alarmManager;
    const ALARM_PRIO prio;
    const int id;
    I18nString text;
    bool active = false;
    const QByteArray key;
};
