#pragma once

#include "core/alarms/Alarm.h"
#include "core/alarms/AlarmManager.h"
#include "core/diagnostics/Diagnostics.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/settings/StepFunctions.h"
#include "core/texts/Basics.h"
#include "tests/support/RecordingIoManager.h"
#include "tests/support/SettingNamed.h"

#include <QCoreApplication>

#include <memory>

// The device link of the alarm tests: a clock the test steps, and the tones and alarm LED states it
// was asked for.
class AlarmIo : public RecordingIoManager
{
public:
    qint64 uptimeMs() override { return uptime; }
    void playSound(int id) override { sounds.append(id); }
    void setAlarmLed(int state) override { leds.append(state); }

    qint64 uptime = 100000;
    QList<int> sounds;
    QList<int> leds;
};

// A switched-on device core (I/O manager, repository, settings) with the alarm manager of a
// ventilation mode screen.
struct AlarmFixture
{
    explicit AlarmFixture(bool withManager = true)
        : basics(std::make_unique<Basics>(QStringLiteral(":basics.bxml"), QStringLiteral(":languages.bxml")))
        , settings(std::make_unique<SettingManager>())
    {
        settings->init(false);
        StepFunctions::registerAll(*settings);
        if (withManager)
            manager = std::make_unique<AlarmManager>(false);
    }

    ~AlarmFixture()
    {
        manager.reset();
        settings.reset();
        basics.reset();
    }

    Setting& operator[](const char* name) const { return settingNamed(*settings, name); }

    // The manager's alarm with the identifier `id` (null if there is none).
    Alarm* alarm(int id) const
    {
        for (Alarm* const candidate : manager->alarms) {
            if (candidate->getId() == id)
                return candidate;
        }
        return nullptr;
    }

    // Runs the zero-delay single shots (the alarms' deferred checks).
    static void settle() { QCoreApplication::processEvents(); }

    // The log entry lines from the identifier on ("4005\talarm\tactivation\t...").
    QByteArrayList entryTails() const
    {
        QByteArrayList tails;
        for (const RecordingIoManager::Entry& entry : io.entries)
            tails.append(entry.line.split('\t').mid(3).join('\t'));
        return tails;
    }

    AlarmIo io;
    std::unique_ptr<Basics> basics;
    std::unique_ptr<SettingManager> settings;
    std::unique_ptr<AlarmManager> manager;
};
