#pragma once

#include "core/io/BTAdapter.h"

// The adapter of a device without Bluetooth: it turns discoverable at once and has no address.
class BTAdapter_void : public BTAdapter
{
    Q_OBJECT

public:
    using BTAdapter::BTAdapter;

    void makeDiscoverable() override;
    void endDiscoverable() override {}
    bool connectTo(const QString& /*address*/) override { return false; }
    quint64 transfer(quint64 bytes) override { return bytes; }
    void closeConnections() override {}
};
