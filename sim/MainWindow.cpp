#include "sim/MainWindow.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"
#include "sim/Skin.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QStatusBar>

#include <memory>

namespace {
const QString skinFile = QStringLiteral(":basic.xml");
const QString translatorOption = QStringLiteral("--tr");
} // namespace

MainWindow::MainWindow()
{
    const bool trMode = QApplication::arguments().contains(translatorOption);
    panel = new Skin(this, skinFile, trMode);
    setCentralWidget(panel);
    setWindowTitle(QStringLiteral("Quilorex Corvex"));

    auto* const serviceMenu = new QCheckBox(QStringLiteral("service menu"), this);
    serviceMenu->setFocusPolicy(Qt::NoFocus);
    connect(serviceMenu, &QCheckBox::stateChanged, panel, &Skin::enableServiceMode);

    auto* const trigger = new QCheckBox(QStringLiteral("QUILOtrigger"), this);
    trigger->setFocusPolicy(Qt::NoFocus);
    trigger->setCheckState(Qt::Checked); // before connecting: the skin starts with the accessory enabled
    connect(trigger, &QCheckBox::stateChanged, panel, &Skin::enableQuilotrigger);

    if (trMode) {
        statusBar()->addWidget(new QLabel(QStringLiteral("%1").arg(IoManager::deviceSoftwareVersionNumber), this));
        statusBar()->addWidget(serviceMenu);
    } else {
        serviceMenu->hide();
    }
    statusBar()->addWidget(trigger);
}

void MainWindow::endPanel()
{
    // The window hands the skin over and ends it here, not with the window: the skin's destructor
    // shuts the device down with saving before the window disappears and the event loop ends.
    panel = nullptr;
    std::unique_ptr<QWidget> skin(takeCentralWidget());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    CRVX_LOG(Diagnostics::Info, "quitting: the window was closed");
    endPanel();
    event->accept();
}
