#pragma once

#include "core/diagnostics/Diagnostics.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/settings/StepFunctions.h"
#include "core/texts/Basics.h"
#include "resources/Path.h"
#include "tests/support/FrontPanel.h"
#include "tests/support/InvokeByName.h"
#include "tests/support/RecordingIoManager.h"
#include "tests/support/SettingNamed.h"
#include "ui/ScreenContext.h"
#include "ui/kit/Resource.h"

#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QWidget>

#include <memory>
#include <QTest>

// The recording I/O manager with the controller commands and the metronome requests it was given.
class ViewsIoManager : public RecordingIoManager
{
public:
    using RecordingIoManager::RecordingIoManager;

    void sendXECommand(XE::Command command) override { commands.append(int(command)); }
    void startMetronome(int count) override { metronome.append(count); }
    void muteMetronome(bool mute) override { mutes.append(mute); }

    // The trigger accessory as connected (or not); the status kept by the I/O manager follows.
    void connectAccessory(bool connected)
    {
        emitQuilotrigger(connected ? VentilatorStatus::triggerConnected : 0);
    }
    int countOf(int command) const { return int(commands.count(command)); }

    QList<int> commands;
    QList<int> metronome;
    QList<bool> mutes;
};

// A switched-on device as the views see it: the recording I/O manager, the real repository and
// setting catalogue, the picture store, and a 320 x 240 display widget to put screens on.
struct ViewsFixture : FrontPanel
{
    explicit ViewsFixture(bool simulation = true)
        : io(simulation)
        , basics(std::make_unique<Basics>(QStringLiteral(":basics.bxml"), QStringLiteral(":languages.bxml")))
        , manager(std::make_unique<SettingManager>())
    {
        manager->init(false);
        StepFunctions::registerAll(*manager);
        Resource::instance();
        display.setGeometry(0, 0, 320, 240);
        display.show();
    }

    // Ends a test's fixture; nothing may have stopped fatally on the way, teardown included.
    static void finish(std::unique_ptr<ViewsFixture>& fixture)
    {
        const int fatalStops = fixture->io.fatalStops;
        fixture.reset();
        QCOMPARE(fatalStops, 0);
    }

    ~ViewsFixture()
    {
        display.hide();
        deleteChildren();
        manager.reset();
        basics.reset();
    }

    void deleteChildren()
    {
        qDeleteAll(display.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        flushDeletes();
    }

    Setting& operator[](const char* name) const { return settingNamed(*manager, name); }
    // What the screens built on this device use of it.
    ScreenContext context() { return ScreenContext{*basics, *manager, io}; }

    ViewsIoManager io;
    std::unique_ptr<Basics> basics;
    std::unique_ptr<SettingManager> manager;
    QWidget display;
};
