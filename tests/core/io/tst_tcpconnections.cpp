/*
 * Tests of TcpConnections, the service line the I/O manager creates as a child object. The line
 * reads its port from CORVEX_SERVICE_PORT, and a bad value is reported on stderr and switches the
 * line off. The data of each accepted connection reaches IoManager::newServiceData, and a
 * connection closed by its reader is deleted and logged. init and cleanup save and restore the
 * variable around each test, because the tests set it. listeningIoManager first finds a free port,
 * then builds a manager that listens on it.
 */
#include "core/io/ServiceSocket.h"
#include "core/io/TcpConnections.h"
#include "tests/support/RecordingIoManager.h"
#include "tests/support/StderrCapture.h"

#include <memory>

#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// An I/O manager whose service line listens on a loopback port that was free a moment before. Tests
// run in parallel, and any program may take that port in between: a manager that does not listen there
// is replaced, a few times.
std::unique_ptr<RecordingIoManager> listeningIoManager()
{
    // Up to five tries; null means the manager never got the port it was given.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QTcpServer probe;
        // Port 0 lets the system name a port that is free right now; the probe then closes so that
        // the manager can take it.
        if (!probe.listen(QHostAddress::LocalHost, 0))
            continue;
        const quint16 port = probe.serverPort();
        probe.close();
        // A new manager reads the port from the environment while it is constructed, so the
        // variable is set just before.
        qputenv("CORVEX_SERVICE_PORT", QByteArray::number(port));
        auto io = std::make_unique<RecordingIoManager>();
        const TcpConnections* const connections = io->findChild<TcpConnections*>();
        // Checks that the manager's service line really took this port, since another program may
        // have taken it after the probe closed.
        if (connections && connections->port() == port)
            return io;
    }
    return nullptr;
}

} // namespace

// The service connections: loopback only, each connection's data reaches newServiceData.
class TestTcpConnections : public QObject
{
    Q_OBJECT

private slots:
    void init() { savedPort = qgetenv("CORVEX_SERVICE_PORT"); }
    void cleanup() { qputenv("CORVEX_SERVICE_PORT", savedPort); }
    void portFromEnvironment_data();
    void portFromEnvironment();
    void badPortIsReported_data();
    void badPortIsReported();
    void dataArrivesAndClosedSocketsGo();
    void switchOffWithAClientConnected();

private:
    QByteArray savedPort;
};

void TestTcpConnections::portFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("port");
    // Unset gives the default 7423, and "0" switches the line off.
    QTest::newRow("unset") << QByteArray() << 7423;
    QTest::newRow("off") << QByteArray("0") << 0;
    QTest::newRow("chosen") << QByteArray("17423") << 17423;
    // Only plain decimal digits from 1 to 65535 are ports; blanks, signs, hex and values above
    // 65535 all give 0.
    QTest::newRow("too large") << QByteArray("70000") << 0;
    QTest::newRow("no number") << QByteArray("abc") << 0;
    QTest::newRow("leading blank") << QByteArray(" 7481") << 0;
    QTest::newRow("trailing blank") << QByteArray("7481 ") << 0;
    QTest::newRow("hexadecimal") << QByteArray("0x1D39") << 0;
    QTest::newRow("plus sign") << QByteArray("+7481") << 0;
    // Leading zeros are read as decimal, not octal: "07481" is 7481.
    QTest::newRow("leading zeros") << QByteArray("07481") << 7481;
}

void TestTcpConnections::portFromEnvironment()
{
    QFETCH(QByteArray, value);
    // A null QByteArray marks the row where the variable is unset, which differs from being set to
    // empty.
    if (value.isNull())
        qunsetenv("CORVEX_SERVICE_PORT");
    else
        qputenv("CORVEX_SERVICE_PORT", value);
    QTEST(int(TcpConnections::configuredPort()), "port");
}

void TestTcpConnections::badPortIsReported_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("reported");
    QTest::newRow("trailing letters") << QByteArray("17539abc") << true;
    QTest::newRow("too large") << QByteArray("65536") << true;
    QTest::newRow("negative") << QByteArray("-1") << true;
    // An empty value is reported too; only "0" switches the line off without a message.
    QTest::newRow("empty") << QByteArray("") << true;
    QTest::newRow("blank before") << QByteArray(" 7481") << true;
    QTest::newRow("hexadecimal") << QByteArray("0x1D39") << true;
    QTest::newRow("off on purpose") << QByteArray("0") << false;
}

void TestTcpConnections::badPortIsReported()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, reported);
    const QByteArray saved = qgetenv("CORVEX_SERVICE_PORT");
    qputenv("CORVEX_SERVICE_PORT", value);
    StderrCapture capture;
    {
        // Built inside the capture with no parent, so its report lands in the captured stderr;
        // every row here ends with port 0.
        const TcpConnections connections(nullptr);
        QCOMPARE(connections.port(), quint16(0));
    }
    const QByteArray written = capture.finish();
    // Restored before the checks, so that a failing comparison leaves the variable as it was.
    qputenv("CORVEX_SERVICE_PORT", saved);
    QCOMPARE(written.contains("\"CORVEX_SERVICE_PORT '" + value + "' is no port number (1 to 65535, or 0 for none): "
                              "the service line is off\""),
             reported);
    // Apart from that report nothing is written to stderr, and for "0" nothing at all.
    QCOMPARE(written.isEmpty(), !reported);
}

void TestTcpConnections::dataArrivesAndClosedSocketsGo()
{
    const std::unique_ptr<RecordingIoManager> listening = listeningIoManager();
    QVERIFY2(listening, "the service line does not listen");
    RecordingIoManager& io = *listening;
    // Looked up among the manager's children to learn which port it listens on.
    const TcpConnections* const connections = io.findChild<TcpConnections*>();

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, connections->port());
    QVERIFY(client.waitForConnected(5000));
    QSignalSpy data(&io, &IoManager::newServiceData);
    QPointer<QIODevice> peer;
    // Keeps the device passed with the signal; the QPointer shows later whether it was deleted.
    connect(&io, &IoManager::newServiceData, this, [&](QIODevice& device) { peer = &device; });
    client.write("getdevicetype\r\n");
    QVERIFY(data.wait(5000));
    QVERIFY(peer);
    // The device handed out is readable like a QIODevice and holds the client's line.
    QCOMPARE(peer->readLine(), QByteArray("getdevicetype\r\n"));
    QVERIFY(!TcpConnections::inputEnded(*peer));

    // The end of the client's input is news for the reader, who closes the connection when it is done.
    client.disconnectFromHost();
    // Each event on the connection raises newServiceData again, here for the end of the client's
    // input.
    QVERIFY(data.wait(5000));
    QVERIFY(TcpConnections::inputEnded(*peer));
    // The end of input leaves the device open, because closing it is the reader's decision.
    QVERIFY(peer->isOpen());
    peer->close();
    // close() does not delete the socket at once; deletion waits for the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(peer.isNull(), 5000); // deleted from the event loop
    QTRY_VERIFY_WITH_TIMEOUT(!io.messages(1).isEmpty(), 5000);
    // The level-1 message names the peer's loopback address and port.
    QVERIFY(io.messages(1).constLast().startsWith("\"closed connection to 127.0.0.1:"));
}

void TestTcpConnections::switchOffWithAClientConnected()
{
    std::unique_ptr<RecordingIoManager> io = listeningIoManager();
    QVERIFY2(io, "the service line does not listen");
    const quint16 port = io->findChild<TcpConnections*>()->port();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(5000));
    // Waits until the accepted connection exists as a ServiceSocket child of the manager.
    QTRY_VERIFY(io->findChild<ServiceSocket*>());
    StderrCapture capture;
    // Destroying the manager with a client still connected must write nothing to stderr.
    io.reset();
    QCOMPARE(capture.finish(), QByteArray());
}

QTEST_GUILESS_MAIN(TestTcpConnections)
#include "tst_tcpconnections.moc"
