#pragma once

#include "core/io/TcpConnections.h"

#include <QIODevice>

// A service connection without a socket: what the test feeds is read by the interpreter, what the
// interpreter writes is collected. Like a socket of the service line, it holds no more than
// TcpConnections::maxBuffered of unread input; the rest waits, as in the network, until the reader
// has taken enough.
class FakeConnection : public QIODevice
{
    Q_OBJECT

public:
    FakeConnection() { open(QIODevice::ReadWrite | QIODevice::Unbuffered); }

    bool isSequential() const override { return true; }
    bool canReadLine() const override { return input.contains('\n') || QIODevice::canReadLine(); }
    qint64 bytesAvailable() const override { return input.size() + QIODevice::bytesAvailable(); }

    void feed(const QByteArray& bytes)
    {
        network += bytes;
        receive();
    }
    // What was written since the last call.
    QByteArray takeOutput() { return std::exchange(output, QByteArray()); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = qMin<qint64>(maxSize, input.size());
        std::copy_n(input.constData(), n, data);
        input.remove(0, n);
        receive();
        return n;
    }
    qint64 writeData(const char* data, qint64 size) override
    {
        output.append(data, size);
        return size;
    }

private:
    // Takes from the network what the buffer has room for.
    void receive()
    {
        const qint64 room = TcpConnections::maxBuffered - bytesAvailable();
        if (room <= 0 || network.isEmpty())
            return;
        input += network.left(room);
        network.remove(0, qMin<qint64>(room, network.size()));
    }

    QByteArray network;
    QByteArray input;
    QByteArray output;
};
