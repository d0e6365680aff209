#pragma once

#include "core/diagnostics/RepeatedLog.h"
#include "core/io/ServiceServer.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <deque>
#include <vector>

class QIODevice;
class ServiceSocket;

// The service connections. The server listens on the loopback interface only, on the port of the
// environment variable CORVEX_SERVICE_PORT (default 7423; 0 turns it off, anything else that is no
// port number too, with a warning). Each accepted socket is owned by the server until it disconnects,
// and is then deleted from the event loop, so whoever keeps a connection must hold it as a guarded
// pointer.
//
// Every client comes from the loopback, so only what a connection does tells the technician from a
// client without the password, and places go by the order of arrival, never to whoever connects
// again fastest. At most maxConnections are served: their data reaches the reader. A connection that
// comes while no place is free waits in a queue of at most maxWaiting, where nothing of it is read or
// answered; it is kept while its client only shuts its sending side, and dropped when the client goes.
// The first in the queue gets the next free place, or the place of the oldest served connection that
// has not unlocked the service line, has used up its unlock grace since it got its place, and has no
// password waiting to be tried. So a connection keeps its place while its password waits (its first
// one, or the next after a typo), a connection that has unlocked keeps it for good, and whoever waits
// in the queue gets a place within the grace, however the others connect again. A new connection is
// refused with a one-line reason when the queue is full, and, like those that wait, when every place
// is held by a connection that has unlocked, since none of them gives way. A connection that has not
// unlocked within the unlock time-out of its arrival is closed, waiting or served, whatever it sends
// meanwhile. Refusals, closings and the connections that give way are logged, and summed up once they
// come in floods.
//
// What the service line answers to data is handed to the kernel before the next data is read. A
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
    // Connections served at a time.
    static constexpr int maxConnections = 8;
    // Connections waiting for a place.
    static constexpr int maxWaiting = 8;
    static constexpr std::chrono::milliseconds defaultUnlockTimeout{30000};
    // Time enough to type the password by hand, and short enough that whoever waits for a place has
    // his password taken well within 15 s.
    static constexpr std::chrono::milliseconds defaultUnlockGrace{10000};

    explicit TcpConnections(QObject* parent);
    ~TcpConnections() override;

    // The listening port, 0 when not listening.
    quint16 port() const;
    // The port of CORVEX_SERVICE_PORT; 0 when it is 0 or no port number.
    static quint16 configuredPort();
    // The connections served.
    int connectionCount() const { return open; }
    // The connections waiting for a place.
    int waitingCount() const { return int(waiting.size()); }
    // For connections accepted from now on.
    void setUnlockTimeout(std::chrono::milliseconds timeout) { unlockTimeout = timeout; }
    // How long a connection that has not unlocked keeps its place while others wait; for the places
    // given from now on.
    void setUnlockGrace(std::chrono::milliseconds grace) { unlockGrace = grace; }
    // What the kernel has taken of `device`'s output that the peer has not acknowledged yet (0 for what
    // is no socket, or where the system does not tell).
    static qint64 unacknowledgedBytes(const QIODevice& device);
    // How long `device` has been connected (0 for what is no socket).
    static std::chrono::milliseconds connectedFor(const QIODevice& device);
    // Whether the client of `device` has ended its input (false for what is no socket).
    static bool inputEnded(const QIODevice& device);
    // Whether the client of `device` has ended its input by closing its socket, so nothing sent to it is
    // read (false for what is no socket, and where the system does not tell).
    static bool clientClosed(const QIODevice& device);

public slots:
    // `connection` has unlocked the service line: it may stay as long as it likes.
    void unlocked(QIODevice& connection);
    // A password of locked `connection` waits to be tried: it keeps its place until it has been.
    void passwordWaits(QIODevice& connection);
    // The password of locked `connection` has been tried, and none of it waits.
    void passwordTried(QIODevice& connection);

signals:
    void newServiceData(QIODevice& device);

private slots:
    void newConnection();
    void readyRead();
    void waitingInputEnded();
    void socketDisconnected();
    void unlockTimedOut();
    void graceOver();

private:
    // A served connection that has not unlocked the service line.
    struct Locked
    {
        QPointer<ServiceSocket> socket;
        bool graceOver = false;
        bool passwordWaits = false;
    };

    Locked* findLocked(const QIODevice& connection);
    void forgetLocked(const QIODevice& connection);
    // Gives the waiting connections the places that are free or may be made free, in their order.
    void admitWaiting();
    // admitWaiting() from the event loop, once whoever tells of a change has returned.
    void admitLater();
    // Serves `socket`, which has waited.
    void place(ServiceSocket* socket);
    // Hands what waits on `socket` to the reader, and the answers to the kernel.
    void serve(ServiceSocket& socket);
    // The oldest served connection that has not unlocked and may give way; null when there is none.
    ServiceSocket* displaceable() const;
    // Closes `socket` at once, to make room for one that waits.
    void displace(ServiceSocket* socket);
    // Tells `socket` why it is not served, and closes it.
    void refuse(ServiceSocket* socket);

    ServiceServer server;
    int open = 0; // served
    std::vector<Locked> locked; // in the order they got their places
    std::deque<QPointer<ServiceSocket>> waiting; // in the order they came
    bool admitScheduled = false;
    std::chrono::milliseconds unlockTimeout = defaultUnlockTimeout;
    std::chrono::milliseconds unlockGrace = defaultUnlockGrace;
    RepeatedLog refusals;
    RepeatedLog displacements;
    RepeatedLog timeOuts;
    RepeatedLog closings;
};
