#pragma once

#include "service/ServiceInterpreter.h"
#include "tests/service/FakeConnection.h"
#include "tests/service/ServiceIoManager.h"

#include <QTest>

// One interpreter on a fake connection, as its owner connects it, with the I/O manager `Io`.
template <typename Io = ServiceIoManager>
struct ServiceExchangeOf
{
    static QString password() { return QStringLiteral("Pw7secretXy"); }

    Io io;
    ServiceInterpreter interpreter{password()};
    FakeConnection connection;

    ServiceExchangeOf()
    {
        QObject::connect(&io, &IoManager::newServiceData, &interpreter, &ServiceInterpreter::newServiceData);
    }

    // Feeds `packet` as one data signal and returns what was answered on that connection.
    QByteArray send(const QByteArray& packet, FakeConnection* on = nullptr)
    {
        FakeConnection& device = on ? *on : connection;
        device.feed(packet);
        emit io.newServiceData(device);
        return device.takeOutput();
    }
    // Every connection unlocks on its own.
    bool unlock(FakeConnection* on = nullptr)
    {
        const QByteArray line = "unlock " + password().toLatin1();
        return send(line + "\r\n", on) == "a:" + line + ":\r\n";
    }
};

using ServiceExchange = ServiceExchangeOf<>;
