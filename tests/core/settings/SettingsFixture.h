#pragma once

#include "core/diagnostics/Diagnostics.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/settings/StepFunctions.h"
#include "core/texts/Basics.h"
#include "tests/support/RecordingIoManager.h"
#include "tests/support/SettingNamed.h"

#include <QDir>
#include <QFile>

#include <memory>

// Counts a signal that carries a setting reference (QSignalSpy cannot keep those) and keeps the last
// old value it carried.
struct SignalCount
{
    int count = 0;
    int lastOld = 0;
};

template <typename Sender, typename Signal>
std::shared_ptr<SignalCount> countChanges(Sender* sender, Signal signal)
{
    auto counter = std::make_shared<SignalCount>();
    QObject::connect(sender, signal, [counter](const BasicSetting&, int old) {
        ++counter->count;
        counter->lastOld = old;
    });
    return counter;
}

inline std::shared_ptr<SignalCount> countHints(Setting* setting)
{
    auto counter = std::make_shared<SignalCount>();
    QObject::connect(setting, &Setting::limitHintChanged, [counter](const Setting&) { ++counter->count; });
    return counter;
}

// A switched-on device core as the settings see it: a recording I/O manager, the real repository and
// a setting manager over the real catalogue, with the step functions registered.
struct SettingsFixture
{
    // `loadFiles`: whether init reads the settings files of the persistency path.
    explicit SettingsFixture(bool loadFiles = false)
        : basics(std::make_unique<Basics>(QStringLiteral(":basics.bxml"), QStringLiteral(":languages.bxml")))
        , manager(std::make_unique<SettingManager>())
    {
        manager->init(loadFiles);
        StepFunctions::registerAll(*manager);
    }

    ~SettingsFixture()
    {
        manager.reset();
        basics.reset();
    }

    Setting& operator[](const char* name) const { return settingNamed(*manager, name); }

    static QString file(const char* name) { return QDir::tempPath() + QLatin1String(name); }
    static void removeFiles()
    {
        for (const char* name : {"/settings.bin", "/settings.xml", "/settings.bin~", "/settings.xml~"})
            QFile::remove(file(name));
    }

    RecordingIoManager io;
    std::unique_ptr<Basics> basics;
    std::unique_ptr<SettingManager> manager;
};
