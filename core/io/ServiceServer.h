#pragma once

#include <QPointer>
#include <QTcpServer>

#include <deque>

class ServiceSocket;

// The listening side of the service line: each accepted connection becomes a ServiceSocket, a child of
// the server, and newConnection() tells that one waits to be taken.
class ServiceServer : public QTcpServer
{
    Q_OBJECT

public:
    using QTcpServer::QTcpServer;

    // The next accepted connection; null when none waits.
    ServiceSocket* nextPendingSocket();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    std::deque<QPointer<ServiceSocket>> pending;
};
