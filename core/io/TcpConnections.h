#pragma once

#include <QObject>
#include <QTcpServer>

class QIODevice;

// The service connections. The server listens on the loopback interface only, on the port of the
// environment variable CORVEX_SERVICE_PORT (default 7423; 0 turns it off, anything else that is no
// port number too, with a warning). Each accepted socket is owned by the server until it disconnects,
// and is then deleted from the event loop, so whoever keeps a connection must hold it as a guarded
// pointer. Beyond maxConnections open connections a new one is closed at once (and logged), so idle
// clients cannot use up the descriptors.
class TcpConnections : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 7423;
    // What one connection may buffer; a line longer than this reaches the reader without its end.
    static constexpr qint64 maxBuffered = 64 * 1024;
    static constexpr int maxConnections = 8;

    explicit TcpConnections(QObject* parent);
    ~TcpConnections() override;

    // The listening port, 0 when not listening.
    quint16 port() const;
    // The port of CORVEX_SERVICE_PORT; 0 when it is 0 or no port number.
    static quint16 configuredPort();
    int connectionCount() const { return open; }

signals:
    void newServiceData(QIODevice& device);

private slots:
    void newConnection();
    void readyRead();
    void socketDisconnected();

private:
    QTcpServer server;
    int open = 0;
};
