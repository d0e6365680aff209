/*
 * Tests of ServiceSocket, the server-side end of a service connection, run over a loopback
 * Connection. In it a ServiceServer listens on a free port, a QTcpSocket client connects, and the
 * server's socket is fetched with nextPendingSocket. The tests cover four cases. The client may
 * end its input while the connection stays writable. close() sends out queued output before
 * disconnecting. A reset by the peer ends the socket exactly once. Reading stops at the read
 * buffer limit until the reader takes data. Waits poll the event loop with timeouts, since the
 * socket's state changes from there.
 */
#include "core/io/ServiceServer.h"
#include "core/io/ServiceSocket.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>

#include <sys/socket.h>

namespace {

// A loopback connection: a client socket and the server's end of it.
struct Connection
{
    ServiceServer server;
    QTcpSocket client;
    // A QPointer, so that a ServiceSocket deleted elsewhere reads as null instead of dangling.
    QPointer<ServiceSocket> socket;

    bool open()
    {
        // Port 0 lets the system pick a free port, read back with serverPort().
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        // Polls until the server has handed out the accepted socket, up to 5 s; false means none
        // arrived.
        if (!QTest::qWaitFor([&] { return (socket = server.nextPendingSocket()) != nullptr; }, 5000))
            return false;
        // The client side can lag behind the accept, so the test waits until it is connected as
        // well.
        return QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
    // The client is done sending and reads on.
    bool shutSending()
    {
        client.flush();
        // SHUT_WR on the raw descriptor sends the end of input at once, so it is done only once
        // Qt's write buffer is empty; otherwise data still queued in Qt would never be sent.
        return client.bytesToWrite() == 0 && ::shutdown(int(client.socketDescriptor()), SHUT_WR) == 0;
    }
    // What the client reads until the server's end closes; marked when it stays open.
    QByteArray untilClosed()
    {
        QByteArray all;
        const bool closed = QTest::qWaitFor([&] {
            // readAll inside the wait keeps the client's buffer drained and collects data that
            // arrives before the close.
            all += client.readAll();
            return client.state() == QAbstractSocket::UnconnectedState;
        }, 10000);
        // The marker makes a connection that never closed fail the comparison visibly.
        return all + client.readAll() + (closed ? "" : "(still open)");
    }
};

} // namespace

// The service line's connections: the end of the client's input ends nothing else.
class TestServiceSocket : public QObject
{
    Q_OBJECT

private slots:
    void writesAfterTheEndOfInput();
    void closeWritesOutFirst();
    void peerGoneEndsItOnce_data();
    void peerGoneEndsItOnce();
    void readingPausesAtItsLimit();
};

void TestServiceSocket::writesAfterTheEndOfInput()
{
    Connection c;
    QVERIFY(c.open());
    // The spies are taken from the raw pointer so they watch this one socket object.
    QSignalSpy ended(c.socket.data(), &ServiceSocket::readChannelFinished);
    QSignalSpy disconnected(c.socket.data(), &ServiceSocket::disconnected);
    c.client.write("first\r\nsecond\r\n");
    QVERIFY(c.shutSending());
    // The client's SHUT_WR reaches the server as readChannelFinished, and inputEnded() turns true.
    QVERIFY(ended.wait(5000));
    QVERIFY(c.socket->inputEnded());
    // Lines that arrived before the end of input stay readable afterwards.
    QCOMPARE(c.socket->readLine(), QByteArray("first\r\n"));
    QCOMPARE(c.socket->readLine(), QByteArray("second\r\n"));
    QVERIFY(!c.socket->canReadLine());

    // Still connected: what is written now reaches the client, from the event loop.
    QVERIFY(c.socket->isConnected());
    // All 8 bytes are accepted, and the write itself happens later from the event loop.
    QCOMPARE(c.socket->write("answer\r\n"), qint64(8));
    QByteArray received;
    QVERIFY(QTest::qWaitFor([&] { return (received += c.client.readAll()) == "answer\r\n"; }, 5000));
    QCOMPARE(c.client.state(), QAbstractSocket::ConnectedState);
    // Ending the input did not disconnect anything.
    QCOMPARE(disconnected.size(), 0);

    c.socket->close();
    // After close the client sees the end of the connection with no further data, and disconnected
    // fires exactly once.
    QCOMPARE(c.untilClosed(), QByteArray());
    QCOMPARE(disconnected.size(), 1);
}

void TestServiceSocket::closeWritesOutFirst()
{
    Connection c;
    QVERIFY(c.open());
    // A 4096-byte send buffer keeps most of the output queued in the socket rather than in the
    // kernel.
    c.socket->setSendBufferSize(4096);
    QSignalSpy disconnected(c.socket.data(), &ServiceSocket::disconnected);
    QVERIFY(c.shutSending());
    // QTRY_VERIFY, because inputEnded is set when the event loop handles the client's shutdown.
    QTRY_VERIFY(c.socket->inputEnded());
    // Far more than the kernel takes at once.
    QByteArray output;
    // Roughly 200 KB, far beyond the small send buffer, so bytes are still queued when close() is
    // called.
    for (int i = 0; i < 20000; ++i)
        output += "line " + QByteArray::number(i) + "\r\n";
    c.socket->write(output);
    c.socket->close();
    // close() ends the socket for its writer at once, but the queued bytes remain and no
    // disconnect has happened yet.
    QVERIFY(!c.socket->isOpen());
    QVERIFY(c.socket->bytesToWrite() > 0);
    QCOMPARE(disconnected.size(), 0);
    QCOMPARE(c.socket->write("late\r\n"), qint64(-1)); // closed for its writer
    const QByteArray received = c.untilClosed();
    // Every queued byte reaches the client in order before the connection closes.
    QCOMPARE(received.size(), output.size());
    QVERIFY(received == output);
    QCOMPARE(disconnected.size(), 1);
    QVERIFY(!c.socket->isConnected());
}

void TestServiceSocket::peerGoneEndsItOnce_data()
{
    // halfClosedFirst ends the client's input before the reset; outputWaits leaves output queued
    // at the time of the reset.
    QTest::addColumn<bool>("halfClosedFirst");
    QTest::addColumn<bool>("outputWaits");
    QTest::newRow("reset while reading") << false << false;
    QTest::newRow("reset while writing") << false << true;
    QTest::newRow("reset after the end of input") << true << true;
    QTest::newRow("reset after the end of input, nothing to send") << true << false;
}

void TestServiceSocket::peerGoneEndsItOnce()
{
    QFETCH(bool, halfClosedFirst);
    QFETCH(bool, outputWaits);
    Connection c;
    QVERIFY(c.open());
    QSignalSpy closing(c.socket.data(), &ServiceSocket::aboutToClose);
    QSignalSpy disconnected(c.socket.data(), &ServiceSocket::disconnected);
    if (halfClosedFirst) {
        QVERIFY(c.shutSending());
        QTRY_VERIFY(c.socket->inputEnded());
    }
    // The client reads nothing more and resets the connection.
    c.client.setReadBufferSize(1);
    if (outputWaits) {
        // 512 KiB, so that some of it is still waiting at the socket when the reset arrives.
        c.socket->write(QByteArray(512 * 1024, 'x'));
        // Waits until part of it has left, so the writing has begun.
        QTRY_VERIFY(c.socket->bytesToWrite() < 512 * 1024);
    }
    // Linger on with a zero timeout makes abort() reset the connection instead of closing it in
    // order.
    const linger now{1, 0};
    QCOMPARE(::setsockopt(int(c.client.socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now), 0);
    c.client.abort();
    // Seen when the device next writes, or reads.
    for (int i = 0; i < 100 && c.socket->isConnected(); ++i) {
        if (outputWaits)
            c.socket->write("more\r\n");
        QTest::qWait(5);
    }
    QVERIFY(!c.socket->isConnected());
    QVERIFY(!c.socket->isOpen());
    // On a reset the queued output is dropped, and aboutToClose and disconnected each fire exactly
    // once.
    QCOMPARE(c.socket->bytesToWrite(), qint64(0));
    QCOMPARE(closing.size(), 1);
    QCOMPARE(disconnected.size(), 1);
    // Calling close and abort afterwards must not signal a second disconnect.
    c.socket->close();
    c.socket->abort();
    QCOMPARE(disconnected.size(), 1);
}

void TestServiceSocket::readingPausesAtItsLimit()
{
    Connection c;
    QVERIFY(c.open());
    constexpr qint64 limit = 1000;
    // The socket may hold at most 1000 unread bytes.
    c.socket->setReadBufferSize(limit);
    // 298 bytes plus CRLF makes 300 bytes per line, 12000 in all; the limit holds three whole
    // lines and 100 bytes of the fourth.
    const QByteArray line = QByteArray(298, 'x') + "\r\n";
    constexpr int lines = 40;
    c.client.write(line.repeated(lines));
    // Nothing is taken: the rest waits in the network.
    QTRY_COMPARE(c.socket->bytesAvailable(), limit);
    QTest::qWait(20);
    QCOMPARE(c.socket->bytesAvailable(), limit);

    // A reader that looks ahead before it takes whole lines, and looks at what is left.
    QByteArrayList taken;
    qint64 most = 0;
    // Peeks at everything and at a short tail around the line reads, checking that looking ahead
    // neither takes data nor raises bytesAvailable above the limit.
    const auto read = [&] {
        most = std::max(most, c.socket->bytesAvailable());
        (void)c.socket->peek(c.socket->bytesAvailable());
        while (c.socket->canReadLine())
            taken.append(c.socket->readLine());
        (void)c.socket->peek(100);
    };
    connect(c.socket.data(), &ServiceSocket::readyRead, this, read);
    // Called once directly because readyRead for the data already buffered has been emitted before
    // the connection was made.
    read();
    QTRY_COMPARE(taken.size(), lines);
    // Reading must resume each time lines are taken, and the buffer must never exceed the limit on
    // the way to all 40 lines.
    QVERIFY2(most <= limit, QByteArray::number(most));
    QCOMPARE(taken, QByteArrayList(lines, line));
}

QTEST_GUILESS_MAIN(TestServiceSocket)
#include "tst_servicesocket.moc"
