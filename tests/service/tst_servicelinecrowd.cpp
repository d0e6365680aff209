#include "tests/service/ServiceLineFixtures.h"

#include "core/diagnostics/RepeatedLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The device's time in these tests: one of its seconds passes in a tenth of a second, its time-outs and
// delays shortened alike.
constexpr std::chrono::milliseconds second{100};

constexpr std::chrono::milliseconds scaled(std::chrono::milliseconds deviceTime)
{
    return deviceTime * second.count() / 1000;
}

// The descriptors this process holds open.
int openDescriptors()
{
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    return int(descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// How long a technician may wait to be let in, however the line is crowded.
constexpr std::chrono::milliseconds budget = scaled(15s);

// A client without the password that keeps a connection to the service line: whenever the device closes
// or refuses it, it connects again at once. Its kind:
// S sends nothing and leaves after 14 s, to come back at once;
// Q sends nothing and stays;
// G sends a connection's three guesses at once;
// O sends one guess, then nothing more;
// L sends nothing for 9.5 s, then three guesses at once;
// U sends one guess, then "unlock" without a password every 0.3 s; N the same with "unlock a b";
// C closes at once.
class Intruder
{
public:
    Intruder(quint16 port, char kind)
        : port(port)
        , kind(kind)
    {
        leave.setSingleShot(true);
        QObject::connect(&leave, &QTimer::timeout, &socket, [this] {
            socket.abort();
            connectAgain();
        });
        late.setSingleShot(true);
        QObject::connect(&late, &QTimer::timeout, &socket, [this] { guess(3); });
        QObject::connect(&nag, &QTimer::timeout, &socket,
                         [this] { socket.write(this->kind == 'U' ? "unlock\r\n" : "unlock a b\r\n"); });
        QObject::connect(&socket, &QTcpSocket::connected, &socket, [this] { arrived(); });
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [this] { connectAgain(); },
                         Qt::QueuedConnection);
        QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [this] { connectAgain(); },
                         Qt::QueuedConnection);
        connectAgain();
    }

    int connections = 0;

private:
    void connectAgain()
    {
        if (socket.state() != QAbstractSocket::UnconnectedState)
            return;
        leave.stop();
        late.stop();
        nag.stop();
        ++connections;
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    void arrived()
    {
        switch (kind) {
        case 'S':
            leave.start(scaled(14s));
            break;
        case 'G':
            guess(3);
            break;
        case 'O':
            guess(1);
            break;
        case 'L':
            late.start(scaled(9500ms));
            break;
        case 'U':
        case 'N':
            guess(1);
            nag.start(scaled(300ms));
            break;
        case 'C':
            socket.abort();
            connectAgain();
            break;
        default:
            break;
        }
    }

    void guess(int times) { socket.write(QByteArray("unlock guess\r\n").repeated(times)); }

    const quint16 port;
    const char kind;
    QTcpSocket socket;
    QTimer leave;
    QTimer late;
    QTimer nag;
};

// A technician who sends the password as soon as he is connected (after a typo, once its answer has
// come), and whenever the device refuses or closes him before he is in, tries again 0.2 s later.
class Technician
{
public:
    Technician(quint16 port, bool typo)
        : port(port)
        , typo(typo)
    {
        retry.setSingleShot(true);
        QObject::connect(&retry, &QTimer::timeout, &socket,
                         [this] { socket.connectToHost(QHostAddress::LocalHost, this->port); });
        QObject::connect(&socket, &QTcpSocket::connected, &socket, [this] {
            heard.clear();
            socket.write(this->typo ? "unlock typo\r\n" : "unlock " + password + "\r\n");
        });
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { listen(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [this] { tryAgain(); }, Qt::QueuedConnection);
        QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [this] { tryAgain(); }, Qt::QueuedConnection);
        clock.start();
        socket.connectToHost(QHostAddress::LocalHost, port);
    }

    bool in() const { return waited >= 0; }

    QTcpSocket socket;
    QByteArray heard; // on this connection
    qint64 waited = -1; // until the password was taken
    int closedAfterTypo = 0; // times the device closed him between his typo and his password

private:
    void listen()
    {
        heard += socket.readAll();
        if (typo && !typoAnswered && heard.contains("!:unlock typo:#wrong password\r\n")) {
            typoAnswered = true;
            socket.write("unlock " + password + "\r\n");
        }
        if (heard.contains("a:unlock " + password + ":\r\n") && waited < 0)
            waited = clock.elapsed();
    }
    void tryAgain()
    {
        if (in() || socket.state() != QAbstractSocket::UnconnectedState || retry.isActive())
            return;
        if (typoAnswered)
            ++closedAfterTypo;
        typoAnswered = false;
        retry.start(scaled(200ms));
    }

    const quint16 port;
    const bool typo;
    QElapsedTimer clock;
    QTimer retry;
    bool typoAnswered = false;
};

} // namespace

// The service line crowded by clients that do not have the password: the technician still gets in, and
// the log stays small.
class TestServiceLineCrowd : public QObject
{
    Q_OBJECT

private slots:
    void technicianGetsIn_data();
    void technicianGetsIn();
    void floodsLeaveTheLogSmall_data();
    void floodsLeaveTheLogSmall();

private:
    const OwnServicePort port;
};

void TestServiceLineCrowd::technicianGetsIn_data()
{
    QTest::addColumn<QByteArray>("intruders"); // one letter per intruder, as Intruder names them
    QTest::addColumn<bool>("typo");
    QTest::newRow("silent, leaving before their time is up") << QByteArray("SSSSSSSS") << false;
    QTest::newRow("silent, staying") << QByteArray("QQQQQQQQ") << false;
    QTest::newRow("guessers") << QByteArray("GGGGGGGG") << false;
    QTest::newRow("one guess each") << QByteArray("OOOOOOOO") << false;
    QTest::newRow("guessing late") << QByteArray("LLLLLLLL") << false;
    QTest::newRow("all kinds") << QByteArray("SQGOLQGO") << false;
    QTest::newRow("a typo beside guessers") << QByteArray("GGGGGGGG") << true;
    QTest::newRow("a typo beside all kinds") << QByteArray("GSOQGSOQ") << true;
    // Once guessing has begun, an unlock line that gives no password is a wrong one.
    QTest::newRow("unlock lines without a password") << QByteArray("UUUUNNNN") << false;
}

// Beside eight clients that keep the line busy without the password, each try of the technician is let
// in within the budget, and a typo does not cost him his place.
void TestServiceLineCrowd::technicianGetsIn()
{
    QFETCH(QByteArray, intruders);
    QFETCH(bool, typo);
    Device device;
    TcpConnections& connections = device.io.serviceConnections();
    device.interpreter.setPasswordDelay(scaled(ServiceInterpreter::defaultPasswordDelay));
    connections.setUnlockGrace(scaled(TcpConnections::defaultUnlockGrace));
    connections.setUnlockTimeout(scaled(TcpConnections::defaultUnlockTimeout));
    std::vector<std::unique_ptr<Intruder>> crowd;
    for (const char kind : intruders)
        crowd.push_back(std::make_unique<Intruder>(device.port, kind));
    QTRY_COMPARE(connections.connectionCount(), TcpConnections::maxConnections);

    QList<qint64> waits;
    for (int attempt = 0; attempt < 3; ++attempt) {
        Technician technician(device.port, typo);
        (void)QTest::qWaitFor([&] { return technician.in(); }, int(3 * budget.count()));
        waits.append(technician.waited);
        QCOMPARE(technician.closedAfterTypo, 0);
        if (!technician.in())
            break;
        technician.socket.write("getdevicetype\r\n");
        QTRY_VERIFY(technician.heard.endsWith("a:getdevicetype:quilorex_corvex\r\n"));
        technician.socket.disconnectFromHost();
        QTest::qWait(int(scaled(1s + attempt * 4s).count())); // the next try comes at another moment
    }
    QByteArray report = "waited (ms, -1: not let in):";
    for (const qint64 waited : waits)
        report += ' ' + QByteArray::number(waited);
    const auto inTime = [](qint64 waited) { return waited >= 0 && waited <= budget.count(); };
    QVERIFY2(std::all_of(waits.cbegin(), waits.cend(), inTime), report.constData());
    qInfo("%s", report.constData());
    crowd.clear();
    QTRY_COMPARE(connections.connectionCount(), 0);
    QCOMPARE(device.io.fatalStops, 0);
}

void TestServiceLineCrowd::floodsLeaveTheLogSmall_data()
{
    QTest::addColumn<int>("sessions"); // unlocked connections that hold places
    QTest::addColumn<QByteArray>("intruders");
    QTest::addColumn<std::chrono::milliseconds>("unlockTimeout");
    QTest::newRow("refused beside sessions") << 8 << QByteArray("CCCC") << scaled(30s);
    QTest::newRow("connecting and closing") << 0 << QByteArray("CCCC") << scaled(30s);
    QTest::newRow("guessers") << 0 << QByteArray("GGGGGGGG") << scaled(30s);
    QTest::newRow("silent, closed at their time-out") << 0 << QByteArray("QQQQQQQQ") << 5ms;
    QTest::newRow("silent, giving way to others") << 0 << QByteArray("QQQQQQQQQQQQ") << scaled(30s);
}

// Clients that connect as fast as they can, each of them refused, closed or told its password is wrong:
// every kind of line is written a few times per interval and summed up, however many there are.
void TestServiceLineCrowd::floodsLeaveTheLogSmall()
{
    QFETCH(int, sessions);
    QFETCH(QByteArray, intruders);
    QFETCH(std::chrono::milliseconds, unlockTimeout);
    Device device;
    TcpConnections& connections = device.io.serviceConnections();
    device.interpreter.setPasswordDelay(1ms);
    connections.setUnlockGrace(1ms);
    connections.setUnlockTimeout(unlockTimeout);
    const QList<RepeatedLog*> kinds =
        device.io.findChildren<RepeatedLog*>() + device.interpreter.findChildren<RepeatedLog*>();
    for (RepeatedLog* const kind : kinds)
        kind->setInterval(scaled(RepeatedLog::defaultInterval));
    const auto held = device.clients(sessions);
    QCOMPARE(int(held.size()), sessions);
    const int descriptors = openDescriptors();

    std::vector<std::unique_ptr<Intruder>> crowd;
    for (const char kind : intruders)
        crowd.push_back(std::make_unique<Intruder>(device.port, kind));
    QElapsedTimer flood;
    flood.start();
    while (flood.elapsed() < scaled(20s).count()) {
        QTest::qWait(int(second.count()));
        for (const auto& session : held)
            QCOMPARE(session->ask("getdevicetype"), QByteArray("a:getdevicetype:quilorex_corvex\r\n"));
    }
    int made = 0;
    for (const auto& intruder : crowd)
        made += intruder->connections;
    crowd.clear();
    const qsizetype lines = device.io.lines.size();

    // Each kind of line: a few as they come, then one sum per interval.
    const qsizetype intervals = scaled(20s) / scaled(RepeatedLog::defaultInterval) + 1;
    QVERIFY2(made > 100, QByteArray::number(made));
    QVERIFY2(lines <= kinds.size() * intervals * (RepeatedLog::defaultBurst + 1), QByteArray::number(lines));
    const QByteArrayList all = device.io.messages();
    const auto summed = [](const QByteArray& message) { return message.contains(" more in the last "); };
    QVERIFY(std::any_of(all.cbegin(), all.cend(), summed));
    QTRY_VERIFY(openDescriptors() <= descriptors);
    QCOMPARE(device.io.fatalStops, 0);
}

QTEST_GUILESS_MAIN(TestServiceLineCrowd)
#include "tst_servicelinecrowd.moc"
