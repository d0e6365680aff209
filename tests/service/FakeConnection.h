#pragma once

#include <QIODevice>

// A service connection without a socket: what the test feeds is read by the interpreter, what the
// interpreter writes is collected.
class FakeConnection : public QIODevice
{
    Q_OBJECT

public:
    FakeConnection() { open(QIODevice::ReadWrite | QIODevice::Unbuffered); }

    bool isSequential() const override { return true; }
    bool canReadLine() const override { return input.contains('\n') || QIODevice::canReadLine(); }
    qint64 bytesAvailable() const override { return input.size() + QIODevice::bytesAvailable(); }

    void feed(const QByteArray& bytes) { input += bytes; }
    // What was written since the last call.
    QByteArray takeOutput() { return std::exchange(output, QByteArray()); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = qMin<qint64>(maxSize, input.size());
        std::copy_n(input.constData(), n, data);
        input.remove(0, n);
        return n;
    }
    qint64 writeData(const char* data, qint64 size) override
    {
        output.append(data, size);
        return size;
    }

private:
    QByteArray input;
    QByteArray output;
};
