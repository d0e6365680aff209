#pragma once

#include "tests/service/FakeConnection.h"
#include "tests/sim/FakeClock.h"
#include "tests/sim/SimDevice.h"

#include <QByteArray>
#include <QWidget>

#include <memory>
#include <vector>

class Corvex;
class DeviceSoftware;
class SettingManager;

// The whole device for tests: the device software with its screens on the front panel's display, on
// the simulated I/O manager, with service connections unlocked at each switch-on. It is switched on
// and off as the front panel does it; the simulated ventilator runs on a clock that moves only when
// the test lets time pass. A test derives its device from it and switches it on in its constructor,
// once the hooks it overrides can run.
class PanelDevice
{
public:
    // `panel` is the display's window: the screens are built as its children.
    explicit PanelDevice(QByteArray password, int connections = 1,
                         std::unique_ptr<QWidget> panel = std::make_unique<QWidget>());
    virtual ~PanelDevice();

    PanelDevice(const PanelDevice&) = delete;
    PanelDevice& operator=(const PanelDevice&) = delete;

    void switchOn();
    // The screens are told first, as the power key tells them.
    void switchOff();

    // A line on the first connection, or on connection `n`; returns what came back on it since the
    // last line.
    QByteArray sendLine(const QByteArray& text) { return sendLine(0, text); }
    QByteArray sendLine(int n, const QByteArray& text);
    // A panel key as the front panel sends it: the press to the focus widget, the release to the root.
    void key(int code);
    // Time passes for the simulated ventilator in its own ticks; the Qt timers stand still.
    void pass(int ms);

    bool showsVentilation() const;
    SettingManager& settings();

    FakeClock clock;
    std::unique_ptr<TestIo> io;

protected:
    // What a test adds to a switch-on, a tick and a switch-off, in the order they run.
    // The I/O manager the next switch-on builds the software on.
    virtual std::unique_ptr<TestIo> newIo();
    // The settings are loaded; the screens, which may change them, are not built yet.
    virtual void softwareStarted() {}
    // After each tick, before the posted events are delivered.
    virtual void ticked() {}
    // At switch-off, with the screens and the software still there.
    virtual void poweringDown() {}
    // At switch-off, the screens and the software gone, the I/O manager still there.
    virtual void softwareStopped() {}

    // The switch-off without telling the screens, as a restart from the update screen does it.
    void powerDown();
    FakeConnection& connection(int n) { return *lines[n]; }
    // Posted events (key events, queued signals, repaints, then deferred deletes) are delivered.
    static void settle();

    const std::unique_ptr<QWidget> panel;
    std::unique_ptr<DeviceSoftware> software;
    Corvex* root = nullptr; // a child of the panel, deleted at switch-off

private:
    const QByteArray servicePassword;
    std::vector<std::unique_ptr<FakeConnection>> lines;
};
