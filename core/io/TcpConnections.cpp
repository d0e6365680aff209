#include "core/io/TcpConnections.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/ServiceSocket.h"

#include <QTimer>

#include <algorithm>

namespace {

const QString unlockDeadlineName = QStringLiteral("unlockDeadline");

} // namespace

TcpConnections::TcpConnections(QObject* parent)
    : QObject(parent)
    , server(this)
{
    CRVX_CALL(Diagnostics::Error, connect(&server, &QTcpServer::newConnection, this,
                                          &TcpConnections::newConnection));
    const quint16 wanted = configuredPort();
    const QByteArray setting = qgetenv("CORVEX_SERVICE_PORT");
    if (wanted == 0 && !setting.isNull() && setting != "0") {
        CRVX_LOG(Diagnostics::Warning,
                 "CORVEX_SERVICE_PORT '%s' is no port number (1 to 65535, or 0 for none): the service line is off",
                 setting.left(40).constData());
    }
    if (wanted != 0 && !server.listen(QHostAddress::LocalHost, wanted)) {
        CRVX_LOG(Diagnostics::Warning, "service line: cannot listen on 127.0.0.1:%u: %s", unsigned(wanted),
                 qPrintable(server.errorString()));
    }
}

TcpConnections::~TcpConnections()
{
    // The sockets die with the server; their last signals must not reach a half-destroyed owner.
    for (ServiceSocket* const socket : server.findChildren<ServiceSocket*>())
        socket->disconnect(this);
}

quint16 TcpConnections::port() const
{
    return server.isListening() ? server.serverPort() : 0;
}

quint16 TcpConnections::configuredPort()
{
    if (!qEnvironmentVariableIsSet("CORVEX_SERVICE_PORT"))
        return defaultPort;
    // Plain decimal digits only: no blanks, signs or "0x", which the number parsers would accept.
    const QByteArray value = qgetenv("CORVEX_SERVICE_PORT");
    const bool digits = !value.isEmpty() && value.size() <= 5
                        && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int port = digits ? value.toInt() : 0;
    return port > 0 && port <= 65535 ? static_cast<quint16>(port) : 0;
}

void TcpConnections::newConnection()
{
    ServiceSocket* const socket = server.nextPendingSocket();
    CRVX_ASSERT(Diagnostics::Error, socket != 0);
    if (!socket)
        return;
    if (open >= maxConnections) {
        ServiceSocket* const room = displaceable();
        if (!room) {
            refuse(socket);
            return;
        }
        displace(room);
    }
    ++open;
    locked.push_back(Locked{socket, std::chrono::steady_clock::now()});
    socket->setReadBufferSize(maxBuffered);
    // A fixed kernel buffer instead of one that grows to megabytes: output its reader does not take
    // then stays in the socket, where the service interpreter sees it.
    socket->setSendBufferSize(sendBuffer);
    // Until it unlocks: a timer of its own, which dies with it.
    auto* const deadline = new QTimer(socket);
    deadline->setObjectName(unlockDeadlineName);
    deadline->setSingleShot(true);
    CRVX_CALL(Diagnostics::Error, connect(deadline, &QTimer::timeout, this, &TcpConnections::unlockTimedOut));
    deadline->start(unlockTimeout);
    CRVX_CALL(Diagnostics::Error, connect(socket, &ServiceSocket::readyRead, this, &TcpConnections::readyRead));
    // The end of the input is news for the reader too: it answers what waits, then closes.
    CRVX_CALL(Diagnostics::Error, connect(socket, &ServiceSocket::readChannelFinished, this,
                                          &TcpConnections::readyRead));
    CRVX_CALL(Diagnostics::Error, connect(socket, &ServiceSocket::disconnected, this,
                                          &TcpConnections::socketDisconnected));
}

TcpConnections::Locked* TcpConnections::findLocked(const QIODevice& connection)
{
    const auto found = std::find_if(locked.begin(), locked.end(),
                                    [&](const Locked& entry) { return entry.socket == &connection; });
    return found == locked.end() ? nullptr : &*found;
}

void TcpConnections::forgetLocked(const QIODevice& connection)
{
    locked.erase(std::remove_if(locked.begin(), locked.end(),
                                [&](const Locked& entry) { return !entry.socket || entry.socket == &connection; }),
                 locked.end());
}

ServiceSocket* TcpConnections::displaceable() const
{
    const auto now = std::chrono::steady_clock::now();
    const auto found = std::find_if(locked.cbegin(), locked.cend(), [&](const Locked& entry) {
        return entry.socket
               && (entry.password == Password::Tried
                   || (entry.password == Password::NotSent && now - entry.accepted >= unlockGrace));
    });
    return found == locked.cend() ? nullptr : found->socket.data();
}

void TcpConnections::displace(ServiceSocket* socket)
{
    CRVX_LOG(Diagnostics::Warning, "closed service connection from %s:%d: not unlocked, its place given to a new connection",
             qPrintable(socket->peerAddress().toString()), int(socket->peerPort()));
    // What was queued for it are refusals; its reader lets go, and it is counted out, before this returns.
    socket->abort();
}

void TcpConnections::refuse(ServiceSocket* socket)
{
    CRVX_LOG(Diagnostics::Warning, "refused service connection from %s:%d: already %d open",
             qPrintable(socket->peerAddress().toString()), int(socket->peerPort()), open);
    // The client learns why; the socket goes once the line is out (the client need not read it).
    socket->write(QByteArrayLiteral("?::#service line busy: ") + QByteArray::number(maxConnections)
                  + QByteArrayLiteral(" connections open, try again later\r\n"));
    connect(socket, &ServiceSocket::disconnected, socket, &QObject::deleteLater);
    socket->close();
}

void TcpConnections::unlocked(QIODevice& connection)
{
    delete connection.findChild<QTimer*>(unlockDeadlineName, Qt::FindDirectChildrenOnly);
    forgetLocked(connection);
}

void TcpConnections::passwordWaits(QIODevice& connection)
{
    Locked* const entry = findLocked(connection);
    if (entry && entry->password == Password::NotSent)
        entry->password = Password::Waiting;
}

void TcpConnections::passwordTried(QIODevice& connection)
{
    if (Locked* const entry = findLocked(connection))
        entry->password = Password::Tried;
}

qint64 TcpConnections::unacknowledgedBytes(const QIODevice& device)
{
    const auto* const socket = qobject_cast<const ServiceSocket*>(&device);
    return socket ? socket->unacknowledgedBytes() : 0;
}

bool TcpConnections::inputEnded(const QIODevice& device)
{
    const auto* const socket = qobject_cast<const ServiceSocket*>(&device);
    return socket && socket->inputEnded();
}

bool TcpConnections::clientClosed(const QIODevice& device)
{
    const auto* const socket = qobject_cast<const ServiceSocket*>(&device);
    return socket && socket->peerClosed();
}

void TcpConnections::unlockTimedOut()
{
    auto* const socket = qobject_cast<ServiceSocket*>(sender() ? sender()->parent() : nullptr);
    CRVX_ASSERT(Diagnostics::Error, socket != 0);
    if (!socket)
        return;
    CRVX_LOG(Diagnostics::Warning, "closed service connection from %s:%d: not unlocked within %lld s",
             qPrintable(socket->peerAddress().toString()), int(socket->peerPort()),
             static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(unlockTimeout).count()));
    socket->abort();
}

void TcpConnections::readyRead()
{
    auto* const socket = qobject_cast<ServiceSocket*>(sender());
    CRVX_ASSERT(Diagnostics::Error, socket != 0);
    if (!socket)
        return;
    emit newServiceData(*socket);
    // The answers go to the kernel now, without blocking.
    socket->flush();
}

void TcpConnections::socketDisconnected()
{
    ServiceSocket* const socket = qobject_cast<ServiceSocket*>(sender());
    CRVX_ASSERT(Diagnostics::Error, socket != 0);
    if (!socket)
        return;
    --open;
    forgetLocked(*socket);
    CRVX_LOG(Diagnostics::Info, "closed connection to %s:%d", qPrintable(socket->peerAddress().toString()),
             int(socket->peerPort()));
    socket->deleteLater();
}
