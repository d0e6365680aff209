/*
 * Tests the run command and clearstatuslog. run gets a QuiloProcess from the I/O manager, copies
 * the program's output to the client that started it, and passes that client's raw bytes to the
 * program until its output ends. ScriptedProcess stands in for the program: start returns a
 * scripted result, output is a queue handed out one chunk per read, and produce queues a chunk and
 * emits activated so the command reads it. ProgramIoManager creates these processes and keeps a
 * QPointer to the newest one, so a test can see the command delete it. ProgramExchange unlocks as
 * soon as it is built.
 */
#include "core/io/QuiloProcess.h"
#include "tests/service/ServiceExchange.h"

#include <QPointer>

namespace {

// A program whose output and exit code the test scripts; it records what it was given.
class ScriptedProcess : public QuiloProcess
{
    Q_OBJECT

public:
    // Records the argument list. The tests use a returned 0 as started and 2 as a failure to
    // start.
    int start(const QStringList& arguments) override
    {
        started = arguments;
        return startResult;
    }
    // Hands out one queued chunk per call, oldest first, and an empty array once the queue is
    // empty.
    QByteArray readOutput() override { return output.isEmpty() ? QByteArray() : output.takeFirst(); }
    // Every write is recorded, even a refused one. The return value is the full length, or -1 once
    // acceptsInput is false.
    int writeInput(const QByteArray& bytes) override
    {
        input.append(bytes);
        return acceptsInput ? int(bytes.size()) : -1;
    }
    // Returns the new call count, so the test can check that finish ran exactly once.
    int finish() override { return ++finishCalls; }
    int exitCode() override { return exit; }

    // Makes `bytes` available (an empty array: the program has ended) and tells the command.
    void produce(const QByteArray& bytes)
    {
        output.append(bytes);
        emit activated(0);
    }

    // The value start returns; newProcess copies it from nextStartResult.
    int startResult = 0;
    bool acceptsInput = true;
    // The code exitCode reports, which run puts into its final line.
    int exit = 0;
    QStringList started;
    QByteArrayList output;
    // Holds one entry per writeInput call, keeping the chunks exactly as they were passed.
    QByteArrayList input;
    int finishCalls = 0;
};

// The I/O manager hands out scripted programs, or the device's own stand-in when asked to.
class ProgramIoManager : public ServiceIoManager
{
    Q_OBJECT

public:
    // With useDeviceProcess set, the base IoManager supplies the process; otherwise a new
    // ScriptedProcess does. `last` is a QPointer, so it turns null when the command deletes the
    // process.
    QuiloProcess* newProcess() override
    {
        if (useDeviceProcess)
            return IoManager::newProcess();
        auto* const process = new ScriptedProcess; // the command takes it over
        process->startResult = nextStartResult;
        last = process;
        return process;
    }
    // Only counts the calls, so the test can check that clearstatuslog reached the manager once.
    void clearStatusLog() override { ++statusLogClears; }

    bool useDeviceProcess = false;
    int nextStartResult = 0;
    QPointer<ScriptedProcess> last;
    int statusLogClears = 0;
};

struct ProgramExchange : ServiceExchangeOf<ProgramIoManager>
{
    // The result of unlock is not checked here; every test that sends a command relies on it
    // having worked.
    ProgramExchange() { unlock(); }
};

// Runs the pending deferred deletions now. Without this, objects passed to deleteLater would live
// until an event loop runs, and `last` would not yet be null.
void deleteLaterNow()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Running programs on the device through the service line, and clearing the status log.
class TestProgramCommands : public QObject
{
    Q_OBJECT

private slots:
    void runFailsToStartAndLeavesNothingBehind();
    void runCopiesOutputAndPassesInput();
    void runDropsRefusedInput();
    void runLetsGoOfTheProgramWhenItsClientGoes();
    void theDeviceStartsNoProgram();
    void clearstatuslog();
};

void TestProgramCommands::runFailsToStartAndLeavesNothingBehind()
{
    ProgramExchange x;
    // A non-zero start result makes the command fail before it reports as started.
    x.io.nextStartResult = 2;
    QCOMPARE(x.send("run /bin/false\r\n"), QByteArray("!:run /bin/false:#failed to start requested command\r\n"));
    // The pointer is already null without running deferred deletes, so a failed process is deleted
    // at once.
    QVERIFY(x.io.last.isNull()); // deleted at once
    QCOMPARE(x.interpreter.activeCommand(), nullptr);

    x.io.nextStartResult = 0;
    // The echo collapses the double space and the tab, and the program gets the words split on any
    // whitespace.
    QCOMPARE(x.send("run  /bin/ls -l\t/etc\r\n"), QByteArray("A:run /bin/ls -l /etc:#output of command follows\r\n"));
    QCOMPARE(x.io.last->started, (QStringList{"/bin/ls", "-l", "/etc"}));
    // A failed start must not stop the device.
    QCOMPARE(x.io.fatalStops, 0);
}

void TestProgramCommands::runCopiesOutputAndPassesInput()
{
    ProgramExchange x;
    FakeConnection other;
    QVERIFY(x.unlock(&other));
    QCOMPARE(x.send("run /bin/sh\r\n"), QByteArray("A:run /bin/sh:#output of command follows\r\n"));
    ScriptedProcess* const process = x.io.last;
    // Program output goes to the client as raw bytes, with no reply prefix.
    process->produce("$ ");
    QCOMPARE(x.connection.takeOutput(), QByteArray("$ "));

    // While run is active, each packet from its client goes to the program whole, without being
    // split into lines.
    QCOMPARE(x.send("ls\r\nabort\r\n"), QByteArray()); // everything goes to the program, "abort" too
    QCOMPARE(process->input, QByteArrayList{"ls\r\nabort\r\n"});
    // `other` gets no answer, and its six bytes "help\r\n" stay unread in its connection.
    QCOMPARE(x.send("help\r\n", &other), QByteArray()); // another client waits unread
    QCOMPARE(process->input, QByteArrayList{"ls\r\nabort\r\n"}); // nothing of the other client's
    QCOMPARE(other.bytesAvailable(), qint64(6));
    process->produce("bin\nsbin");
    QCOMPARE(x.connection.takeOutput(), QByteArray("bin\nsbin"));
    QCOMPARE(x.interpreter.activeCommand(), x.interpreter.findCommand("run"));

    // An empty chunk ends the program. The final reply starts with "\r\n" to close any unfinished
    // output line, and it carries the exit code.
    process->exit = 3;
    process->produce(QByteArray());
    QCOMPARE(x.connection.takeOutput(), QByteArray("\r\na:run /bin/sh:#command terminated with 3\r\n"));
    QCOMPARE(process->finishCalls, 1);
    QCOMPARE(x.interpreter.activeCommand(), nullptr);
    // The ended process goes through deleteLater, so it only disappears after deferred deletes
    // run.
    deleteLaterNow();
    QVERIFY(x.io.last.isNull());

    // The line left waiting is not picked up when run ends. It is read only on the next data
    // signal for that connection.
    emit x.io.newServiceData(other); // the waiting line is read at the next signal
    QVERIFY(other.takeOutput().startsWith("A:help:\r\n"));
}

void TestProgramCommands::runDropsRefusedInput()
{
    ProgramExchange x;
    QCOMPARE(x.send("run /bin/cat\r\n"), QByteArray("A:run /bin/cat:#output of command follows\r\n"));
    // From now on, every write returns -1.
    x.io.last->acceptsInput = false;
    // Refused input is dropped silently. It is not sent back to the interpreter as a command, and
    // run stays active.
    QCOMPARE(x.send("getuptime\r\n"), QByteArray()); // dropped, not taken for a command
    QCOMPARE(x.io.last->input, QByteArrayList{"getuptime\r\n"});
    QCOMPARE(x.connection.bytesAvailable(), qint64(0));
    QCOMPARE(x.interpreter.activeCommand(), x.interpreter.findCommand("run"));
}

void TestProgramCommands::runLetsGoOfTheProgramWhenItsClientGoes()
{
    ProgramExchange x;
    {
        // The client is destroyed at the closing brace. That must end its run command and free the
        // interpreter.
        FakeConnection client;
        QVERIFY(x.unlock(&client));
        QCOMPARE(x.send("run /bin/sh\r\n", &client), QByteArray("A:run /bin/sh:#output of command follows\r\n"));
    }
    QCOMPARE(x.interpreter.activeCommand(), nullptr);
    deleteLaterNow();
    QVERIFY(x.io.last.isNull());
    // After the deferred delete, a new run from another client starts normally.
    QCOMPARE(x.send("run /bin/sh\r\n"), QByteArray("A:run /bin/sh:#output of command follows\r\n"));
    QCOMPARE(x.io.fatalStops, 0);
}

void TestProgramCommands::theDeviceStartsNoProgram()
{
    ProgramExchange x;
    // The base manager's process fails to start here, every time.
    x.io.useDeviceProcess = true;
    QCOMPARE(x.send("run /bin/sh\r\n"), QByteArray("!:run /bin/sh:#failed to start requested command\r\n"));
    // A second attempt fails the same way, so one failed start leaves the interpreter ready for
    // more.
    QCOMPARE(x.send("run /bin/sh\r\n"), QByteArray("!:run /bin/sh:#failed to start requested command\r\n"));
    QCOMPARE(x.io.fatalStops, 0);
}

void TestProgramCommands::clearstatuslog()
{
    ProgramExchange x;
    // The command answers "a:" with no value and passes the request to the manager exactly once.
    QCOMPARE(x.send("clearstatuslog\r\n"), QByteArray("a:clearstatuslog:\r\n"));
    QCOMPARE(x.io.statusLogClears, 1);
}

QTEST_GUILESS_MAIN(TestProgramCommands)
#include "tst_programcommands.moc"
