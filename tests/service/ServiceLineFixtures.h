#pragma once

#include "core/diagnostics/Diagnostics.h"
#include "core/io/ServiceSocket.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "service/ServiceInterpreter.h"
#include "service/commands/CmdGetSensors.h"
#include "tests/service/ServiceIoManager.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

#include <sys/socket.h>

// The password of the service line's tests.
inline const QByteArray password("Tcp4passWord");

// A service port of this test's own while it lives, as the suite runs tests in parallel; then the
// setting before.
class OwnServicePort
{
public:
    OwnServicePort()
        : saved(qgetenv("CORVEX_SERVICE_PORT"))
    {
        qputenv("CORVEX_SERVICE_PORT", QByteArray::number(20000 + QCoreApplication::applicationPid() % 20000));
    }
    ~OwnServicePort() { qputenv("CORVEX_SERVICE_PORT", saved); }
    OwnServicePort(const OwnServicePort&) = delete;
    OwnServicePort& operator=(const OwnServicePort&) = delete;

private:
    const QByteArray saved;
};

// A client of the service line on loopback.
class Client
{
public:
    explicit Client(quint16 port) { socket.connectToHost(QHostAddress::LocalHost, port); }

    bool connected() { return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000); }
    // Sends `line` and collects replies until `lines` line ends have come.
    QByteArray ask(const QByteArray& line, int lines = 1)
    {
        if (!line.isNull())
            socket.write(line + "\r\n");
        QByteArray answer;
        (void)QTest::qWaitFor([&] {
            answer += socket.readAll();
            return answer.count("\r\n") >= lines;
        }, 5000);
        return answer;
    }
    // Done sending: the client shuts its side once its lines are out, and reads on.
    bool shutSending()
    {
        socket.flush();
        return socket.bytesToWrite() == 0 && ::shutdown(int(socket.socketDescriptor()), SHUT_WR) == 0;
    }
    // What comes until the device closes the connection; marked when it stays open.
    QByteArray untilClosed()
    {
        QByteArray answer;
        const bool closed = QTest::qWaitFor([&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }, 5000);
        return answer + socket.readAll() + (closed ? "" : "(still open)");
    }

    QTcpSocket socket;
};

// The device side of the service line: the I/O manager's connections feeding an interpreter over the
// device's settings.
struct Device
{
    ServiceIoManager io;
    Basics basics{QStringLiteral(":basics.bxml"), QStringLiteral(":languages.bxml")};
    SettingManager settings;
    ServiceInterpreter interpreter{QString::fromLatin1(password)};
    const quint16 port = TcpConnections::configuredPort();

    Device()
    {
        settings.init(false);
        QObject::connect(&io, &IoManager::newServiceData, &interpreter, &ServiceInterpreter::newServiceData);
        interpreter.reportTo(io.serviceConnections());
        qobject_cast<CmdGetSensors*>(interpreter.findCommand("getsensors"))->setWarmUp(-1);
    }

    // A connected client, unlocked unless told otherwise.
    std::unique_ptr<Client> client(bool unlocked = true)
    {
        auto c = std::make_unique<Client>(port);
        if (!c->connected())
            return nullptr;
        if (unlocked && c->ask("unlock " + password) != "a:unlock " + password + ":\r\n")
            return nullptr;
        return c;
    }
    // `count` connected clients, unlocked unless told otherwise; empty when one is not.
    std::vector<std::unique_ptr<Client>> clients(int count, bool unlocked = true)
    {
        std::vector<std::unique_ptr<Client>> all;
        for (int i = 0; i < count; ++i) {
            all.push_back(client(unlocked));
            if (!all.back())
                return {};
        }
        return all;
    }
    // The device's end of `client`'s connection; null until it has been accepted.
    ServiceSocket* socketOf(const Client& client) const
    {
        for (ServiceSocket* const socket : io.findChildren<ServiceSocket*>()) {
            if (socket->peerPort() == client.socket.localPort())
                return socket;
        }
        return nullptr;
    }
    // The device's end of the one open connection.
    ServiceSocket* serverSocket() const
    {
        const QList<ServiceSocket*> sockets = io.findChildren<ServiceSocket*>();
        return sockets.size() == 1 ? sockets.first() : nullptr;
    }
    // Whether the device has seen a client end its input.
    bool inputEnded() const
    {
        const QList<ServiceSocket*> sockets = io.findChildren<ServiceSocket*>();
        return std::any_of(sockets.cbegin(), sockets.cend(),
                           [](const ServiceSocket* socket) { return TcpConnections::inputEnded(*socket); });
    }
    QByteArrayList warnings(const char* containing) const
    {
        QByteArrayList found;
        for (const QByteArray& message : io.messages(Diagnostics::Warning)) {
            if (message.contains(containing))
                found.append(message);
        }
        return found;
    }
};
