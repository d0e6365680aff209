/*
 * Builds and tears down the whole device for a test. Switch-on creates the I/O manager, the
 * software and the root screen in that order, then unlocks each service connection; power-down
 * destroys them in reverse, with the derived hooks called between the steps. Service lines, keys
 * and elapsed time each end with settle(), so their effects are visible when the call returns.
 */
#include "tests/sim/PanelDevice.h"

#include "device/DeviceSoftware.h"
#include "ui/Corvex.h"
#include "ui/views/VentilationMode.h"

#include <QApplication>
#include <QKeyEvent>

PanelDevice::PanelDevice(QByteArray password, int connections, std::unique_ptr<QWidget> panel)
    : panel(std::move(panel))
    , servicePassword(std::move(password))
    , lines(std::size_t(connections))
{
    this->panel->setGeometry(0, 0, 320, 240);
    this->panel->show();
}

// The hooks of a derived device are gone by now: what is left is switched off without them.
PanelDevice::~PanelDevice()
{
    // root is null before the first switch-on and after each switch-off, so a device already
    // switched off is not torn down a second time.
    if (root)
        switchOff();
}

void PanelDevice::switchOn()
{
    io = newIo();
    software = std::make_unique<DeviceSoftware>();
    softwareStarted();
    root = new Corvex(software->repository(), software->settings(), software->modeScreens(), false, panel.get());
    io->setRootWidget(root);
    for (int n = 0; n < int(lines.size()); ++n) {
        lines[n] = std::make_unique<FakeConnection>();
        // The unlock goes through sendLine, which takes the reply off the line, so a test's first
        // sendLine returns only what its own line produced.
        sendLine(n, "unlock " + servicePassword);
    }
}

void PanelDevice::switchOff()
{
    root->prepareShutdown();
    powerDown();
}

void PanelDevice::powerDown()
{
    poweringDown();
    // The screens go before the software they were built on, and the I/O manager only after
    // softwareStopped, which the hook contract relies on.
    delete root;
    root = nullptr;
    software.reset();
    softwareStopped();
    io.reset();
    for (auto& line : lines)
        line.reset();
    settle();
}

QByteArray PanelDevice::sendLine(int n, const QByteArray& text)
{
    FakeConnection& line = connection(n);
    line.feed(text + "\r\n");
    // io is dereferenced here, so the device must be switched on.
    emit io->newServiceData(line);
    settle();
    return line.takeOutput();
}

void PanelDevice::key(int code)
{
    QWidget* target = QApplication::focusWidget();
    // The press falls back from the application's focus widget to the panel's, then to the root,
    // so it is always posted somewhere.
    if (!target)
        target = panel->focusWidget();
    if (!target)
        target = root;
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, code, Qt::NoModifier));
    QCoreApplication::postEvent(root, new QKeyEvent(QEvent::KeyRelease, code, Qt::NoModifier));
    settle();
}

void PanelDevice::pass(int ms)
{
    // ms is rounded up to whole ticks: any ms from 1 to one tick runs one tick, and 0 or less runs
    // none.
    for (int t = 0; t < ms; t += SimWrapper::tickMs) {
        clock.advance(SimWrapper::tickMs);
        QMetaObject::invokeMethod(&io->simulation(), "timeSteps");
        ticked();
    }
    settle();
}

bool PanelDevice::showsVentilation() const
{
    const auto* const screen = root->findChild<VentilationMode*>();
    return screen && screen->currentMainView();
}

SettingManager& PanelDevice::settings()
{
    return software->settings();
}

std::unique_ptr<TestIo> PanelDevice::newIo()
{
    return std::make_unique<TestIo>(&clock);
}

void PanelDevice::settle()
{
    QCoreApplication::sendPostedEvents();
    // Deferred deletes are only sent when asked for by type, so a second call delivers them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
