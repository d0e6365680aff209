#include "sim/SoundFiles.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Long enough for a start under the sanitizers on a busy machine; a started program ends far sooner.
constexpr int startLimitMs = 60000;

void signalColumns(std::initializer_list<std::pair<int, const char*>> rows)
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QByteArray>("name");
    for (const auto& [number, name] : rows)
        QTest::newRow(name) << number << QByteArray(name);
}

// Sends `signalNumber` to the running `program`; its log once it has ended, empty if it did not end.
QByteArray logAfter(QProcess& program, int signalNumber)
{
    if (::kill(pid_t(program.processId()), signalNumber) != 0 || !program.waitForFinished(startLimitMs))
        return QByteArray();
    return program.readAllStandardError();
}

} // namespace

// The simulator as a program of its own: how it ends, and what it leaves behind.
class TestProgramEnd : public QObject
{
    Q_OBJECT

private slots:
    void askedToEndSwitchesOffWithSaving_data();
    void askedToEndSwitchesOffWithSaving();
    void crashIsLogged_data();
    void crashIsLogged();
    void killedProgramsCopiesGoAtTheNextStart();

private:
    // Starts the simulator on `temp` and waits until its device is on.
    static bool start(QProcess& program, const QString& temp);
    static QStringList soundDirectories(const QString& temp)
    {
        return QDir(temp).entryList({QLatin1String(SoundFiles::directoryPrefix) + '*'}, QDir::Dirs, QDir::Name);
    }
};

bool TestProgramEnd::start(QProcess& program, const QString& temp)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", temp);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("CORVEX_SERVICE_PORT", "0");
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(CORVEX_SIM), QStringList());
    if (!program.waitForStarted(startLimitMs))
        return false;
    QByteArray log;
    return QTest::qWaitFor(
        [&] {
            log += program.readAllStandardError();
            return log.contains("on simulation") || program.state() == QProcess::NotRunning;
        },
        startLimitMs)
           && program.state() == QProcess::Running;
}

void TestProgramEnd::askedToEndSwitchesOffWithSaving_data()
{
    // The last three end a program by default, though nobody meant to ask.
    signalColumns({{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"},
                   {SIGUSR1, "SIGUSR1"}, {SIGALRM, "SIGALRM"}});
}

// Asked by a signal to end, the program says so in its log, switches the device off with saving as a
// closed window does, and ends as the signal's own ending is reported.
void TestProgramEnd::askedToEndSwitchesOffWithSaving()
{
    QFETCH(int, signalNumber);
    QFETCH(QByteArray, name);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QProcess program;
    QVERIFY(start(program, temp.path()));
    QVERIFY(!QFile::exists(temp.filePath("settings.bin")));
    const QByteArray log = logAfter(program, signalNumber);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 128 + signalNumber);
    QVERIFY2(log.contains("\"quitting: " + name + " received\""), log.constData());
    QVERIFY(log.contains("\"ended with exit status " + QByteArray::number(128 + signalNumber) + "\""));
    QVERIFY(QFile::exists(temp.filePath("settings.bin"))); // saved at the switch-off
    QCOMPARE(soundDirectories(temp.path()), QStringList()); // its sound copies went with it
}

void TestProgramEnd::crashIsLogged_data()
{
    signalColumns({{SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}});
}

// A crash cannot switch off, but its log names it before the program goes as the crash's own handling
// (a sanitizer's, or the default) ends it.
void TestProgramEnd::crashIsLogged()
{
    QFETCH(int, signalNumber);
    QFETCH(QByteArray, name);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QProcess program;
    QVERIFY(start(program, temp.path()));
    const QByteArray log = logAfter(program, signalNumber);
    QVERIFY2(log.contains("ended by " + name + ", a crash\n"), log.right(2000).constData());
    QVERIFY(program.exitStatus() == QProcess::CrashExit || program.exitCode() != 0);
}

// A killed simulator leaves its sound copies behind; the next start removes them.
void TestProgramEnd::killedProgramsCopiesGoAtTheNextStart()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    for (int i = 0; i < 2; ++i) {
        QProcess killed;
        QVERIFY(start(killed, temp.path()));
        killed.kill();
        QVERIFY(killed.waitForFinished(startLimitMs));
    }
    const QStringList left = soundDirectories(temp.path());
    QVERIFY(!left.isEmpty());

    QProcess next;
    QVERIFY(start(next, temp.path()));
    const QString own = QLatin1String(SoundFiles::directoryPrefix) + QString::number(next.processId()) + '-';
    const QStringList now = soundDirectories(temp.path());
    QVERIFY(!now.isEmpty());
    for (const QString& name : now)
        QVERIFY2(name.startsWith(own), qPrintable(name)); // only the running program's own
    next.terminate();
    QVERIFY(next.waitForFinished(startLimitMs));
}

QTEST_GUILESS_MAIN(TestProgramEnd)
#include "tst_programend.moc"
