#pragma once

#include "core/io/MemoryCard.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/settings/StepFunctions.h"
#include "core/texts/Basics.h"
#include "resources/Path.h"
#include "tests/support/FrontPanel.h"
#include "tests/support/RecordingIoManager.h"
#include "tests/support/SettingNamed.h"
#include "ui/ScreenContext.h"
#include "ui/kit/MenuItem.h"
#include "ui/kit/MenuWidget.h"
#include "ui/kit/Resource.h"

#include <QApplication>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

// The memory card of the pages' device: a directory of the test's (empty: no card), mounted as asked
// unless told to fail. Shared as a device's card is: a copy left waiting on it keeps it.
class PagesCard : public MemoryCard
{
public:
    QString path() const override { return directory; }
    bool isPresent() const override
    {
        if (gate)
            gate->acquire(); // holds the copy thread until the test lets it go
        if (!stall.isEmpty()) {
            // Waits in a system call until the pipe's other side opens, as on a card that stopped answering.
            const int fd = ::open(QFile::encodeName(stall).constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
        return !directory.isEmpty();
    }
    bool mount(bool mount, bool writable) override
    {
        const QMutexLocker locker(&mutex);
        mounts.append(mount ? (writable ? "rw" : "ro") : "off");
        if (mount && (directory.isEmpty() || (writable ? failWritableMount : failReadMount)))
            return false;
        mounted = mount;
        mountedWritable = mount && writable;
        return true;
    }
    bool isMounted() const override { return mounted; }
    bool isWritable() const override { return mounted && mountedWritable; }
    QByteArrayList mountsSoFar() const
    {
        const QMutexLocker locker(&mutex);
        return mounts;
    }

    QString directory;
    QSemaphore* gate = nullptr;
    QString stall; // a planted pipe that the presence check opens
    bool failReadMount = false;
    bool failWritableMount = false;
    std::atomic<bool> mounted{false};
    std::atomic<bool> mountedWritable{false};
    QByteArrayList mounts;

private:
    mutable QMutex mutex;
};

// The recording I/O manager with what the service pages ask of the device link: a maintenance due
// date and an uptime of the test's choice, and the battery-reporting requests.
class PagesIoManager : public RecordingIoManager
{
public:
    using RecordingIoManager::RecordingIoManager;

    // The copy thread logs and uses the card while the GUI thread runs.
    void log(int level, const char* location, const char* message) override
    {
        const QMutexLocker locker(&mutex);
        RecordingIoManager::log(level, location, message);
    }
    QString persistencyPath() override { return persistency.isEmpty() ? RecordingIoManager::persistencyPath() : persistency; }

    int secondsToMaintenance() override
    {
        return maintenanceSeconds ? *maintenanceSeconds : RecordingIoManager::secondsToMaintenance();
    }
    qint64 uptimeMs() override { return 0; }
    void requestBatteryInfo() override { ++batteryRequests; }
    void releaseBatteryInfo() override { ++batteryReleases; }
    void playSound(int id) override { sounds.append(id); }
    bool setRtcTime(qint64 time) override
    {
        rtcTimes.append(time);
        return true;
    }
    void sendXECommand(XE::Command command) override { commands.append(int(command)); }
    void sendBatteryInfo(const BatteryInfo& info) { emitBatteryInfo(info); }

    std::shared_ptr<MemoryCard> memoryCard() override { return card; }

    // The update container: a script the test wrote, or a mount error.
    int cryptoMount(const char* file, const char** mountPath) override
    {
        containers.append(QByteArray(file));
        if (containerResult == 0)
            *mountPath = script.constData();
        return containerResult;
    }
    void cryptoUmount() override { ++containerUnmounts; }
    void prepareUpdate() override { ++updatePreparations; }
    void prepareReboot() override { ++rebootPreparations; }
    void reboot() override { ++reboots; }
    void flushLogs() override { ++logFlushes; }

    std::optional<int> maintenanceSeconds;
    int batteryRequests = 0;
    int batteryReleases = 0;
    QList<int> sounds;
    QList<qint64> rtcTimes;
    QList<int> commands;
    const std::shared_ptr<PagesCard> card = std::make_shared<PagesCard>();
    QString persistency;
    QMutex mutex;
    int containerResult = -1;
    QByteArray script;
    QByteArrayList containers;
    int containerUnmounts = 0;
    int updatePreparations = 0;
    int rebootPreparations = 0;
    int reboots = 0;
    int logFlushes = 0;
};

// A switched-on device as the pages see it: the recording I/O manager, the real repository (in
// English) and setting catalogue, the picture store, and a 320 x 240 display to put pages on.
template <typename Io = PagesIoManager>
struct PagesFixtureOf : FrontPanel
{
    PagesFixtureOf()
        : basics(std::make_unique<Basics>(QStringLiteral(":basics.bxml"), QStringLiteral(":languages.bxml")))
        , manager(std::make_unique<SettingManager>())
    {
        manager->init(false);
        StepFunctions::registerAll(*manager);
        basics->setActiveLanguage(QStringLiteral("EN-GB"));
        Resource::instance();
        display.setGeometry(0, 0, 320, 240);
        display.show();
        // Keys go to the focus widget, which needs an active window.
        display.activateWindow();
        if (!QTest::qWaitForWindowActive(&display))
            qWarning("display window not active: key presses will find no focus widget");
    }

    // Ends a test's fixture; nothing may have stopped fatally on the way, teardown included.
    static void finish(std::unique_ptr<PagesFixtureOf>& fixture)
    {
        fixture->display.hide();
        qDeleteAll(fixture->display.template findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        flushDeletes();
        const int fatalStops = fixture->io.fatalStops;
        fixture.reset();
        QCOMPARE(fatalStops, 0);
    }

    // The innermost menu open below `menu` (`menu` itself without a child menu).
    static MenuWidget* innermostMenu(MenuWidget& menu)
    {
        MenuWidget* open = &menu;
        while (open->getChildMenu())
            open = open->getChildMenu();
        return open;
    }
    // The item the cursor of the innermost open menu stands on.
    static BasicsPath currentItem(MenuWidget& menu)
    {
        const MenuItem* const item = innermostMenu(menu)->getCurrentItem();
        return item ? item->path : BasicsPath();
    }

    Setting& operator[](const char* name) const { return settingNamed(*manager, name); }
    // What a page is built with: this device's repository, settings and I/O manager.
    ScreenContext context() { return {*basics, *manager, io}; }

    Io io;
    std::unique_ptr<Basics> basics;
    std::unique_ptr<SettingManager> manager;
    QWidget display;
};

using PagesFixture = PagesFixtureOf<>;
