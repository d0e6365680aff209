#pragma once

#include "tests/core/settings/SettingsFixture.h"
#include "ui/kit/Resource.h"
#include "ui/kit/ZoomWidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

// A screen of the display with its zoom editor over the real repository and setting catalogue.
struct KitFixture : SettingsFixture
{
    KitFixture()
    {
        Resource::instance();
        screen.setGeometry(0, 0, 320, 240);
        screen.setPalette(QPalette(Qt::black, Qt::white));
        screen.setAutoFillBackground(true);
        screen.show();
    }

    // The front panel posts key presses with the key code only, no text.
    bool press(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString());
        QApplication::sendEvent(&screen, &event);
        return event.isAccepted();
    }
    void press(std::initializer_list<int> keys)
    {
        for (const int key : keys)
            press(key);
    }

    QWidget screen;
    ZoomWidget zoom{&screen};
};
