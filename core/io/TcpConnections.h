#pragma once

#include <QObject>
#include <QTcpServer>

#include <chrono>

class QIODevice;
class QTcpSocket;

// The service connections. The server listens on the loopback interface only, on the port of the
// environment variable CORVEX_SERVICE_PORT (default 7423; 0 turns it off, anything else that is no
// port number too, with a warning). Each accepted socket is owned by the server until it disconnects,
// and is then deleted from the event loop, so whoever keeps a connection must hold it as a guarded
// pointer. Beyond maxConnections open connections a new one gets a one-line reason and is closed (and
// logged), and a connection that has not unlocked the service line within the unlock time-out is closed
// (and logged), so idle or silent clients can neither use up the descriptors nor keep others out.
class TcpConnections : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 7423;
    // What one connection may buffer; a line longer than this reaches the reader without its end.
    static constexpr qint64 maxBuffered = 64 * 1024;
    // What the kernel holds of a connection's output.
    static constexpr int sendBuffer = 32 * 1024;
    static constexpr int maxConnections = 8;
    static constexpr std::chrono::milliseconds defaultUnlockTimeout{30000};

    explicit TcpConnections(QObject* parent);
    ~TcpConnections() override;

    // The listening port, 0 when not listening.
    quint16 port() const;
    // The port of CORVEX_SERVICE_PORT; 0 when it is 0 or no port number.
    static quint16 configuredPort();
    int connectionCount() const { return open; }
    // For connections accepted from now on.
    void setUnlockTimeout(std::chrono::milliseconds timeout) { unlockTimeout = timeout; }

public slots:
    // `connection` has unlocked the service line: it may stay as long as it likes.
    void unlocked(QIODevice& connection);

signals:
    void newServiceData(QIODevice& device);

private slots:
    void newConnection();
    void readyRead();
    void socketDisconnected();
    void unlockTimedOut();

private:
    void refuse(QTcpSocket* socket);

    QTcpServer server;
    int open = 0;
    std::chrono::milliseconds unlockTimeout = defaultUnlockTimeout;
};
