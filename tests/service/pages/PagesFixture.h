#pragma once

#include "core/io/Diagnostics.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/settings/StepFunctions.h"
#include "core/texts/Basics.h"
#include "resources/Path.h"
#include "tests/service/ServiceIoManager.h"
#include "ui/kit/Resource.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <initializer_list>
#include <memory>

// A switched-on device as the service screens see it: the recording device link with the sensor
// streams, controller commands and stored calibrations it was given, the real repository and
// setting catalogue, the picture store, and a 320 x 240 display to put screens on.
struct PagesFixture
{
    PagesFixture()
        : basics(std::make_unique<Basics>(QStringLiteral(":basics.bxml"), QStringLiteral(":languages.bxml")))
        , manager(std::make_unique<SettingManager>())
    {
        manager->init(false);
        StepFunctions::registerAll(*manager);
        Resource::instance();
        display.setGeometry(0, 0, 320, 240);
        display.show();
        // Keys go to the focus widget of the active window, as on the device.
        QApplication::setActiveWindow(&display);
    }

    // Ends a test's fixture; nothing may have stopped fatally on the way, teardown included.
    static void finish(std::unique_ptr<PagesFixture>& fixture)
    {
        fixture->deleteChildren();
        const int fatalStops = fixture->io.fatalStops;
        fixture.reset();
        QCOMPARE(fatalStops, 0);
    }

    ~PagesFixture()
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

    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    Setting& operator[](const char* name) const
    {
        return *manager->getSetting(BasicsPath(QByteArray(QByteArray("settings/") + name).constData()), true);
    }

    // The front panel sends key presses with the key code only, to the focus widget; true when the
    // device software took the key.
    static bool press(int key)
    {
        QWidget* const target = QApplication::focusWidget();
        if (!target)
            return false;
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString());
        QApplication::sendEvent(target, &event);
        flushDeletes();
        return event.isAccepted();
    }
    static void press(std::initializer_list<int> keys)
    {
        for (const int key : keys)
            press(key);
    }

    // Types `digits` (of the code dialog's table) into the open number entry and finishes it: each
    // digit turned up from '0' with the right encoder, then the right encoder's press.
    static void type(const QString& digits)
    {
        for (const QChar digit : digits) {
            const int steps = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz").indexOf(digit);
            press(Qt::Key_2); // '-' becomes '0'
            for (int i = 0; i < steps; ++i)
                press(Qt::Key_2);
            press(Qt::Key_W);
        }
    }

    ServiceIoManager io;
    std::unique_ptr<Basics> basics;
    std::unique_ptr<SettingManager> manager;
    QWidget display;
};
