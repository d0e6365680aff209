/*
 * Checks the diagnostics layer: how a diagnostic line is formatted, how the checking macros reach
 * the installed I/O manager with level, location and message, the cutting of long texts, the
 * escaping of outside text, the fatal stop, the single-I/O-manager rule, removing a sink across
 * threads and summing repeated lines. Most tests create a RecordingIoManager that collects lines
 * and counts fatal stops. The program has its own main so that it can run itself again with
 * --fatal-child and see a real fatal stop end a process.
 */
#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/diagnostics/RepeatedLog.h"
#include "core/log/LogEntry_Error.h"
#include "tests/support/FailedChecks.h"
#include "tests/support/RecordingIoManager.h"
#include "tests/support/StderrCapture.h"
#include "tests/support/TimerExpiry.h"

#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <thread>

// Diagnostic lines, internal checks and the fatal stop.
class TestDiagnostics : public QObject
{
    Q_OBJECT

private slots:
    void lineFormat_data();
    void lineFormat();
    void unpersistentWithoutIoManager();
    void checksReachTheIoManager_data();
    void checksReachTheIoManager();
    void longTextsAreCut();
    void outsideTextIsEscaped_data();
    void outsideTextIsEscaped();
    void fatalStopEndsTheProcess();
    void secondIoManagerIsFatal();
    void sinkStaysWhileItReports();
    void repeatedLinesSummedUp();
};

namespace {

// A sink that notes whether it was taken away while a report from another thread was inside it.
class WatchedSink : public Diagnostics::Sink
{
public:
    // Signals that a report is inside, then waits up to 100 ms for the test to say the sink was
    // removed; takenAwayInside is set only if the removal finished while this call was still
    // running.
    void log(int /*level*/, const char* /*location*/, const char* /*message*/) override
    {
        inside.release();
        takenAwayInside = takenAway.tryAcquire(1, 100);
    }
    void fatal() override {}

    QSemaphore inside;
    QSemaphore takenAway;
    bool takenAwayInside = false;
};

} // namespace

// Uptime in milliseconds prints as seconds with three decimals, right-aligned nine wide: 5007
// gives "   5.007", 12345678 gives "12345.678". Level picks the color sequence, and 9 takes the
// same one as 4.
void TestDiagnostics::lineFormat_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<qint64>("uptime");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray up = "[\033[31;49m\033[1mUP\033[0m]";
    QTest::newRow("status cyan, 5 s 7 ms")
        << 0 << qint64(5007) << up + "[   5.007][f, 1] \033[36;49m\033[1m\"m\"\033[0m\n";
    QTest::newRow("info blue") << 1 << qint64(0) << up + "[   0.000][f, 1] \033[34;49m\033[1m\"m\"\033[0m\n";
    QTest::newRow("2 green") << 2 << qint64(999) << up + "[   0.999][f, 1] \033[32;49m\033[1m\"m\"\033[0m\n";
    QTest::newRow("warning yellow")
        << 3 << qint64(12345678) << up + "[12345.678][f, 1] \033[33;49m\033[1m\"m\"\033[0m\n";
    QTest::newRow("error red") << 4 << qint64(1000) << up + "[   1.000][f, 1] \033[31;49m\033[1m\"m\"\033[0m\n";
    QTest::newRow("5 magenta") << 5 << qint64(1) << up + "[   0.001][f, 1] \033[35;49m\033[1m\"m\"\033[0m\n";
    QTest::newRow("other red") << 9 << qint64(1) << up + "[   0.001][f, 1] \033[31;49m\033[1m\"m\"\033[0m\n";
}

void TestDiagnostics::lineFormat()
{
    QFETCH(int, level);
    QFETCH(qint64, uptime);
    QFETCH(QByteArray, expected);
    // Location and message go in already formatted; the message keeps its quotes.
    QCOMPARE(IoManager::diagnosticLine(level, uptime, "[f, 1] ", "\"m\""), expected);
}

void TestDiagnostics::unpersistentWithoutIoManager()
{
    // With no I/O manager, a failed check goes straight to stderr, marked Unpersistent and ending
    // with the source line of the check.
    QVERIFY(!global::ioManager);
    StderrCapture capture;
    // The check sits on the next line, hence the + 1.
    const int line = __LINE__ + 1;
    CRVX_ASSERT(Diagnostics::Error, 1 + 1 == 3);
    const QByteArray text = capture.finish();
    QVERIFY2(text.startsWith("Unpersistent: ["), text);
    QVERIFY2(text.endsWith(", " + QByteArray::number(line) + "]  \"Assertion \"1 + 1 == 3\" failed.\"\n"), text);
}

void TestDiagnostics::checksReachTheIoManager_data()
{
    // which picks the macro. CRVX_CALL fails on a result of 0, and CRVX_UNEXPECTED reports when
    // its condition is true (value != 2 returned 1), at level 3 and with no fatal stop.
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("level");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("fatalStops");
    QTest::newRow("assertion at error level") << 0 << 4 << QByteArray("\"Assertion \"value == 2\" failed.\"") << 1;
    QTest::newRow("failed call") << 1 << 4 << QByteArray("\"call \"value == 2\" returned 0.\"") << 1;
    QTest::newRow("unexpected condition") << 2 << 3 << QByteArray("\"call \"value != 2\" returned 1.\"") << 0;
    QTest::newRow("message") << 3 << 1 << QByteArray("\"value is 1\"") << 0;
}

void TestDiagnostics::checksReachTheIoManager()
{
    QFETCH(int, which);
    QFETCH(int, level);
    QFETCH(QByteArray, message);
    QFETCH(int, fatalStops);
    RecordingIoManager io;
    const int value = 1;
    switch (which) {
    case 0: CRVX_ASSERT(Diagnostics::Error, value == 2); break;
    case 1: CRVX_CALL(Diagnostics::Error, value == 2); break;
    case 2: CRVX_UNEXPECTED(value != 2); break;
    default: CRVX_LOG(Diagnostics::Info, "value is %d", value); break;
    }
    QCOMPARE(io.lines.size(), 1);
    QCOMPARE(io.lines.at(0).level, level);
    QCOMPARE(io.lines.at(0).message, message);
    QVERIFY2(io.lines.at(0).location.contains("checksReachTheIoManager"), io.lines.at(0).location);
    // The location keeps the "] " ending seen in lineFormat's "[f, 1] ".
    QVERIFY(io.lines.at(0).location.endsWith("] "));
    QCOMPARE(io.fatalStops, fatalStops);
}

void TestDiagnostics::longTextsAreCut()
{
    RecordingIoManager io;
    const QByteArray longText(2000, 'x');
    CRVX_LOG(Diagnostics::Warning, "%s", longText.constData());
    // The 2000 characters are cut to maxTextLength.
    QCOMPARE(io.lines.at(0).message.size(), Diagnostics::maxTextLength);
}

// The real fatal stop ends the process: run this test program again as a child that fails a check.
void TestDiagnostics::outsideTextIsEscaped_data()
{
    // Controls become \xNN in lowercase hex, while printable ASCII and non-ASCII characters stay.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("escapedBytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escapedText");
    QTest::newRow("printable stays") << QByteArray("a b\\'\"~") << QByteArray("a b\\'\"~") << QStringLiteral("\u00e4\u20ac \u00a0x")
                                     << QStringLiteral("\u00e4\u20ac \u00a0x");
    QTest::newRow("line ends, tab") << QByteArray("a\r\nb\tc") << QByteArray("a\\x0d\\x0ab\\x09c") << QStringLiteral("a\r\nb\tc")
                                    << QStringLiteral("a\\x0d\\x0ab\\x09c");
    // The explicit size keeps the embedded NUL, which a plain C string would end at; the QString
    // gets it through QChar(0).
    QTest::newRow("escape, nul, del") << QByteArray("\x1b[2J\0\x7f", 6) << QByteArray("\\x1b[2J\\x00\\x7f")
                                      << QString(QStringLiteral("\x1b[2J") + QChar(0) + QChar(0x7f))
                                      << QStringLiteral("\\x1b[2J\\x00\\x7f");
    // As bytes, 0x80 to 0x9f are parts of UTF-8 sequences; as text they are the C1 controls.
    QTest::newRow("c1") << QByteArray("\xc2\x9b") << QByteArray("\xc2\x9b") << QString(QChar(0x9b)) + QChar(0x85)
                        << QStringLiteral("\\x9b\\x85");
}

void TestDiagnostics::outsideTextIsEscaped()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, escapedBytes);
    QFETCH(QString, text);
    QFETCH(QString, escapedText);
    QCOMPARE(Diagnostics::printable(bytes), escapedBytes);
    QCOMPARE(Diagnostics::printable(text), escapedText);
}

void TestDiagnostics::fatalStopEndsTheProcess()
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--fatal-child")});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // The child exits normally with status 255.
    QCOMPARE(child.exitCode(), 255); // -1
    const QByteArray err = child.readAllStandardError();
    QVERIFY2(err.contains("\"Assertion \"false\" failed.\""), err);
    // Besides the assertion line, the stop also writes an error entry to stderr.
    QVERIFY2(err.contains("\t3004\terror\tviolated epc assertion\t\t"), err);
    // Nothing after the failed check runs.
    QVERIFY2(!err.contains("after the stop"), err);
}

void TestDiagnostics::secondIoManagerIsFatal()
{
    RecordingIoManager first;
    {
        IoManager* const second = new IoManager; // reports through the first one, then takes over
        // The second manager's construction must reach the first as a fatal stop located in the
        // IoManager constructor.
        VERIFY_FATAL_STOP(first, "IoManager::IoManager");
        delete second;
    }
    global::ioManager = &first; // let the first one clean up as if nothing happened
}

// The copy thread reports while the GUI thread may take its I/O manager away: the sink goes only once
// no report is inside it.
void TestDiagnostics::sinkStaysWhileItReports()
{
    WatchedSink sink;
    Diagnostics::setSink(&sink);
    std::thread copy([] { CRVX_LOG(Diagnostics::Info, "from the copy thread"); });
    // Waits until the copy thread is inside log.
    sink.inside.acquire();
    // If this returned while log was still running, the release below would arrive within the
    // sink's 100 ms wait and set takenAwayInside.
    Diagnostics::setSink(nullptr);
    sink.takenAway.release();
    copy.join();
    QVERIFY(!sink.takenAwayInside);
}

void TestDiagnostics::repeatedLinesSummedUp()
{
    RecordingIoManager io;
    RepeatedLog refusals(Diagnostics::Warning, "refused things", nullptr);
    QTimer* const interval = refusals.findChild<QTimer*>();
    QVERIFY(interval);
    const auto refuse = [&](int times) {
        for (int i = 0; i < times; ++i)
            CRVX_LOG_REPEATED(refusals, "refused thing %d", i);
    };
    // A few in full, the rest counted; the interval's end sums them up, and the next begins afresh.
    refuse(RepeatedLog::defaultBurst + 7);
    QCOMPARE(io.messages(Diagnostics::Warning).size(), RepeatedLog::defaultBurst);
    QVERIFY(expire(*interval));
    QCOMPARE(io.messages(Diagnostics::Warning).last(), QByteArray("\"refused things: 7 more in the last 10 s\""));
    refuse(1);
    // After the sum the next report is printed in full again, with its own index 0.
    QCOMPARE(io.messages(Diagnostics::Warning).last(), QByteArray("\"refused thing 0\""));
    // An interval without any beyond the few ends without a sum.
    QVERIFY(expire(*interval));
    // defaultBurst lines, one sum and one fresh line, with no second sum.
    QCOMPARE(io.messages(Diagnostics::Warning).size(), RepeatedLog::defaultBurst + 2);
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--fatal-child"))) {
        // A real IoManager is installed, so the assertion takes the real fatal stop, which the
        // parent test observes.
        IoManager io;
        CRVX_ASSERT(Diagnostics::Error, false);
        std::fprintf(stderr, "after the stop\n");
        return 0;
    }
    TestDiagnostics test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_diagnostics.moc"
