#pragma once

#include <QIODevice>

// A Bluetooth data connection; this build makes none.
class BTIODevice : public QIODevice
{
    Q_OBJECT

public:
    using QIODevice::QIODevice;

signals:
    void disconnected();
};
