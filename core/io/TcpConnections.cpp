#include "core/io/TcpConnections.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/ServiceSocket.h"

#include <QTimer>

#include <algorithm>

namespace {

const QString unlockDeadlineName = QStringLiteral("unlockDeadline");
const QString unlockGraceName = QStringLiteral("unlockGrace");

} // namespace

TcpConnections::TcpConnections(QObject* parent)
    : QObject(parent)
    , server(this)
    , refusals(Diagnostics::Warning, "refused service connections", this)
    , displacements(Diagnostics::Warning, "service connections closed for one that waited", this)
    , timeOuts(Diagnostics::Warning, "service connections closed for not unlocking in time", this)
    , closings(Diagnostics::Info, "closed connections", this)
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
    socket->setReadBufferSize(maxBuffered);
    // A fixed kernel buffer instead of one that grows to megabytes: output its reader does not take
    // then stays in the socket, where the service interpreter sees it.
    socket->setSendBufferSize(sendBuffer);
    if (open >= maxConnections && (int(waiting.size()) >= maxWaiting || locked.empty())) {
        refuse(socket);
        return;
    }
    // Until it unlocks: a timer of its own, which dies with it.
    auto* const deadline = new QTimer(socket);
    deadline->setObjectName(unlockDeadlineName);
    deadline->setSingleShot(true);
    CRVX_CALL(Diagnostics::Error, connect(deadline, &QTimer::timeout, this, &TcpConnections::unlockTimedOut));
    deadline->start(unlockTimeout);
    CRVX_CALL(Diagnostics::Error, connect(socket, &ServiceSocket::disconnected, this,
                                          &TcpConnections::socketDisconnected));
    CRVX_CALL(Diagnostics::Error, connect(socket, &ServiceSocket::readChannelFinished, this,
                                          &TcpConnections::waitingInputEnded));
    // Behind those that came before, even when a place has just become free.
    waiting.emplace_back(socket);
    admitWaiting();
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

void TcpConnections::admitWaiting()
{
    admitScheduled = false;
    for (;;) {
        while (!waiting.empty() && !waiting.front())
            waiting.pop_front();
        if (waiting.empty())
            return;
        ServiceSocket* const next = waiting.front();
        if (open < maxConnections) {
            waiting.pop_front();
            place(next);
        } else if (locked.empty()) {
            // Every place is a session's, and sessions never give way.
            waiting.pop_front();
            refuse(next);
        } else if (ServiceSocket* const room = displaceable()) {
            displace(room); // counted out before this returns
        } else {
            return; // until a place is free, or a grace is over, or a password has been tried
        }
    }
}

void TcpConnections::admitLater()
{
    if (admitScheduled)
        return;
    admitScheduled = true;
    QMetaObject::invokeMethod(this, &TcpConnections::admitWaiting, Qt::QueuedConnection);
}

void TcpConnections::place(ServiceSocket* socket)
{
    disconnect(socket, &ServiceSocket::readChannelFinished, this, &TcpConnections::waitingInputEnded);
    ++open;
    locked.push_back(Locked{socket});
    auto* const grace = new QTimer(socket);
    grace->setObjectName(unlockGraceName);
    grace->setSingleShot(true);
    CRVX_CALL(Diagnostics::Error, connect(grace, &QTimer::timeout, this, &TcpConnections::graceOver));
    grace->start(unlockGrace);
    CRVX_CALL(Diagnostics::Error, connect(socket, &ServiceSocket::readyRead, this, &TcpConnections::readyRead));
    // The end of the input is news for the reader too: it answers what waits, then closes.
    CRVX_CALL(Diagnostics::Error, connect(socket, &ServiceSocket::readChannelFinished, this,
                                          &TcpConnections::readyRead));
    // What came while it waited, from the event loop: a place may be given while the reader is busy.
    if (socket->bytesAvailable() > 0 || socket->inputEnded()) {
        QMetaObject::invokeMethod(this, [this, waited = QPointer<ServiceSocket>(socket)] {
            if (waited && waited->isOpen())
                serve(*waited);
        }, Qt::QueuedConnection);
    }
}

ServiceSocket* TcpConnections::displaceable() const
{
    const auto found = std::find_if(locked.cbegin(), locked.cend(), [](const Locked& entry) {
        return entry.socket && entry.graceOver && !entry.passwordWaits;
    });
    return found == locked.cend() ? nullptr : found->socket.data();
}

void TcpConnections::displace(ServiceSocket* socket)
{
    CRVX_LOG_REPEATED(displacements,
                      "closed service connection from %s:%d: not unlocked, its place given to a waiting connection",
                      qPrintable(socket->peerAddress().toString()), int(socket->peerPort()));
    // What was queued for it are refusals; its reader lets go, and it is counted out, before this returns.
    socket->abort();
}

void TcpConnections::refuse(ServiceSocket* socket)
{
    CRVX_LOG_REPEATED(refusals, "refused service connection from %s:%d: already %d open",
                      qPrintable(socket->peerAddress().toString()), int(socket->peerPort()), open);
    // No longer one of ours: it only says why.
    socket->disconnect(this);
    delete socket->findChild<QTimer*>(unlockDeadlineName, Qt::FindDirectChildrenOnly);
    // The client learns why; the socket goes once the line is out (the client need not read it).
    socket->write(QByteArrayLiteral("?::#service line busy: ") + QByteArray::number(maxConnections)
                  + QByteArrayLiteral(" connections open, try again later\r\n"));
    connect(socket, &ServiceSocket::disconnected, socket, &QObject::deleteLater);
    socket->close();
}

void TcpConnections::unlocked(QIODevice& connection)
{
    delete connection.findChild<QTimer*>(unlockDeadlineName, Qt::FindDirectChildrenOnly);
    delete connection.findChild<QTimer*>(unlockGraceName, Qt::FindDirectChildrenOnly);
    forgetLocked(connection);
    admitLater(); // those that wait learn when no place may be theirs any more
}

void TcpConnections::passwordWaits(QIODevice& connection)
{
    if (Locked* const entry = findLocked(connection))
        entry->passwordWaits = true;
}

void TcpConnections::passwordTried(QIODevice& connection)
{
    if (Locked* const entry = findLocked(connection)) {
        entry->passwordWaits = false;
        admitLater(); // told from inside the reader
    }
}

qint64 TcpConnections::unacknowledgedBytes(const QIODevice& device)
{
    const auto* const socket = qobject_cast<const ServiceSocket*>(&device);
    return socket ? socket->unacknowledgedBytes() : 0;
}

std::chrono::milliseconds TcpConnections::connectedFor(const QIODevice& device)
{
    const auto* const socket = qobject_cast<const ServiceSocket*>(&device);
    return std::chrono::milliseconds(socket ? socket->connectedMs() : 0);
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
    CRVX_LOG_REPEATED(timeOuts, "closed service connection from %s:%d: not unlocked within %lld s",
                      qPrintable(socket->peerAddress().toString()), int(socket->peerPort()),
                      static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(unlockTimeout).count()));
    socket->abort();
}

void TcpConnections::graceOver()
{
    auto* const socket = qobject_cast<ServiceSocket*>(sender() ? sender()->parent() : nullptr);
    CRVX_ASSERT(Diagnostics::Error, socket != 0);
    if (Locked* const entry = socket ? findLocked(*socket) : nullptr) {
        entry->graceOver = true;
        admitWaiting();
    }
}

void TcpConnections::readyRead()
{
    auto* const socket = qobject_cast<ServiceSocket*>(sender());
    CRVX_ASSERT(Diagnostics::Error, socket != 0);
    if (socket)
        serve(*socket);
}

void TcpConnections::serve(ServiceSocket& socket)
{
    emit newServiceData(socket);
    // The answers go to the kernel now, without blocking.
    socket.flush();
}

void TcpConnections::waitingInputEnded()
{
    // A client that has only shut its sending side waits for its answers; one that has gone gets none.
    auto* const socket = qobject_cast<ServiceSocket*>(sender());
    CRVX_ASSERT(Diagnostics::Error, socket != 0);
    if (socket && socket->peerClosed())
        socket->abort();
}

void TcpConnections::socketDisconnected()
{
    ServiceSocket* const socket = qobject_cast<ServiceSocket*>(sender());
    CRVX_ASSERT(Diagnostics::Error, socket != 0);
    if (!socket)
        return;
    const auto queued = std::find(waiting.begin(), waiting.end(), socket);
    if (queued != waiting.end()) {
        waiting.erase(queued);
    } else {
        --open;
        forgetLocked(*socket);
        admitLater(); // a place is free; told from inside the reader, maybe
    }
    CRVX_LOG_REPEATED(closings, "closed connection to %s:%d", qPrintable(socket->peerAddress().toString()),
                      int(socket->peerPort()));
    socket->deleteLater();
}
