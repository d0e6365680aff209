#pragma once

#include "core/diagnostics/RepeatedLog.h"
#include "service/ServiceCommand.h"
#include "service/ServiceCommandLine.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

class QIODevice;
class TcpConnections;

// Turns the lines of the service connections into service commands and writes their replies back.
// One interpreter and one running command serve all connections. Every connection starts locked and
// is opened for good by its own successful `unlock`, which is answered at once, also while a command
// runs. Wrong passwords are counted for the service line as a whole (every connection comes from the
// same loopback): after a few in a row, each connection tries one password per delay, its first one a
// delay after it connected, while its later lines wait with it. So guessing stays slow however
// clients connect, and a password waits for nobody but its own connection: the technician's is tried
// within a delay, also after a typo. A right password resets the count. A locked connection is closed
// after its wrongPasswordsPerConnection-th wrong password.
//
// Every whole line that has arrived is handled, in order. While a command runs, the lines of its own
// connection wait until it ends (unless an "abort" waits among them); lines of other connections get
// the busy reply. A connection whose replies are not read stops being read until they drain, and a
// running command whose connection has acknowledged none of its output for outputStallTimeout (its
// reader has stopped taking it) is ended. A connection whose client has ended its input (and reads on)
// is closed once everything it sent has been answered. Its client can then no longer abort its command:
// a command that only an abort ends is ended at once, one that waits for data once it has sent nothing
// for the unattended time-out, or at once when the client has closed its socket (and so reads nothing).
//
// Its owner connects IoManager::newServiceData to newServiceData and has it reportTo the I/O manager's
// service connections, which keep a locked connection whose password waits to be tried. The password
// is handed in, kept apart from the settings; configuredPassword() is the device's own.
class ServiceInterpreter : public QObject
{
    Q_OBJECT

public:
    // Longer lines (line end not counted) are refused whole; the socket buffer holds far more, so a
    // line never arrives cut.
    static constexpr int maxLineLength = 4096;
    // Wrong passwords in a row the service line takes before passwords are tried one per delay.
    static constexpr int freeWrongPasswords = 3;
    // Wrong passwords after which a locked connection is closed.
    static constexpr int wrongPasswordsPerConnection = 3;
    static constexpr std::chrono::milliseconds defaultPasswordDelay{1000};
    static constexpr std::chrono::milliseconds defaultOutputStallTimeout{10000};
    // What a command that waits for data is given to send something once its client has ended its input.
    static constexpr std::chrono::milliseconds defaultUnattendedTimeout{10000};

    // CORVEX_SERVICE_PASSWORD, or the built-in default when it is unset or empty.
    static QString configuredPassword();

    explicit ServiceInterpreter(const QString& password);
    ~ServiceInterpreter() override;

    // The final reply of the active command: written to its connection, and the interpreter is idle.
    void commandDone(const ServiceCommand::Reply& reply);
    // Exact, case-sensitive; null for an unknown word.
    ServiceCommand* findCommand(const char* word) const;
    // The command table in help order.
    const std::vector<std::unique_ptr<ServiceCommand>>& commands() const { return table; }
    ServiceCommand* activeCommand() const { return active; }
    // Whether `connection` has not unlocked the interpreter (yet).
    bool isLocked(const QIODevice& connection) const;
    // True until some connection has unlocked the interpreter.
    bool isLocked() const { return !anyUnlocked; }
    // A connection's time between two passwords once guessing has begun; for the delays started from
    // now on.
    void setPasswordDelay(std::chrono::milliseconds delay) { passwordDelay = delay; }
    void setOutputStallTimeout(std::chrono::milliseconds timeout) { outputStall.setInterval(timeout); }
    void setUnattendedTimeout(std::chrono::milliseconds timeout) { unattended.setInterval(timeout); }

    // Tells `connections` how each connection stands with the lock, whom they may close to make room.
    void reportTo(TcpConnections& connections);

    // `command` left output that its connection has not taken yet.
    void outputPending(const ServiceCommand* command);

    // A stream of `command` found its connection's output full: the command is ended from the event
    // loop with an error reply.
    void outputOverflow(const ServiceCommand* command);

public slots:
    // Handles the whole lines waiting on `io`, unless the active command takes the input first.
    void newServiceData(QIODevice& io);

signals:
    // `connection` has unlocked the interpreter.
    void unlocked(QIODevice& connection);
    // The `unlock` of locked `connection` waits for its connection's delay.
    void passwordWaits(QIODevice& connection);
    // The password of locked `connection` has been tried, and it is still locked.
    void passwordTried(QIODevice& connection);

private slots:
    void connectionClosed();
    void connectionGone(QObject* object);
    void outputWritten(qint64 bytes);
    void outputStalled();
    void unattendedTimedOut();

private:
    struct Connection
    {
        bool unlocked = false;
        bool discarding = false; // in the middle of an overlong line, dropped up to its end
        bool outputFull = false; // not read until its replies drain
        bool unlockWaits = false; // an `unlock` waits for the delay
        int wrongPasswords = 0; // while locked
        bool shutOut = false; // too many wrong passwords: closed once the last answer is out
        QTimer passwordPace; // running while a password of it would come too soon after guessing began
        // The waiting lines last looked through for an "abort", from `scannedTaken` on (those before it
        // have been read since); when `abortScanned`, they end with one.
        QByteArray scannedLines;
        qsizetype scannedTaken = 0;
        bool abortScanned = false;
        qint64 written = 0; // bytes taken from the output queue so far
    };

    Connection& connection(QIODevice& io);
    // Whether the next line of `io` may be read now; false leaves it waiting in the device.
    bool mayRead(QIODevice& io, Connection& state);
    // Closes `io` once its client has ended its input and everything it sent has been answered: no
    // whole line of it waits, no command of it runs, no answer to it is held. A connection shut out is
    // closed once its last answer is out.
    void closeWhenAnswered(QIODevice& io, const Connection& state);
    // Ends the running command of `io` if its client has ended its input and cannot abort it any more
    // (or starts the wait it is given); true when it was ended.
    bool endUnattended(QIODevice& io);
    // Ends the running command for its client's end of input, as an abort would; true when it ended.
    bool endUnattendedCommand();
    // Whether an "abort" is among the whole lines waiting on `io`; each line is looked at once.
    static bool abortWaits(QIODevice& io, Connection& state);
    // `line` has been read from the front of the waiting lines.
    static void lineTaken(Connection& state, const QByteArray& line);
    // Whether the next whole line of `io` is an `unlock`.
    bool isUnlockLine(QIODevice& io) const;
    // Whether the `unlock` waiting on `io` may be tried now; false lets it wait for the delay.
    bool mayTryPassword(QIODevice& io, Connection& state);
    // The `unlock` of `io` has been tried.
    void passwordTaken(QIODevice& io, Connection& state);
    // What `io`'s client has acknowledged of its output, for telling a slow reader from one gone.
    qint64 acknowledged(const QIODevice& io) const;
    // All that was ever written to `io`, sent or queued.
    qint64 queuedOutput(const QIODevice& io) const;
    // False when the line was overlong or a part of one, which is then dropped.
    bool readLine(QIODevice& io, Connection& state, QByteArray& line);
    void handleLine(QIODevice& io, Connection& state);
    void startCommand(QIODevice& io);
    void unlock(QIODevice& io, Connection& state);
    void wrongPassword(QIODevice& io, Connection& state);
    void endOverflowingCommand(const ServiceCommand* command);
    // Handles what waits on `io` from the event loop, once the current handling has returned.
    void resumeLater(QIODevice* io);
    // The interpreter is idle: no command, and nothing watched for one.
    void forgetActive();

    ServiceCommandLine line;
    ServiceCommand* active = nullptr;
    std::vector<std::unique_ptr<ServiceCommand>> table;
    ServiceCommand* unlockCommand = nullptr;
    std::map<const QObject*, Connection> connections;
    bool anyUnlocked = false;
    int wrongPasswords = 0; // in a row, on all connections
    std::chrono::milliseconds passwordDelay = defaultPasswordDelay;
    QTimer outputStall; // running while the active command's output waits for its reader
    qint64 acknowledgedAtStall = 0; // what the active command's client had acknowledged when it started
    QTimer unattended; // running while the active command waits for data its client can no longer abort
    qint64 outputAtUnattended = 0; // what its connection had been sent when that wait started
    RepeatedLog wrongPasswordLog;
    RepeatedLog shutOutLog;
    RepeatedLog unattendedLog;
    RepeatedLog unreadOutputLog;

    friend class TestServiceLineTcp;
};
