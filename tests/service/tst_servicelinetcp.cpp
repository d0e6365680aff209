#include "core/io/Diagnostics.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "service/ServiceInterpreter.h"
#include "service/commands/CmdGetSensors.h"
#include "tests/service/ServiceIoManager.h"

#include <QTcpSocket>
#include <QTest>

namespace {

const QByteArray password("Tcp4passWord");

// A client of the service line on loopback.
class Client
{
public:
    explicit Client(quint16 port) { socket.connectToHost(QHostAddress::LocalHost, port); }

    bool connected() { return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000); }
    // Sends `line` and collects replies until `lines` line ends have come.
    QByteArray ask(const QByteArray& line, int lines = 1)
    {
        if (!line.isNull())
            socket.write(line + "\r\n");
        QByteArray answer;
        (void)QTest::qWaitFor([&] {
            answer += socket.readAll();
            return answer.count("\r\n") >= lines;
        }, 5000);
        return answer;
    }

    QTcpSocket socket;
};

} // namespace

// The service line over a real connection: the I/O manager's service connections feed the interpreter.
class TestServiceLineTcp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void session();

private:
    QByteArray savedPort;
};

void TestServiceLineTcp::initTestCase()
{
    savedPort = qgetenv("CORVEX_SERVICE_PORT");
    // A port of our own; the suite runs tests in parallel.
    qputenv("CORVEX_SERVICE_PORT", QByteArray::number(20000 + QCoreApplication::applicationPid() % 20000));
}

void TestServiceLineTcp::cleanupTestCase()
{
    qputenv("CORVEX_SERVICE_PORT", savedPort);
}

void TestServiceLineTcp::session()
{
    ServiceIoManager io;
    Basics basics(QStringLiteral(":basics.bxml"), QStringLiteral(":languages.bxml"));
    SettingManager settings;
    settings.init(false);
    ServiceInterpreter interpreter{QString::fromLatin1(password)};
    connect(&io, &IoManager::newServiceData, &interpreter, &ServiceInterpreter::newServiceData);
    const quint16 port = TcpConnections::configuredPort();
    qobject_cast<CmdGetSensors*>(interpreter.findCommand("getsensors"))->setWarmUp(-1);

    auto client = std::make_unique<Client>(port);
    QVERIFY(client->connected());
    QCOMPARE(client->ask("getdevicetype"), QByteArray("?:getdevicetype:#interpreter is locked\r\n"));
    QCOMPARE(client->ask("unlock " + password), "a:unlock " + password + ":\r\n");
    QCOMPARE(client->ask("getdevicetype"), QByteArray("a:getdevicetype:quilorex_corvex\r\n"));
    QCOMPARE(client->ask("getversions"), QByteArray("a:getversions:3601 - - - 0 0 - -#ePC msp xe overall "
                                                    "mainboard(epc) assembly(epc) mainboard(xe) assembly(xe)\r\n"));

    // Configuration: one variable, then the whole signed document back and forth.
    QCOMPARE(client->ask("getconfig peep"), QByteArray("a:getconfig peep:0#[mbar] \r\n"));
    QCOMPARE(client->ask("setconfig peep 5"), QByteArray("a:setconfig peep 5:#5 \r\n"));
    QCOMPARE(client->ask("getconfig peep"), QByteArray("a:getconfig peep:5#[mbar] \r\n"));
    const int persistent = settings.getPersistentSettingsCount();
    // Declaration, root, one line per setting, end of root, digest comment, and the final reply.
    const QByteArray all = client->ask("getallconfig", persistent + 4);
    QVERIFY(all.endsWith("a:getallconfig:\r\n"));
    QByteArray document;
    for (const QByteArray& line : all.split('\n')) {
        if (line.startsWith("c::"))
            document += line.mid(3) + '\n';
    }
    QCOMPARE(client->ask("setconfig peep 7"), QByteArray("a:setconfig peep 7:#7 \r\n"));
    QCOMPARE(client->ask("setallconfig"), QByteArray("A:setallconfig:#ready to receive lines, end with empty line\r\n"));
    client->socket.write(document); // all at once, lines ending in CR LF as received
    const QByteArray echoed = client->ask("", document.count('\n') + 1);
    QVERIFY2(echoed.endsWith("a:setallconfig:\r\n"), echoed.right(300).constData());
    QCOMPARE(client->ask("getconfig peep"), QByteArray("a:getconfig peep:5#[mbar] \r\n"));

    QCOMPARE(client->ask("getsensors 5 1 PAW"), QByteArray("A:getsensors 5 1 PAW:\r\n"));
    io.sendBlock(PAW, {0, 128, 256, 384, 512, 640, 768});
    QCOMPARE(client->ask(QByteArray(), 6), QByteArray("c::0 0.000\r\nc::1 1.000\r\nc::2 2.000\r\nc::3 3.000\r\n"
                                                      "c::4 4.000\r\na:getsensors 5 1 PAW:\r\n"));

    // The client goes away during an endless stream.
    QCOMPARE(client->ask("getsensors 0 1 PAW"), QByteArray("A:getsensors 0 1 PAW:\r\n"));
    io.sendBlock(PAW, {128});
    QCOMPARE(client->ask(QByteArray()), QByteArray("c::0 1.000\r\n"));
    client->socket.disconnectFromHost();
    client.reset();
    QTRY_COMPARE_WITH_TIMEOUT(interpreter.activeCommand(), nullptr, 5000);
    QCOMPARE(io.released, (QList<SensorName>{PAW, PAW}));
    io.sendBlock(PAW, {256});

    // A new client finds the line free, and locked until it unlocks it itself.
    Client next(port);
    QVERIFY(next.connected());
    QCOMPARE(next.ask("getdevicetype"), QByteArray("?:getdevicetype:#interpreter is locked\r\n"));
    QCOMPARE(next.ask("unlock " + password), "a:unlock " + password + ":\r\n");
    QCOMPARE(next.ask("getdevicetype"), QByteArray("a:getdevicetype:quilorex_corvex\r\n"));
    next.socket.disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(io.messages(Diagnostics::Info).size(), 2, 5000); // both connections closed
    QCOMPARE(io.fatalStops, 0);
}

QTEST_GUILESS_MAIN(TestServiceLineTcp)
#include "tst_servicelinetcp.moc"
