#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QIODevice>
#include <QSocketNotifier>

// One accepted connection of the service line, on a descriptor of its own. Its client may shut its
// sending side and read on: the end of the input is only news for the reader (readChannelFinished()),
// and what is written afterwards still goes out, until the reader closes the socket. Where the system
// lets the client end be looked at, the reader also learns whether the client has closed its socket
// instead. close() writes out what is queued and then ends the connection; a peer that has gone away
// entirely (seen when it refuses what is sent to it), or an error, ends it at once. Either way
// disconnected() follows, once. Reading pauses while the read buffer size of unread input waits (the
// rest waits in the network); output is queued here and handed to the kernel as fast as it takes it.
class ServiceSocket : public QIODevice
{
    Q_OBJECT

public:
    // Takes over the connected `descriptor`.
    ServiceSocket(qintptr descriptor, QObject* parent);
    ~ServiceSocket() override;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override { return output.size(); }
    bool canReadLine() const override;
    // What is queued goes out first; then the connection ends.
    void close() override;
    // Ends the connection now; what is queued is dropped.
    void abort();
    // Hands what the kernel takes of the queued output to it now, without waiting. True if it took some.
    bool flush();

    // At most this much unread input is held (0: no limit).
    void setReadBufferSize(qint64 size) { readBufferSize = size; }
    // The kernel's buffer for the output; false when the system refuses.
    bool setSendBufferSize(int size);

    bool isConnected() const { return descriptor >= 0; }
    // The client has ended its input: nothing more will be read.
    bool inputEnded() const { return ended; }
    // The client ended its input by closing its socket, not by shutting only its sending side: nothing
    // sent to it is read. False where the system does not tell.
    bool peerClosed() const { return closedByPeer; }
    // What the kernel has taken of the output that the peer has not acknowledged yet (0 where the system
    // does not tell).
    qint64 unacknowledgedBytes() const;
    // Since the connection was accepted.
    qint64 connectedMs() const { return connected.elapsed(); }
    QHostAddress peerAddress() const { return peer; }
    quint16 peerPort() const { return port; }

signals:
    void disconnected();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 readLineData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void readable();
    // After the end of the input: the peer has refused what was sent (it has gone away entirely).
    void failed();
    // Listens for input again once the reader has made room.
    void resumeReading();
    // One non-blocking send of the queued output; false when nothing went.
    bool send();
    // Closes the descriptor and tells.
    void finish();
    // Stops watching the descriptor and closes it.
    void closeDescriptor();

    qintptr descriptor;
    QSocketNotifier readNotifier;
    QSocketNotifier writeNotifier;
    QSocketNotifier errorNotifier;
    QByteArray input;
    QByteArray output;
    qint64 readBufferSize = 0;
    bool ended = false;
    bool closedByPeer = false;
    bool closing = false; // closed by its reader: ends once the output is out
    bool resumeScheduled = false;
    QHostAddress peer;
    quint16 port = 0;
    QElapsedTimer connected;
};
