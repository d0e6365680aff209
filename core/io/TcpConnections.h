#pragma once

#include "core/io/ServiceServer.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <vector>

class QIODevice;
class ServiceSocket;

// The service connections. The server listens on the loopback interface only, on the port of the
// environment variable CORVEX_SERVICE_PORT (default 7423; 0 turns it off, anything else that is no
// port number too, with a warning). Each accepted socket is owned by the server until it disconnects,
// and is then deleted from the event loop, so whoever keeps a connection must hold it as a guarded
// pointer. At most maxConnections are open. When they are, a new connection takes the place of the
// oldest one that has not unlocked the service line and has had its chance: a password of it has had
// its turn, or it has sent none within the unlock grace. That one is closed at once (and logged). One
// whose first password waits for its turn keeps its place, so guessers that connect again and again
// cannot push the rightful user out of the line of passwords; one that has unlocked is never displaced.
// When no connection may make room, the new one gets a one-line reason and is closed (and logged). A
// connection that has not unlocked within the unlock time-out is closed (and logged), whatever it sends
// meanwhile, so idle, silent or guessing clients can neither use up the descriptors nor keep others
// out. What the service line answers to data is handed to the kernel before the next data is read. A
// client that sends its last lines and shuts its side reads on: the end of its input reaches the reader
// through newServiceData like data does (inputEnded() tells), and the connection stays until the
// reader, done answering, closes it (the answers still go out), or until the client goes away entirely.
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
    // Time enough to type the password by hand.
    static constexpr std::chrono::milliseconds defaultUnlockGrace{15000};

    explicit TcpConnections(QObject* parent);
    ~TcpConnections() override;

    // The listening port, 0 when not listening.
    quint16 port() const;
    // The port of CORVEX_SERVICE_PORT; 0 when it is 0 or no port number.
    static quint16 configuredPort();
    int connectionCount() const { return open; }
    // For connections accepted from now on.
    void setUnlockTimeout(std::chrono::milliseconds timeout) { unlockTimeout = timeout; }
    // How long a new connection that sends no password keeps its place; for every connection from now on.
    void setUnlockGrace(std::chrono::milliseconds grace) { unlockGrace = grace; }
    // What the kernel has taken of `device`'s output that the peer has not acknowledged yet (0 for what
    // is no socket, or where the system does not tell).
    static qint64 unacknowledgedBytes(const QIODevice& device);
    // Whether the client of `device` has ended its input (false for what is no socket).
    static bool inputEnded(const QIODevice& device);
    // Whether the client of `device` has ended its input by closing its socket, so nothing sent to it is
    // read (false for what is no socket, and where the system does not tell).
    static bool clientClosed(const QIODevice& device);

public slots:
    // `connection` has unlocked the service line: it may stay as long as it likes.
    void unlocked(QIODevice& connection);
    // The password of locked `connection` waits for its turn: it keeps its place until it has had it.
    void passwordWaits(QIODevice& connection);
    // A password of locked `connection` has its turn: it has had its chance.
    void passwordTried(QIODevice& connection);

signals:
    void newServiceData(QIODevice& device);

private slots:
    void newConnection();
    void readyRead();
    void socketDisconnected();
    void unlockTimedOut();

private:
    enum class Password { NotSent, Waiting, Tried };
    // A connection that has not unlocked the service line.
    struct Locked
    {
        QPointer<ServiceSocket> socket;
        std::chrono::steady_clock::time_point accepted;
        Password password = Password::NotSent;
    };

    Locked* findLocked(const QIODevice& connection);
    void forgetLocked(const QIODevice& connection);
    // The oldest connection that has not unlocked and has had its chance; null when there is none.
    ServiceSocket* displaceable() const;
    // Closes `socket` at once, to make room for a new connection.
    void displace(ServiceSocket* socket);
    void refuse(ServiceSocket* socket);

    ServiceServer server;
    int open = 0;
    std::vector<Locked> locked; // in the order they came
    std::chrono::milliseconds unlockTimeout = defaultUnlockTimeout;
    std::chrono::milliseconds unlockGrace = defaultUnlockGrace;
};
