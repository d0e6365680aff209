#include "core/io/TcpConnections.h"

#include "core/io/Diagnostics.h"

#include <QTcpSocket>

TcpConnections::TcpConnections(QObject* parent)
    : QObject(parent)
    , server(this)
{
    CRVX_CALL(Diagnostics::Error, connect(&server, &QTcpServer::newConnection, this,
                                          &TcpConnections::newConnection));
    const quint16 wanted = configuredPort();
    const QByteArray setting = qgetenv("CORVEX_SERVICE_PORT");
    if (wanted == 0 && !setting.isNull() && setting.trimmed() != "0") {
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
    for (QTcpSocket* const socket : server.findChildren<QTcpSocket*>())
        socket->disconnect(this);
}

quint16 TcpConnections::port() const
{
    return server.isListening() ? server.serverPort() : 0;
}

quint16 TcpConnections::configuredPort()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("CORVEX_SERVICE_PORT", &ok);
    if (!ok)
        return qEnvironmentVariableIsSet("CORVEX_SERVICE_PORT") ? 0 : defaultPort;
    return value > 0 && value <= 65535 ? static_cast<quint16>(value) : 0;
}

void TcpConnections::newConnection()
{
    QTcpSocket* const socket = server.nextPendingConnection();
    CRVX_ASSERT(Diagnostics::Error, socket != 0);
    if (!socket)
        return;
    if (open >= maxConnections) {
        CRVX_LOG(Diagnostics::Warning, "refused service connection from %s:%d: already %d open",
                 qPrintable(socket->peerAddress().toString()), int(socket->peerPort()), open);
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++open;
    socket->setReadBufferSize(maxBuffered);
    CRVX_CALL(Diagnostics::Error, connect(socket, &QTcpSocket::readyRead, this, &TcpConnections::readyRead));
    CRVX_CALL(Diagnostics::Error, connect(socket, &QTcpSocket::disconnected, this,
                                          &TcpConnections::socketDisconnected));
}

void TcpConnections::readyRead()
{
    QIODevice* const device = qobject_cast<QIODevice*>(sender());
    CRVX_ASSERT(Diagnostics::Error, device != 0);
    if (device)
        emit newServiceData(*device);
}

void TcpConnections::socketDisconnected()
{
    QTcpSocket* const socket = qobject_cast<QTcpSocket*>(sender());
    CRVX_ASSERT(Diagnostics::Error, socket != 0);
    if (!socket)
        return;
    --open;
    CRVX_LOG(Diagnostics::Info, "closed connection to %s:%d", qPrintable(socket->peerAddress().toString()),
             int(socket->peerPort()));
    socket->deleteLater();
}
