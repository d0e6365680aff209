#include "core/diagnostics/Diagnostics.h"
#include "core/io/LoopbackPeer.h"
#include "core/io/ServiceSocket.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "service/ServiceInterpreter.h"
#include "service/commands/CmdGetSensors.h"
#include "tests/service/ServiceIoManager.h"
#include "tests/service/ServiceLineFixtures.h"

#include "core/diagnostics/RepeatedLog.h"
#include "service/commands/CmdSetAllConfig.h"
#include "tests/support/TimerExpiry.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <sys/socket.h>

namespace {

// Whether this system tells the device what has become of a loopback client (a sandbox may not let it
// ask): where it does not, a client that has closed its socket is taken as one that reads on.
bool systemTellsClientEnds()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return false;
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    if (!server.waitForNewConnection(5000))
        return false;
    const QTcpSocket* const accepted = server.nextPendingConnection();
    return accepted && LoopbackPeer::of(int(accepted->socketDescriptor())) != LoopbackPeer::State::Unknown;
}

// Waits until `done`, for as long as `progress` keeps changing: a slow machine is not a stalled one.
bool waitWhileProgressing(const std::function<bool()>& done, const std::function<qint64()>& progress)
{
    for (;;) {
        const qint64 before = progress();
        if (!QTest::qWaitFor([&] { return done() || progress() != before; }, 10000))
            return false;
        if (done())
            return true;
    }
}

// `body` with the comment that anyone can compute.
QByteArray signedText(const QByteArray& body)
{
    return body + "<!--" + QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex() + "-->\n";
}

} // namespace

// The service line over a real connection: the I/O manager's service connections feed the interpreter.
class TestServiceLineTcp : public QObject
{
    Q_OBJECT

private slots:
    void session();
    void connectionsUnlockApart();
    void wrongPasswordsSlowDown();
    void guessingKeepsNoOneOut();
    void guesserClosedAfterAFewTries_data();
    void guesserClosedAfterAFewTries();
    void unlockDeadlineBoundsGuessers();
    void lockedConnectionsMakeRoom_data();
    void lockedConnectionsMakeRoom();
    void halfClosedClientGetsItsAnswers();
    void laterOutputReachesHalfClosedClient_data();
    void laterOutputReachesHalfClosedClient();
    void endlessStreamAfterHalfClose_data();
    void endlessStreamAfterHalfClose();
    void unattendedCommandEnds_data();
    void unattendedCommandEnds();
    void unlockAndAbortWhileACommandRuns_data();
    void unlockAndAbortWhileACommandRuns();
    void stalledReaderLosesItsStream_data();
    void stalledReaderLosesItsStream();
    void silentConnectionsAreClosed();
    void linesInOneWrite_data();
    void linesInOneWrite();
    void nonReadingClientLosesItsStream();
    void unreadRepliesPauseReading();
    void connectionCap();
    void waitingToldWhenSessionsTakeEveryPlace();
    void setallconfigTimesOut();
    void setallconfigEndsWithItsInput_data();
    void setallconfigEndsWithItsInput();
    void hostileDocumentsRefusedAtOnce_data();
    void hostileDocumentsRefusedAtOnce();

private:
    // The timer that lets the next password of `client`'s connection wait once guessing has begun.
    static QTimer& pace(Device& device, const Client& client)
    {
        return device.interpreter.connections.at(device.socketOf(client)).passwordPace;
    }
    // Guessing has begun: passwords are tried one per delay on each connection.
    static void guessingBegun(Device& device) { device.interpreter.wrongPasswords = ServiceInterpreter::freeWrongPasswords; }
    // The timer that gives a command its client can no longer abort the time to send something.
    static QTimer& unattended(Device& device) { return device.interpreter.unattended; }
    // Connections whose `unlock` waits for its delay.
    static int unlocksWaiting(const Device& device)
    {
        const auto& connections = device.interpreter.connections;
        return int(std::count_if(connections.cbegin(), connections.cend(),
                                 [](const auto& entry) { return entry.second.unlockWaits; }));
    }

    const OwnServicePort port;
};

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

    // The client goes away during an endless stream: a client that only shut its side would read on,
    // so the stream ends once its output finds nobody.
    QCOMPARE(client->ask("getsensors 0 1 PAW"), QByteArray("A:getsensors 0 1 PAW:\r\n"));
    io.sendBlock(PAW, {128});
    QCOMPARE(client->ask(QByteArray()), QByteArray("c::0 1.000\r\n"));
    client->socket.disconnectFromHost();
    client.reset();
    QVERIFY(QTest::qWaitFor([&] {
        io.sendBlock(PAW, {256});
        return interpreter.activeCommand() == nullptr;
    }, 5000));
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

void TestServiceLineTcp::connectionsUnlockApart()
{
    Device device;
    const auto first = device.client();
    QVERIFY(first);
    const auto second = device.client(false);
    QVERIFY(second);
    QCOMPARE(second->ask("getconfig vt"), QByteArray("?:getconfig vt:#interpreter is locked\r\n"));
    QCOMPARE(second->ask("setconfig vt 700"), QByteArray("?:setconfig vt 700:#interpreter is locked\r\n"));
    QCOMPARE(first->ask("getconfig vt"), QByteArray("a:getconfig vt:600#[ml] \r\n"));
    QCOMPARE(second->ask("unlock " + password), "a:unlock " + password + ":\r\n");
    QCOMPARE(second->ask("getconfig vt"), QByteArray("a:getconfig vt:600#[ml] \r\n"));
    QCOMPARE(device.io.fatalStops, 0);
}

void TestServiceLineTcp::wrongPasswordsSlowDown()
{
    Device device;
    device.interpreter.setPasswordDelay(std::chrono::hours(1));
    const auto other = device.client(); // unlocked before the guessing
    QVERIFY(other);
    const QByteArray wrong = "!:unlock guess:#wrong password\r\n";
    // The first few, on any connections, are answered at once.
    std::vector<std::unique_ptr<Client>> guessers;
    for (int i = 0; i < ServiceInterpreter::freeWrongPasswords; ++i) {
        guessers.push_back(device.client(false));
        QVERIFY(guessers.back());
        QCOMPARE(guessers.back()->ask("unlock guess"), wrong);
    }
    // Then each connection tries one password per delay; a new one its first a delay after it was first
    // heard, so connecting again gains nothing. Everything else goes on meanwhile.
    const auto fresh = device.client(false);
    QVERIFY(fresh);
    fresh->socket.write("unlock guess\r\ngetdevicetype\r\n");
    guessers.front()->socket.write("unlock guess\r\n");
    QTRY_COMPARE(unlocksWaiting(device), 2);
    QCOMPARE(other->ask("getdevicetype"), QByteArray("a:getdevicetype:quilorex_corvex\r\n"));
    QCOMPARE(fresh->socket.readAll(), QByteArray());
    QVERIFY(expire(pace(device, *fresh)));
    QCOMPARE(fresh->ask(QByteArray(), 2), wrong + "?:getdevicetype:#interpreter is locked\r\n");
    QVERIFY(pace(device, *fresh).isActive()); // for its next password
    QCOMPARE(guessers.front()->socket.readAll(), QByteArray()); // its own delay still runs

    // The technician's password waits for no other connection.
    const auto technician = device.client(false);
    QVERIFY(technician);
    technician->socket.write("unlock " + password + "\r\n");
    QTRY_COMPARE(unlocksWaiting(device), 2);
    QVERIFY(expire(pace(device, *technician)));
    QCOMPARE(technician->ask(QByteArray()), "a:unlock " + password + ":\r\n");
    QCOMPARE(guessers.front()->socket.readAll(), QByteArray());
    // The right password starts the count afresh.
    QCOMPARE(guessers.back()->ask("unlock guess"), wrong);

    // Logged with the connection, never with what was tried.
    const QByteArrayList logged = device.warnings("wrong service password");
    QCOMPARE(logged.size(), 5);
    const QByteArray peer = "127.0.0.1:" + QByteArray::number(guessers.front()->socket.localPort());
    QCOMPARE(logged.at(0), "\"wrong service password from " + peer + " (1 in a row on the service line)\"");
    QVERIFY(logged.at(3).endsWith("(4 in a row on the service line)\""));
    QVERIFY(logged.at(4).endsWith("(1 in a row on the service line)\""));
    for (const QByteArray& message : device.io.messages())
        QVERIFY(!message.contains("guess"));
    QCOMPARE(device.io.fatalStops, 0);
}

// Guessers on every other place, each sending far more guesses than it may try: the technician's
// password waits for none of theirs, and every guesser is closed after its few tries.
void TestServiceLineTcp::guessingKeepsNoOneOut()
{
    Device device;
    device.interpreter.setPasswordDelay(std::chrono::hours(1));
    const QByteArray wrong = "!:unlock guess:#wrong password\r\n";
    std::vector<std::unique_ptr<Client>> guessers;
    for (int i = 1; i < TcpConnections::maxConnections; ++i) {
        guessers.push_back(device.client(false));
        QVERIFY(guessers.back());
        guessers.back()->socket.write(QByteArray("unlock guess\r\n").repeated(70));
    }
    // One of them has had the free tries, the others wait.
    QTRY_COMPARE(unlocksWaiting(device), int(guessers.size()) - 1);

    const auto technician = device.client(false);
    QVERIFY(technician);
    technician->socket.write("unlock " + password + "\r\n");
    QTRY_COMPARE(unlocksWaiting(device), int(guessers.size()));
    QVERIFY(expire(pace(device, *technician)));
    QCOMPARE(technician->ask(QByteArray()), "a:unlock " + password + ":\r\n");
    QCOMPARE(unlocksWaiting(device), int(guessers.size()) - 1);
    QCOMPARE(technician->ask("getdevicetype"), QByteArray("a:getdevicetype:quilorex_corvex\r\n"));

    // Each guesser gets the answers to its few tries and is closed; the rest of its guesses are dropped.
    QVERIFY(QTest::qWaitFor([&] {
        for (const auto& guesser : guessers) {
            if (device.socketOf(*guesser) && device.interpreter.connections.count(device.socketOf(*guesser)))
                (void)expire(pace(device, *guesser));
        }
        return device.io.serviceConnections().connectionCount() == 1;
    }, 5000));
    for (const auto& guesser : guessers)
        QCOMPARE(guesser->untilClosed(), wrong.repeated(ServiceInterpreter::wrongPasswordsPerConnection));
    QCOMPARE(device.io.fatalStops, 0);
}

void TestServiceLineTcp::guesserClosedAfterAFewTries_data()
{
    QTest::addColumn<bool>("held"); // the service line already holds answers back
    QTest::newRow("free guesses") << false;
    QTest::newRow("held guesses") << true;
}

// However many guesses a locked connection sends, it gets the answers to a few and is closed.
void TestServiceLineTcp::guesserClosedAfterAFewTries()
{
    QFETCH(bool, held);
    Device device;
    device.interpreter.setPasswordDelay(std::chrono::milliseconds(10));
    const QByteArray wrong = "!:unlock guess:#wrong password\r\n";
    // An unlocked connection that mistypes stays.
    const auto technician = device.client();
    QVERIFY(technician);
    const int mistyped = held ? ServiceInterpreter::freeWrongPasswords : 0;
    for (int i = 0; i < mistyped; ++i)
        QCOMPARE(technician->ask("unlock guess"), wrong);
    const auto guesser = device.client(false);
    QVERIFY(guesser);
    const QByteArray peer = "127.0.0.1:" + QByteArray::number(guesser->socket.localPort());
    guesser->socket.write(QByteArray("unlock guess\r\ngetdevicetype\r\n").repeated(70));
    QCOMPARE(guesser->untilClosed(), (wrong + "?:getdevicetype:#interpreter is locked\r\n")
                                         .repeated(ServiceInterpreter::wrongPasswordsPerConnection - 1)
                                         + wrong);
    QCOMPARE(device.warnings("wrong service password").size(),
             std::min(mistyped + ServiceInterpreter::wrongPasswordsPerConnection, RepeatedLog::defaultBurst));
    QCOMPARE(device.warnings("closed service connection from"),
             QByteArrayList{"\"closed service connection from " + peer + ": 3 wrong passwords\""});
    QCOMPARE(technician->ask("getdevicetype"), QByteArray("a:getdevicetype:quilorex_corvex\r\n"));
    QTRY_COMPARE(device.io.serviceConnections().connectionCount(), 1);
    QCOMPARE(device.io.fatalStops, 0);
}

// A connection that never unlocks is closed at its deadline, also while its guess waits to be tried.
void TestServiceLineTcp::unlockDeadlineBoundsGuessers()
{
    Device device;
    device.interpreter.setPasswordDelay(std::chrono::hours(1));
    device.io.serviceConnections().setUnlockTimeout(std::chrono::milliseconds(200));
    const auto technician = device.client();
    QVERIFY(technician);
    for (int i = 0; i < ServiceInterpreter::freeWrongPasswords; ++i)
        QCOMPARE(technician->ask("unlock guess"), QByteArray("!:unlock guess:#wrong password\r\n"));
    const auto guesser = device.client(false);
    QVERIFY(guesser);
    guesser->socket.write("unlock guess\r\n");
    QTRY_COMPARE(unlocksWaiting(device), 1);
    QCOMPARE(guesser->untilClosed(), QByteArray());
    QCOMPARE(device.warnings("not unlocked within").size(), 1);
    QCOMPARE(technician->ask("getdevicetype"), QByteArray("a:getdevicetype:quilorex_corvex\r\n"));
    QCOMPARE(device.io.fatalStops, 0);
}

void TestServiceLineTcp::lockedConnectionsMakeRoom_data()
{
    // One letter per served connection, oldest first: U unlocked, G has had a wrong password, S has sent
    // nothing, W a password of it waits to be tried.
    QTest::addColumn<QByteArray>("open");
    QTest::addColumn<int>("displaced"); // the one that gives way once the grace is over; -1: none, -2: the new one is refused
    QTest::newRow("unlocked sessions") << QByteArray("UUUUUUUU") << -2;
    QTest::newRow("guessers") << QByteArray("GGGGGGGG") << 0;
    QTest::newRow("an older unlocked session stays") << QByteArray("UGGGGGGG") << 1;
    QTest::newRow("one guesser among sessions") << QByteArray("UUUUUUUG") << 7;
    QTest::newRow("silent") << QByteArray("SSSSSSSS") << 0;
    QTest::newRow("silent beside a session") << QByteArray("USSSSSSS") << 1;
    QTest::newRow("an older waiting password stays") << QByteArray("WGGGGGGG") << 1;
    QTest::newRow("passwords waiting") << QByteArray("GWWWWWWW") << 0;
    QTest::newRow("sessions and waiting passwords") << QByteArray("UWWWWWWW") << -1;
}

// With every place taken, a new connection waits for the place of the oldest one that has not unlocked,
// has used up its grace and has no password waiting; sessions and waiting passwords keep theirs.
void TestServiceLineTcp::lockedConnectionsMakeRoom()
{
    QFETCH(QByteArray, open);
    QFETCH(int, displaced);
    Device device;
    TcpConnections& connections = device.io.serviceConnections();
    connections.setUnlockGrace(std::chrono::hours(1));
    std::vector<std::unique_ptr<Client>> clients;
    int waits = 0;
    for (const char kind : open) {
        // The waiting passwords wait for good; the others are tried at once.
        device.interpreter.setPasswordDelay(kind == 'W' ? std::chrono::hours(1) : std::chrono::hours(0));
        if (kind == 'W')
            guessingBegun(device);
        clients.push_back(device.client(kind == 'U'));
        QVERIFY(clients.back());
        Client& client = *clients.back();
        if (kind == 'G')
            QCOMPARE(client.ask("unlock guess"), QByteArray("!:unlock guess:#wrong password\r\n"));
        if (kind == 'W') {
            client.socket.write("unlock guess\r\n");
            ++waits;
            QTRY_COMPARE(unlocksWaiting(device), waits);
        }
    }
    QCOMPARE(connections.connectionCount(), TcpConnections::maxConnections);

    Client newcomer(device.port);
    QVERIFY(newcomer.connected());
    if (displaced == -2) {
        QCOMPARE(newcomer.untilClosed(), QByteArray("?::#service line busy: 8 connections open, try again later\r\n"));
        QCOMPARE(device.warnings("refused service connection").size(), 1);
        QCOMPARE(connections.waitingCount(), 0);
    } else {
        // It waits, unanswered, while every place is in its grace.
        newcomer.socket.write("abort\r\n");
        QTRY_COMPARE(connections.waitingCount(), 1);
        QTest::qWait(50);
        QCOMPARE(newcomer.socket.readAll(), QByteArray());
        for (ServiceSocket* const socket : device.io.findChildren<ServiceSocket*>()) {
            if (QTimer* const grace = socket->findChild<QTimer*>(QStringLiteral("unlockGrace")))
                QVERIFY(expire(*grace));
        }
    }
    if (displaced >= 0) {
        const QByteArray peer = "127.0.0.1:" + QByteArray::number(clients.at(displaced)->socket.localPort());
        QCOMPARE(newcomer.ask(QByteArray()), QByteArray("a:abort:#nothing to abort\r\n"));
        QCOMPARE(clients.at(displaced)->untilClosed(), QByteArray());
        QCOMPARE(device.warnings("its place"), QByteArrayList{"\"closed service connection from " + peer
                                                              + ": not unlocked, its place given to a waiting connection\""});
        QVERIFY(device.io.messages(Diagnostics::Info).contains("\"closed connection to " + peer + "\""));
        QCOMPARE(connections.waitingCount(), 0);
    }
    if (displaced == -1) {
        QTest::qWait(50);
        QCOMPARE(newcomer.socket.readAll(), QByteArray());
        QCOMPARE(connections.waitingCount(), 1);
        QCOMPARE(device.warnings("its place").size(), 0);
    }
    if (displaced != -2)
        QCOMPARE(device.warnings("refused service connection").size(), 0);
    QCOMPARE(connections.connectionCount(), TcpConnections::maxConnections);
    for (int i = 0; i < open.size(); ++i) {
        if (i != displaced)
            QCOMPARE(clients.at(i)->socket.state(), QAbstractSocket::ConnectedState);
        if (open.at(i) == 'U')
            QCOMPARE(clients.at(i)->ask("getdevicetype"), QByteArray("a:getdevicetype:quilorex_corvex\r\n"));
    }
    QCOMPARE(device.io.fatalStops, 0);
}

void TestServiceLineTcp::halfClosedClientGetsItsAnswers()
{
    Device device;
    Client client(device.port);
    QVERIFY(client.connected());
    client.socket.write("unlock " + password + "\r\nsetconfig peep 5\r\ngetconfig peep\r\n");
    QVERIFY(client.socket.waitForBytesWritten(5000));
    // The client is done sending and reads on.
    QCOMPARE(::shutdown(int(client.socket.socketDescriptor()), SHUT_WR), 0);
    QCOMPARE(client.ask(QByteArray(), 3), "a:unlock " + password + ":\r\na:setconfig peep 5:#5 \r\n"
                                          "a:getconfig peep:5#[mbar] \r\n");
    QTRY_COMPARE(client.socket.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(device.io.fatalStops, 0);
}

namespace {

// What lets the output come that a half-closed client waits for.
enum class Awaited {
    CommandAborted, // by another connection
    SensorData,
    PasswordDelay, // before a password may be tried
};

} // namespace

void TestServiceLineTcp::laterOutputReachesHalfClosedClient_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<Awaited>("awaited");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("lines behind a running command")
        << QByteArray("testleaktightness 5000\r\ngetversions\r\n") << Awaited::CommandAborted
        << QByteArray("A:testleaktightness 5000:#test startet\r\na:abort:#aborted command 'testleaktightness'\r\n"
                      "a:getversions:3601 - - - 0 0 - -#ePC msp xe overall mainboard(epc) assembly(epc) "
                      "mainboard(xe) assembly(xe)\r\n");
    QTest::newRow("one value")
        << QByteArray("getsensor PAW\r\n") << Awaited::SensorData
        << QByteArray("A:getsensor PAW:\r\nc::2.00#[hPa]\r\na:getsensor PAW:\r\n");
    QTest::newRow("bounded stream")
        << QByteArray("getsensors 3 1 PAW\r\n") << Awaited::SensorData
        << QByteArray("A:getsensors 3 1 PAW:\r\nc::0 1.000\r\nc::1 2.000\r\nc::2 3.000\r\na:getsensors 3 1 PAW:\r\n");
    QTest::newRow("lines behind a bounded stream")
        << QByteArray("getsensors 2 1 PAW\r\ngetdevicetype\r\n") << Awaited::SensorData
        << QByteArray("A:getsensors 2 1 PAW:\r\nc::0 1.000\r\nc::1 2.000\r\na:getsensors 2 1 PAW:\r\n"
                      "a:getdevicetype:quilorex_corvex\r\n");
    QTest::newRow("a password after the delay")
        << QByteArray("unlock guess\r\n") << Awaited::PasswordDelay << QByteArray("!:unlock guess:#wrong password\r\n");
    QTest::newRow("lines behind a password after the delay")
        << QByteArray("unlock guess\r\ngetdevicetype\r\n") << Awaited::PasswordDelay
        << QByteArray("!:unlock guess:#wrong password\r\n?:getdevicetype:#interpreter is locked\r\n");
}

void TestServiceLineTcp::laterOutputReachesHalfClosedClient()
{
    QFETCH(QByteArray, lines);
    QFETCH(Awaited, awaited);
    QFETCH(QByteArray, expected);
    Device device;
    const auto other = device.client();
    QVERIFY(other);
    if (awaited == Awaited::PasswordDelay) {
        for (int i = 0; i < ServiceInterpreter::freeWrongPasswords; ++i)
            QCOMPARE(other->ask("unlock guess"), QByteArray("!:unlock guess:#wrong password\r\n"));
    }
    const auto client = device.client(awaited != Awaited::PasswordDelay);
    QVERIFY(client);
    client->socket.write(lines);
    QVERIFY(client->shutSending());
    // The device has seen the end of the input before the output the client waits for comes.
    QTRY_VERIFY(device.inputEnded());
    if (awaited == Awaited::PasswordDelay)
        QTRY_COMPARE(unlocksWaiting(device), 1);
    else
        QTRY_VERIFY(device.interpreter.activeCommand());

    switch (awaited) {
    case Awaited::CommandAborted:
        other->socket.write("abort\r\n"); // answered to the command's own connection
        break;
    case Awaited::SensorData:
        QTRY_COMPARE(device.io.requested, QList<SensorName>{PAW});
        device.io.sendBlock(PAW, {128, 256, 384});
        break;
    case Awaited::PasswordDelay:
        QVERIFY(expire(pace(device, *client)));
        break;
    }
    QCOMPARE(client->untilClosed(), expected);
    QTRY_COMPARE(device.io.serviceConnections().connectionCount(), 1);
    QCOMPARE(device.interpreter.activeCommand(), nullptr);
    QCOMPARE(device.io.fatalStops, 0);
}

namespace {

// How the reader of an endless stream stops.
enum class Leaving {
    Closes,
    Resets,
    StopsReading,
};

} // namespace

void TestServiceLineTcp::endlessStreamAfterHalfClose_data()
{
    QTest::addColumn<Leaving>("leaving");
    QTest::newRow("client closes") << Leaving::Closes;
    QTest::newRow("client resets") << Leaving::Resets;
    QTest::newRow("client stops reading") << Leaving::StopsReading;
}

void TestServiceLineTcp::endlessStreamAfterHalfClose()
{
    QFETCH(Leaving, leaving);
    Device device;
    device.interpreter.setOutputStallTimeout(std::chrono::milliseconds(100));
    Client client(device.port);
    QVERIFY(client.connected());
    // A small window, so the kernel holds little for a reader that stops.
    client.socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    QCOMPARE(client.ask("unlock " + password), "a:unlock " + password + ":\r\n");
    client.socket.write("getsensors 0 1 PAW\r\n");
    QVERIFY(client.shutSending());
    QTRY_COMPARE(device.io.requested, QList<SensorName>{PAW});
    QTRY_VERIFY(device.inputEnded());
    QCOMPARE(client.ask(QByteArray()), QByteArray("A:getsensors 0 1 PAW:\r\n"));
    // The stream goes on for a client that reads on, as long as it streams.
    QTRY_VERIFY(unattended(device).isActive());
    for (int i = 0; i < 3; ++i) {
        device.io.sendBlock(PAW, {128});
        QCOMPARE(client.ask(QByteArray()), "c::" + QByteArray::number(i) + " 1.000\r\n");
        QVERIFY(expire(unattended(device)));
        QVERIFY(device.interpreter.activeCommand());
    }

    switch (leaving) {
    case Leaving::Closes:
        client.socket.abort();
        break;
    case Leaving::Resets: {
        const linger now{1, 0};
        QCOMPARE(::setsockopt(int(client.socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now), 0);
        client.socket.abort();
        break;
    }
    case Leaving::StopsReading:
        client.socket.setReadBufferSize(1);
        break;
    }
    // Then it ends at its next output, or once nothing of it is acknowledged.
    const QList<int> samples(10, 128);
    for (int i = 0; i < 1000 && device.interpreter.activeCommand(); ++i) {
        device.io.sendBlock(PAW, samples);
        QTest::qWait(2);
    }
    QCOMPARE(device.interpreter.activeCommand(), nullptr);
    QCOMPARE(device.io.released, QList<SensorName>{PAW});
    if (leaving == Leaving::StopsReading) {
        QCOMPARE(device.warnings("not read").size(), 1);
        // Reading again, the client gets the stream's end, and then the end of the connection.
        client.socket.setReadBufferSize(0);
        QVERIFY(client.untilClosed().endsWith("\r\ne:getsensors 0 1 PAW:#output not read, stream ended\r\n"));
    }
    QTRY_COMPARE(device.io.serviceConnections().connectionCount(), 0);
    QCOMPARE(device.io.fatalStops, 0);
}

namespace {

// An object of the device, as far as key presses go.
class KeyTarget : public QObject
{
public:
    int presses = 0;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        return QObject::event(event);
    }
};

QByteArray commandWord(const QByteArray& line)
{
    const qsizetype blank = line.indexOf(' ');
    return blank < 0 ? line : line.left(blank);
}

} // namespace

void TestServiceLineTcp::unattendedCommandEnds_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("waits"); // given time to send something; otherwise ended at once
    QTest::addColumn<bool>("closes"); // the client closes its socket; otherwise it only ends its input
    const struct
    {
        const char* line;
        bool waits;
    } commands[] = {
        {"getsensor FLOWATP", true},
        {"getsensor PIN all", true},
        {"getsensoroffset DPINT", true},
        {"getsensors 0 1 FLOWATP", true},
        {"getsensors 5 1 PAW", true},
        {"setflowcalibration 10 20 30 40", true},
        {"getpowerinfo temp", true},
        {"testkey", false},
    };
    for (const auto& command : commands) {
        for (const bool closes : {true, false}) {
            QTest::addRow("%s, client %s", command.line, closes ? "closes" : "half-closes")
                << QByteArray(command.line) << command.waits << closes;
        }
    }
}

// A command that only its client's abort would end, or that waits for data that may not come, does not
// outlive what its client can do: the line is free again, what the command asked for is let go (the keys
// act on the device again), and a client that reads on learns why and gets the answers to the lines it
// sent after it.
void TestServiceLineTcp::unattendedCommandEnds()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, waits);
    QFETCH(bool, closes);
    Device device;
    device.interpreter.setUnattendedTimeout(std::chrono::hours(1)); // expired by hand
    const auto client = device.client();
    QVERIFY(client);
    client->socket.write(line + "\r\ngetdevicetype\r\n");
    QVERIFY(client->ask(QByteArray()).startsWith("A:" + line + ":"));
    if (closes) {
        client->socket.disconnectFromHost();
        // Nobody reads what it might still send: it ends at once, or where the system does not tell
        // that the client has gone, once it has sent nothing for a while.
        if (waits && !systemTellsClientEnds()) {
            QTRY_VERIFY(unattended(device).isActive());
            QVERIFY(expire(unattended(device)));
        }
        QTRY_COMPARE(device.interpreter.activeCommand(), nullptr);
    } else {
        QVERIFY(client->shutSending());
        if (waits) {
            // A client that reads on is given the time the command may need for its data.
            QTRY_VERIFY(unattended(device).isActive());
            QVERIFY(device.interpreter.activeCommand());
            QVERIFY(expire(unattended(device)));
        }
        QCOMPARE(client->untilClosed(), "a:" + line + ":#aborted command '" + commandWord(line)
                                            + "', its input has ended\r\na:getdevicetype:quilorex_corvex\r\n");
    }
    QCOMPARE(device.interpreter.activeCommand(), nullptr);
    QVERIFY(std::is_permutation(device.io.released.cbegin(), device.io.released.cend(), device.io.requested.cbegin(),
                                device.io.requested.cend()));
    QCOMPARE(device.io.batteryReleases, device.io.batteryRequests);
    KeyTarget panel;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_O, Qt::NoModifier);
    QCoreApplication::sendEvent(&panel, &press);
    QCOMPARE(panel.presses, 1);
    const QByteArrayList logged = device.io.messages(Diagnostics::Info);
    QCOMPARE(std::count_if(logged.cbegin(), logged.cend(),
                           [](const QByteArray& message) { return message.contains("its client has ended its input"); }),
             1);
    // The next client finds the line free.
    const auto next = device.client();
    QVERIFY(next);
    QCOMPARE(next->ask("getdevicetype"), QByteArray("a:getdevicetype:quilorex_corvex\r\n"));
    QCOMPARE(device.io.fatalStops, 0);
}

void TestServiceLineTcp::unlockAndAbortWhileACommandRuns_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("endless stream") << QByteArray("getsensors 0 1 PAW");
    QTest::newRow("settings document") << QByteArray("setallconfig");
    QTest::newRow("leak test") << QByteArray("testleaktightness 5000");
}

void TestServiceLineTcp::unlockAndAbortWhileACommandRuns()
{
    QFETCH(QByteArray, command);
    Device device;
    const auto holder = device.client();
    QVERIFY(holder);
    QVERIFY(holder->ask(command).startsWith("A:" + command + ":"));
    if (command == "setallconfig")
        QCOMPARE(holder->ask("<settings version=\"3601\">"), QByteArray("c::<settings version=\"3601\">\r\n"));
    const auto newcomer = device.client(false);
    QVERIFY(newcomer);
    QCOMPARE(newcomer->ask("unlock " + password), "a:unlock " + password + ":\r\n");
    QVERIFY(newcomer->ask("getdevicetype").startsWith("?:getdevicetype:#command '"));
    newcomer->socket.write("abort\r\n");
    QCOMPARE(holder->ask(QByteArray()), "a:abort:#aborted command '" + commandWord(command) + "'\r\n");
    QCOMPARE(device.interpreter.activeCommand(), nullptr);
    QCOMPARE(newcomer->ask("getconfig vt"), QByteArray("a:getconfig vt:600#[ml] \r\n"));
    QCOMPARE(device.io.fatalStops, 0);
}

void TestServiceLineTcp::linesInOneWrite_data()
{
    QTest::addColumn<int>("lines");
    QTest::newRow("two hundred") << 200;
    QTest::newRow("three hundred") << 300;
}

void TestServiceLineTcp::linesInOneWrite()
{
    QFETCH(int, lines);
    Device device;
    device.io.fixedUptimeMs = 75000;
    const auto client = device.client(false);
    QVERIFY(client);
    QByteArray piped = "unlock " + password + "\n";
    QByteArray expected = "a:unlock " + password + ":\r\n";
    for (int i = 1; i < lines; ++i) {
        const QByteArray n = QByteArray::number(i);
        piped += i % 3 ? "help c" + n + "\r\n" : QByteArray("getuptime\n");
        expected += i % 3 ? "!:help c" + n + ":c" + n + " unknown command\r\n" : QByteArray("a:getuptime:75#[s]\r\n");
    }
    client->socket.write(piped);
    QCOMPARE(client->ask(QByteArray(), lines), expected);
}

void TestServiceLineTcp::nonReadingClientLosesItsStream()
{
    Device device;
    const auto client = device.client();
    QVERIFY(client);
    client->socket.setReadBufferSize(1); // reads nothing more; the kernel's buffers fill
    client->socket.write("getsensors 0 1 PAW\r\n");
    QTRY_COMPARE(device.io.requested, QList<SensorName>{PAW});
    ServiceSocket* const line = device.serverSocket();
    QVERIFY(line);
    const QList<int> samples(SensorDataHdr::capacity, 128);
    qint64 mostPending = 0;
    for (int i = 0; i < 20000 && device.interpreter.activeCommand(); ++i) {
        device.io.sendBlock(PAW, samples);
        mostPending = std::max(mostPending, line->bytesToWrite());
        QCoreApplication::processEvents();
    }
    QCOMPARE(device.interpreter.activeCommand(), nullptr);
    QCOMPARE(device.io.released, QList<SensorName>{PAW});
    const qint64 longestLine = 64;
    QVERIFY2(mostPending <= ServiceCommand::maxPendingOutput + longestLine,
             QByteArray::number(mostPending));
    QCOMPARE(device.warnings("not read").size(), 1);

    // The client reads at last: the stream, then its end, and the line works on.
    client->socket.setReadBufferSize(0);
    QByteArray all;
    QVERIFY(QTest::qWaitFor([&] {
        all += client->socket.readAll();
        return all.endsWith("\r\ne:getsensors 0 1 PAW:#output not read, stream ended\r\n");
    }, 10000));
    QVERIFY2(all.startsWith("A:getsensors 0 1 PAW:\r\nc::0 1.000\r\nc::1 1.000\r\n"), all.left(100));
    QCOMPARE(client->ask("getdevicetype"), QByteArray("a:getdevicetype:quilorex_corvex\r\n"));
    QCOMPARE(device.io.fatalStops, 0);
}

void TestServiceLineTcp::stalledReaderLosesItsStream_data()
{
    QTest::addColumn<int>("samplesPerBlock");
    QTest::addColumn<qint64>("mostSent");
    // Far below the output limit.
    QTest::newRow("quick stream") << 10 << ServiceCommand::maxPendingOutput / 2;
    // Far below what the device's kernel buffers take: what the reader does not acknowledge tells.
    QTest::newRow("slow stream") << 4 << qint64(TcpConnections::sendBuffer);
}

void TestServiceLineTcp::stalledReaderLosesItsStream()
{
    QFETCH(int, samplesPerBlock);
    QFETCH(qint64, mostSent);
    Device device;
    device.interpreter.setOutputStallTimeout(std::chrono::milliseconds(100));
    Client client(device.port);
    QVERIFY(client.connected());
    // A small window, so the kernel holds little for the reader.
    client.socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    QCOMPARE(client.ask("unlock " + password), "a:unlock " + password + ":\r\n");
    client.socket.setReadBufferSize(1); // reads nothing more
    client.socket.write("getsensors 0 1 PAW\r\n");
    QTRY_COMPARE(device.io.requested, QList<SensorName>{PAW});
    // A stream at its own pace: it ends because nothing is taken.
    const QList<int> samples(samplesPerBlock, 128);
    qint64 sent = 0;
    for (int i = 0; i < 1000 && device.interpreter.activeCommand(); ++i) {
        device.io.sendBlock(PAW, samples);
        sent += samples.size() * 12;
        QTest::qWait(2);
    }
    QCOMPARE(device.interpreter.activeCommand(), nullptr);
    QVERIFY2(sent < mostSent, QByteArray::number(sent));
    QCOMPARE(device.io.released, QList<SensorName>{PAW});
    QCOMPARE(device.warnings("not read").size(), 1);

    client.socket.setReadBufferSize(0);
    QByteArray all;
    QVERIFY(QTest::qWaitFor([&] {
        all += client.socket.readAll();
        return all.endsWith("\r\ne:getsensors 0 1 PAW:#output not read, stream ended\r\n");
    }, 10000));
    QCOMPARE(client.ask("getdevicetype"), QByteArray("a:getdevicetype:quilorex_corvex\r\n"));
    QCOMPARE(device.io.fatalStops, 0);
}

void TestServiceLineTcp::silentConnectionsAreClosed()
{
    Device device;
    TcpConnections& connections = device.io.serviceConnections();
    connections.setUnlockTimeout(std::chrono::milliseconds(300));
    const auto unlocked = device.client();
    QVERIFY(unlocked);
    std::vector<std::unique_ptr<Client>> silent;
    for (int i = 1; i < TcpConnections::maxConnections; ++i) {
        silent.push_back(device.client(false));
        QVERIFY(silent.back());
    }
    QTRY_COMPARE(connections.connectionCount(), TcpConnections::maxConnections);
    // One more waits for a place, its time running from its arrival.
    silent.push_back(std::make_unique<Client>(device.port));
    QVERIFY(silent.back()->connected());
    QTRY_COMPARE(connections.waitingCount(), 1);

    // Those that never unlock go, the one that waited too; the unlocked one stays.
    QTRY_COMPARE_WITH_TIMEOUT(connections.connectionCount(), 1, 5000);
    QCOMPARE(connections.waitingCount(), 0);
    for (const auto& client : silent)
        QTRY_COMPARE(client->socket.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(device.warnings("not unlocked within").size(), RepeatedLog::defaultBurst); // the rest summed up
    QCOMPARE(unlocked->ask("getdevicetype"), QByteArray("a:getdevicetype:quilorex_corvex\r\n"));
    const auto next = device.client();
    QVERIFY(next);
    QCOMPARE(next->ask("getdevicetype"), QByteArray("a:getdevicetype:quilorex_corvex\r\n"));
    QCOMPARE(device.io.fatalStops, 0);
}

void TestServiceLineTcp::unreadRepliesPauseReading()
{
    Device device;
    device.interpreter.setOutputStallTimeout(std::chrono::hours(1)); // a pause, not a reader gone
    const auto client = device.client();
    QVERIFY(client);
    client->socket.setReadBufferSize(1);
    const int lines = 1000; // about 3 MB of help texts, far more than the kernel's buffers take
    client->socket.write(QByteArray("help\n").repeated(lines));
    ServiceSocket* const line = device.serverSocket();
    QVERIFY(line);
    qint64 handedOver = 0;
    connect(line, &QIODevice::bytesWritten, line, [&](qint64 bytes) { handedOver += bytes; });
    qint64 mostPending = 0;
    QByteArray all;
    const auto pending = [&] {
        mostPending = std::max(mostPending, line->bytesToWrite());
        return mostPending;
    };
    // Until the server has stopped reading the client's lines, with its output full.
    QVERIFY(waitWhileProgressing([&] { return pending() > ServiceCommand::maxPendingOutput; },
                                 [&] { return handedOver + line->bytesToWrite(); }));
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        pending();
    }
    const qint64 helpSize = device.interpreter.commands().size() * 100 + 100;
    QVERIFY2(mostPending <= ServiceCommand::maxPendingOutput + helpSize, QByteArray::number(mostPending));

    // Reading again, the client gets every reply, in order.
    client->socket.setReadBufferSize(0);
    QVERIFY(waitWhileProgressing(
        [&] {
            all += client->socket.readAll();
            pending();
            return all.count("a:help:\r\n") == lines;
        },
        [&] { return all.size(); }));
    QCOMPARE(all.count("A:help:\r\n"), lines);
    QVERIFY(all.endsWith("a:help:\r\n"));
    QVERIFY2(mostPending <= ServiceCommand::maxPendingOutput + helpSize, QByteArray::number(mostPending));
    QCOMPARE(device.io.fatalStops, 0);
}

void TestServiceLineTcp::connectionCap()
{
    Device device;
    TcpConnections& connections = device.io.serviceConnections();
    connections.setUnlockGrace(std::chrono::hours(1));
    const auto clients = device.clients(TcpConnections::maxConnections, false);
    QVERIFY(!clients.empty());
    // Those that come now wait, unanswered, up to a few; one more learns why it is closed.
    std::vector<std::unique_ptr<Client>> waiting;
    for (int i = 0; i < TcpConnections::maxWaiting; ++i) {
        waiting.push_back(std::make_unique<Client>(device.port));
        QVERIFY(waiting.back()->connected());
        waiting.back()->socket.write("abort\r\n");
        QTRY_COMPARE(connections.waitingCount(), i + 1);
    }
    Client refused(device.port);
    QCOMPARE(refused.untilClosed(), QByteArray("?::#service line busy: 8 connections open, try again later\r\n"));
    QCOMPARE(device.warnings("refused service connection from 127.0.0.1:").size(), 1);
    for (const auto& client : clients)
        QCOMPARE(client->ask("abort"), QByteArray("a:abort:#nothing to abort\r\n"));
    QCOMPARE(waiting.front()->socket.readAll(), QByteArray());

    // A closed connection's place goes to the first that waits, and what it sent is answered.
    clients.front()->socket.disconnectFromHost();
    QCOMPARE(waiting.front()->ask(QByteArray()), QByteArray("a:abort:#nothing to abort\r\n"));
    QCOMPARE(waiting.front()->ask("unlock " + password), "a:unlock " + password + ":\r\n");
    QCOMPARE(waiting.front()->ask("getdevicetype"), QByteArray("a:getdevicetype:quilorex_corvex\r\n"));
    QCOMPARE(connections.connectionCount(), TcpConnections::maxConnections);
    QCOMPARE(connections.waitingCount(), TcpConnections::maxWaiting - 1);
    QCOMPARE(waiting.at(1)->socket.readAll(), QByteArray());
    // One that goes while it waits leaves its place in the queue.
    if (systemTellsClientEnds()) {
        waiting.back()->socket.abort();
        QTRY_COMPARE(connections.waitingCount(), TcpConnections::maxWaiting - 2);
    }
    QCOMPARE(device.io.fatalStops, 0);
}

// Once every place is held by a connection that has unlocked, none may give way: whoever waits is told.
void TestServiceLineTcp::waitingToldWhenSessionsTakeEveryPlace()
{
    Device device;
    TcpConnections& connections = device.io.serviceConnections();
    connections.setUnlockGrace(std::chrono::hours(1));
    const auto sessions = device.clients(TcpConnections::maxConnections - 1);
    QVERIFY(!sessions.empty());
    const auto last = device.client(false);
    QVERIFY(last);
    Client waiting(device.port);
    QVERIFY(waiting.connected());
    QTRY_COMPARE(connections.waitingCount(), 1);
    QCOMPARE(last->ask("unlock " + password), "a:unlock " + password + ":\r\n");
    QCOMPARE(waiting.untilClosed(), QByteArray("?::#service line busy: 8 connections open, try again later\r\n"));
    QCOMPARE(connections.waitingCount(), 0);
    QCOMPARE(connections.connectionCount(), TcpConnections::maxConnections);
    QCOMPARE(device.io.fatalStops, 0);
}

void TestServiceLineTcp::setallconfigTimesOut()
{
    Device device;
    constexpr std::chrono::milliseconds deadline{300};
    qobject_cast<CmdSetAllConfig*>(device.interpreter.findCommand("setallconfig"))->setReceiveTimeout(deadline);
    const auto slow = device.client();
    const auto other = device.client();
    QVERIFY(slow && other);
    QCOMPARE(slow->ask("setallconfig"), QByteArray("A:setallconfig:#ready to receive lines, end with empty line\r\n"));
    QVERIFY(other->ask("getdevicetype").startsWith("?:getdevicetype:#command 'setallconfig' still running"));
    // Lines that keep coming do not keep the command alive.
    QByteArray answer;
    const QByteArray timedOut = "!:setallconfig:#timed out receiving the document, nothing applied\r\n";
    for (int i = 0; i < 100 && !answer.contains(timedOut); ++i) {
        answer += slow->ask("<setting/>");
        QTest::qWait(20);
    }
    QVERIFY2(answer.contains(timedOut), answer.right(200));
    QCOMPARE(other->ask("getdevicetype"), QByteArray("a:getdevicetype:quilorex_corvex\r\n"));
    QCOMPARE(device.io.fatalStops, 0);
}

void TestServiceLineTcp::setallconfigEndsWithItsInput_data()
{
    QTest::addColumn<int>("kept"); // lines of the document sent before the client ends its input; -1: all
    QTest::addColumn<bool>("applied");
    QTest::newRow("whole document, no empty line") << -1 << true;
    QTest::newRow("cut document") << 3 << false;
    QTest::newRow("nothing sent") << 0 << false;
}

// A client that ends its input ends the document: it is judged at once (a whole signed one applies,
// anything else is refused), the answer reaches the client and the line is free, with no deadline.
void TestServiceLineTcp::setallconfigEndsWithItsInput()
{
    QFETCH(int, kept);
    QFETCH(bool, applied);
    Device device;
    const auto client = device.client();
    QVERIFY(client);
    QCOMPARE(client->ask("setconfig peep 5"), QByteArray("a:setconfig peep 5:#5 \r\n"));
    const QByteArray all = client->ask("getallconfig", device.settings.getPersistentSettingsCount() + 4);
    QByteArrayList lines;
    for (const QByteArray& line : all.split('\n')) {
        if (line.startsWith("c::"))
            lines.append(line.mid(3, line.size() - 4)); // without the CR
    }
    QCOMPARE(client->ask("setconfig peep 7"), QByteArray("a:setconfig peep 7:#7 \r\n"));
    // The last line goes without its line end, as a file piped in may end.
    const QByteArray document = lines.mid(0, kept < 0 ? lines.size() : kept).join('\n');
    client->socket.write("setallconfig\r\n" + document);
    QVERIFY(client->shutSending());
    const QByteArray answer = client->untilClosed();
    const QByteArray last = answer.mid(answer.lastIndexOf("\r\n", answer.size() - 3) + 2);
    QCOMPARE(last, applied ? QByteArray("a:setallconfig:\r\n")
                           : QByteArray("!:setallconfig:#received configuration is inconsistent\r\n"));
    QCOMPARE(device.interpreter.activeCommand(), nullptr);
    const auto after = device.client();
    QVERIFY(after);
    QCOMPARE(after->ask("getconfig peep"), applied ? QByteArray("a:getconfig peep:5#[mbar] \r\n")
                                                   : QByteArray("a:getconfig peep:7#[mbar] \r\n"));
}

void TestServiceLineTcp::hostileDocumentsRefusedAtOnce_data()
{
    QTest::addColumn<QByteArray>("document");
    QByteArray entities = "<!DOCTYPE settings [\n<!ENTITY a0 \"aaaaaaaaaaaaaaaa\">\n";
    for (int i = 1; i < 12; ++i)
        entities += "<!ENTITY a" + QByteArray::number(i) + " \"" + QByteArray("&a" + QByteArray::number(i - 1) + ";").repeated(16) + "\">\n";
    entities += "]>\n<settings version=\"3601\">\n <setting gid=\"settings/vt\" value=\"&a11;\"/>\n</settings>\n";
    QTest::newRow("expanded entity") << signedText(entities);
    QByteArray deep = "<settings>\n";
    for (int i = 0; i < 80; ++i)
        deep += QByteArray("<a>").repeated(1000) + '\n';
    QTest::newRow("80000 open elements") << signedText(deep);
}

void TestServiceLineTcp::hostileDocumentsRefusedAtOnce()
{
    QFETCH(QByteArray, document);
    Device device;
    const auto client = device.client();
    QVERIFY(client);
    // The controller runs in this thread: it must keep stepping.
    int steps = 0;
    QTimer controller;
    QObject::connect(&controller, &QTimer::timeout, [&steps] { ++steps; });
    controller.start(std::chrono::milliseconds(1));
    QCOMPARE(client->ask("setallconfig"), QByteArray("A:setallconfig:#ready to receive lines, end with empty line\r\n"));
    QElapsedTimer clock;
    clock.start();
    client->socket.write(document + "\n");
    const QByteArray answer = client->ask(QByteArray(), document.count('\n') + 1);
    QVERIFY2(answer.endsWith("\r\n!:setallconfig:#received configuration is inconsistent\r\n"), answer.right(200));
    QVERIFY2(clock.elapsed() < 1000, QByteArray::number(clock.elapsed()));
    QVERIFY(steps > 0);
    QCOMPARE(client->ask("getconfig vt"), QByteArray("a:getconfig vt:600#[ml] \r\n"));
    QCOMPARE(device.io.fatalStops, 0);
}

QTEST_GUILESS_MAIN(TestServiceLineTcp)
#include "tst_servicelinetcp.moc"
