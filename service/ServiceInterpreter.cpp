/*
 * One interpreter serves every service connection but runs at most one command at a time, the
 * active one. newServiceData loops over a connection: it offers input to the active command, asks
 * mayRead whether a line may be taken, reads it, and hands it to handleLine, which answers an
 * abort, an unlock, a refusal or starts a command. The per-connection state (lock, password pacing
 * and count, discarding of overlong lines, cached scan for an "abort", written bytes) lives in
 * connections, which connection() creates on the first data. Two single-shot timers watch the
 * active command: outputStall ends one whose client stops acknowledging, and unattended ends one
 * whose client has ended its input. Work that must not run inside the current call is queued back
 * through resumeLater.
 */
#include "service/ServiceInterpreter.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/ServiceSocket.h"
#include "core/io/TcpConnections.h"
#include "service/commands/CmdClearStatusLog.h"
#include "service/commands/CmdFirmwareUpdate.h"
#include "service/commands/CmdGetAllConfig.h"
#include "service/commands/CmdGetConfig.h"
#include "service/commands/CmdGetConfigList.h"
#include "service/commands/CmdGetDateTime.h"
#include "service/commands/CmdGetDeviceType.h"
#include "service/commands/CmdGetFlowCalibration.h"
#include "service/commands/CmdGetPowerinfo.h"
#include "service/commands/CmdGetSensor.h"
#include "service/commands/CmdGetSensorOffset.h"
#include "service/commands/CmdGetSensors.h"
#include "service/commands/CmdGetStatusIccMsp.h"
#include "service/commands/CmdGetStatusIccXe.h"
#include "service/commands/CmdGetStatusQuilotrigger.h"
#include "service/commands/CmdGetStatusSDCard.h"
#include "service/commands/CmdGetUptime.h"
#include "service/commands/CmdGetValveCalibration.h"
#include "service/commands/CmdGetVersions.h"
#include "service/commands/CmdHelp.h"
#include "service/commands/CmdRun.h"
#include "service/commands/CmdSetAlarmEpc.h"
#include "service/commands/CmdSetAlarmMsp.h"
#include "service/commands/CmdSetAllConfig.h"
#include "service/commands/CmdSetConfig.h"
#include "service/commands/CmdSetDateTime.h"
#include "service/commands/CmdSetDiffPressure.h"
#include "service/commands/CmdSetFactoryDefaults.h"
#include "service/commands/CmdSetFlowCalibration.h"
#include "service/commands/CmdSetFlowSTP.h"
#include "service/commands/CmdSetLedQuilotrigger.h"
#include "service/commands/CmdSetNextMaintenance.h"
#include "service/commands/CmdSetOffset.h"
#include "service/commands/CmdSetPMC.h"
#include "service/commands/CmdSetServiceMode.h"
#include "service/commands/CmdSetValveCalibration.h"
#include "service/commands/CmdSetValveCurrent.h"
#include "service/commands/CmdSetValveEnable.h"
#include "service/commands/CmdTest.h"
#include "service/commands/CmdTestBleedTime.h"
#include "service/commands/CmdTestBluetooth.h"
#include "service/commands/CmdTestI2cClient.h"
#include "service/commands/CmdTestKey.h"
#include "service/commands/CmdTestLeakTightness.h"
#include "service/commands/CmdTestScreen.h"
#include "service/commands/CmdUnlock.h"

#include <QHostAddress>
#include <QIODevice>
#include <QPointer>

#include <cstring>

namespace {

// configuredPassword falls back to this value when the environment variable is unset or empty.
constexpr const char* defaultPassword = "Rq3iYv5SswE6cJa8z";
const QString abortWord = QStringLiteral("abort");

using CommandFactory = std::unique_ptr<ServiceCommand> (*)();

// Each entry is a plain function pointer, so the table is constant, and every call builds a new
// command.
template <class Command>
std::unique_ptr<ServiceCommand> create()
{
    return std::make_unique<Command>();
}

// The table after `unlock`, in help order.
constexpr CommandFactory commandTable[] = {
    create<CmdHelp>,
    create<CmdGetStatusIccMsp>,
    create<CmdGetStatusIccXe>,
    create<CmdGetDateTime>,
    create<CmdSetDateTime>,
    create<CmdSetNextMaintenance>,
    create<CmdTest>,
    create<CmdGetDeviceType>,
    create<CmdGetSensor>,
    create<CmdGetSensorOffset>,
    create<CmdGetSensors>,
    create<CmdSetValveCurrent>,
    create<CmdTestLeakTightness>,
    create<CmdSetDiffPressure>,
    create<CmdSetOffset>,
    create<CmdSetPMC>,
    create<CmdSetFlowSTP>,
    create<CmdSetFlowCalibration>,
    create<CmdGetFlowCalibration>,
    create<CmdSetValveCalibration>,
    create<CmdGetValveCalibration>,
    create<CmdGetStatusQuilotrigger>,
    create<CmdSetLedQuilotrigger>,
    create<CmdGetConfigList>,
    create<CmdGetConfig>,
    create<CmdSetConfig>,
    create<CmdGetAllConfig>,
    create<CmdSetAllConfig>,
    create<CmdSetFactoryDefaults>,
    create<CmdRun>,
    create<CmdFirmwareUpdate>,
    create<CmdGetVersions>,
    create<CmdGetUptime>,
    create<CmdGetPowerinfo>,
    create<CmdSetAlarmEpc>,
    create<CmdSetAlarmMsp>,
    create<CmdSetValveEnable>,
    create<CmdTestBleedTime>,
    create<CmdTestKey>,
    create<CmdTestScreen>,
    create<CmdSetServiceMode>,
    create<CmdGetStatusSDCard>,
    create<CmdClearStatusLog>,
    create<CmdTestI2cClient>,
    create<CmdTestBluetooth>,
};

// This is for replies of the interpreter itself, whose echo and code it picks rather than a
// command.
ServiceCommand::Reply interpreterReply(int code, const QString& echo, const QString& text)
{
    return ServiceCommand::Reply{code, echo, text};
}

void refuseOverlongLine(QIODevice& io)
{
    // The echo is empty because the refused line is not kept.
    ServiceCommand::write(&io, interpreterReply(ServiceCommand::Failed, QString(),
                                                QStringLiteral("#line too long, at most %1 characters")
                                                    .arg(ServiceInterpreter::maxLineLength)));
}

// The characters of a line without its line end (LF, CR LF or more of them).
qsizetype contentLength(const QByteArray& line)
{
    // For example, "help\r\n" gives 4 and a bare "\r\n" gives 0.
    qsizetype n = line.size();
    while (n > 0 && (line.at(n - 1) == '\n' || line.at(n - 1) == '\r'))
        --n;
    return n;
}

// The command word of the first line in `bytes`.
QString commandWordOf(QByteArrayView bytes)
{
    // Only the first line counts, and it ends at a NUL as newServiceData cuts it.
    const qsizetype end = bytes.indexOf('\n');
    if (end >= 0)
        bytes.truncate(end);
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    // The same tokenizing as for a real line means that "  abort \r\n" also counts as the abort
    // word.
    return ServiceCommandLine(QString::fromLatin1(bytes)).commandWord();
}

bool isAbortLine(QByteArrayView bytes)
{
    return commandWordOf(bytes) == abortWord;
}

QString peerOf(const QIODevice& io)
{
    const auto* const socket = qobject_cast<const ServiceSocket*>(&io);
    // A device that is not a service socket has no address to show.
    return socket ? QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort())
                  : QStringLiteral("a local connection");
}

} // namespace

QString ServiceInterpreter::configuredPassword()
{
    const QString password = qEnvironmentVariable("CORVEX_SERVICE_PASSWORD");
    return password.isEmpty() ? QString::fromLatin1(defaultPassword) : password;
}

ServiceInterpreter::ServiceInterpreter(const QString& password)
    : wrongPasswordLog(Diagnostics::Warning, "wrong service passwords", this)
    , shutOutLog(Diagnostics::Warning, "service connections closed for wrong passwords", this)
    , unattendedLog(Diagnostics::Info, "service commands ended for their client's end of input", this)
    , unreadOutputLog(Diagnostics::Warning, "service streams ended for output not read", this)
{
    // unlock comes first, so that table.front() is the unlock command and findCommand meets it
    // first.
    table.push_back(std::make_unique<CmdUnlock>(password));
    for (const CommandFactory factory : commandTable)
        table.push_back(factory());
    unlockCommand = table.front().get();
    // The stall timeout restarts each time output progresses, so it measures a time without
    // progress, not the length of a stream.
    outputStall.setSingleShot(true);
    outputStall.setInterval(defaultOutputStallTimeout);
    CRVX_CALL(Diagnostics::Error, connect(&outputStall, &QTimer::timeout, this, &ServiceInterpreter::outputStalled));
    unattended.setSingleShot(true);
    // This timer is also single-shot; unattendedTimedOut restarts it while the command keeps
    // sending.
    unattended.setInterval(defaultUnattendedTimeout);
    CRVX_CALL(Diagnostics::Error,
              connect(&unattended, &QTimer::timeout, this, &ServiceInterpreter::unattendedTimedOut));
}

ServiceInterpreter::~ServiceInterpreter()
{
    // A running stream must not stay requested for nobody.
    if (active)
        active->release();
    active = nullptr;
}

void ServiceInterpreter::commandDone(const ServiceCommand::Reply& reply)
{
    // A late reply after the slot was already freed is only logged.
    if (!active) {
        Diagnostics::callReturned(Diagnostics::Warning, Q_FUNC_INFO, __LINE__, "!activeCommand", 1);
        return;
    }
    QIODevice* const device = active->replyDevice();
    // The device is taken before forgetActive clears the command, and the reply is written before
    // the slot is freed.
    ServiceCommand::write(device, reply);
    forgetActive();
    // The call is queued, so the connection's waiting lines are read after this call stack has
    // unwound, not re-entered from inside a command.
    resumeLater(device); // its lines that waited for the command
}

ServiceCommand* ServiceInterpreter::findCommand(const char* word) const
{
    // Names are matched exactly and in table order.
    for (const auto& command : table) {
        if (std::strcmp(command->name(), word) == 0)
            return command.get();
    }
    return nullptr;
}

bool ServiceInterpreter::isLocked(const QIODevice& io) const
{
    // A connection that was never seen, or whose entry was erased, counts as locked.
    const auto found = connections.find(&io);
    return found == connections.end() || !found->second.unlocked;
}

ServiceInterpreter::Connection& ServiceInterpreter::connection(QIODevice& io)
{
    const auto found = connections.find(&io);
    if (found != connections.end())
        return found->second;
    // An entry is erased on close, so connection() may run again for the same device;
    // UniqueConnection keeps the signals from doubling.
    connect(&io, &QIODevice::aboutToClose, this, &ServiceInterpreter::connectionClosed, Qt::UniqueConnection);
    connect(&io, &QObject::destroyed, this, &ServiceInterpreter::connectionGone, Qt::UniqueConnection);
    connect(&io, &QIODevice::bytesWritten, this, &ServiceInterpreter::outputWritten, Qt::UniqueConnection);
    Connection& state = connections[&io];
    // Its first password, too, comes a delay after it connected, once guessing has begun.
    state.passwordPace.setSingleShot(true);
    // The timer's slot looks the device up again because it may be gone, or its entry erased, by
    // the time the timer fires.
    const auto paceOver = [this, device = QPointer<QIODevice>(&io)] {
        const auto found = device ? connections.find(device.data()) : connections.end();
        if (found != connections.end() && found->second.unlockWaits)
            resumeLater(device);
    };
    CRVX_CALL(Diagnostics::Error, connect(&state.passwordPace, &QTimer::timeout, this, paceOver));
    // The pace timer runs only for the rest of passwordDelay counted from the connect. A
    // connection older than that starts with no wait, and mayTryPassword looks at the timer only
    // once guessing has begun.
    const std::chrono::milliseconds connected = TcpConnections::connectedFor(io);
    if (connected < passwordDelay)
        state.passwordPace.start(passwordDelay - connected);
    return state;
}

void ServiceInterpreter::newServiceData(QIODevice& io)
{
    Connection& state = connection(io);
    for (;;) {
        // If the command consumed the input and then ended, the loop goes on with what remains for
        // ordinary lines.
        if (active && active->processInput()) {
            // The command took the input; once it has ended, what it left is handled as usual.
            if (active)
                return;
            continue;
        }
        if (!mayRead(io, state)) {
            // When a command was just ended, the lines that waited behind it may now be read.
            if (endUnattended(io))
                continue; // its lines that waited for the command
            closeWhenAnswered(io, state);
            return;
        }
        QByteArray bytes;
        if (!readLine(io, state, bytes))
            continue;
        // A NUL ends the line's content, so anything after it on that line is ignored.
        const int nul = bytes.indexOf('\0');
        line = ServiceCommandLine(QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul)));
        handleLine(io, state);
    }
}

bool ServiceInterpreter::mayRead(QIODevice& io, Connection& state)
{
    if (!io.isOpen() || state.shutOut)
        return false;
    // outputFull is remembered so that outputWritten resumes reading once the queue has drained.
    if (io.bytesToWrite() > ServiceCommand::maxPendingOutput) {
        state.outputFull = true;
        return false;
    }
    if (!io.canReadLine()) {
        // An unfinished line longer than a line may be is refused now and dropped up to its end.
        if (state.discarding || contentLength(io.peek(maxLineLength + 2)) > maxLineLength) {
            // While discarding, every byte is dropped until a complete line arrives, and readLine
            // then drops that line end too, without a second refusal.
            io.read(io.bytesAvailable());
            if (!state.discarding) {
                state.discarding = true;
                refuseOverlongLine(io);
            }
        }
        return false;
    }
    // An unlock line waits for its connection's password turn even when a command is running.
    if (isUnlockLine(io) && !mayTryPassword(io, state))
        return false;
    // The lines of a running command's connection wait for it, unless they bring an "abort".
    return !active || active->replyDevice() != &io || abortWaits(io, state);
}

void ServiceInterpreter::closeWhenAnswered(QIODevice& io, const Connection& state)
{
    if (state.shutOut) {
        CRVX_LOG_REPEATED(shutOutLog, "closed service connection from %s: %d wrong passwords", qPrintable(peerOf(io)),
                          state.wrongPasswords);
        io.close(); // its lines are dropped, its last answer still goes out
        return;
    }
    // The connection stays open while it may still send, while a full line waits, while a password
    // waits for its turn, or while its own command runs.
    if (!TcpConnections::inputEnded(io) || io.canReadLine() || state.unlockWaits
        || (active && active->replyDevice() == &io))
        return;
    io.close(); // its answers still go out first
}

bool ServiceInterpreter::endUnattended(QIODevice& io)
{
    // Called once nothing more of `io` can be read: no "abort" waits among its lines.
    if (!active || active->replyDevice() != &io || !TcpConnections::inputEnded(io))
        return false;
    // The command itself says whether losing its client's input ends it.
    switch (active->whenUnattended()) {
    case ServiceCommand::Unattended::RunsOn:
        return false;
    case ServiceCommand::Unattended::Waits:
        // A client that reads on gets what comes soon; one that has closed its socket gets nothing.
        if (TcpConnections::clientClosed(io))
            return endUnattendedCommand();
        // The queued output is noted at the start, so that the timeout can tell whether the
        // command sent anything meanwhile.
        if (!unattended.isActive()) {
            outputAtUnattended = queuedOutput(io);
            unattended.start();
        }
        return false;
    case ServiceCommand::Unattended::Ends:
        return endUnattendedCommand();
    }
    return false;
}

bool ServiceInterpreter::endUnattendedCommand()
{
    // The reply and the peer are taken from the active command before commandDone forgets it.
    const ServiceCommand::Reply reply = interpreterReply(
        ServiceCommand::Done, active->commandLine().echo(),
        QStringLiteral("#aborted command '%1', its input has ended").arg(active->name()));
    const QString peer = active->replyDevice() ? peerOf(*active->replyDevice()) : QStringLiteral("a closed connection");
    const bool aborted = active->abort();
    CRVX_ASSERT(Diagnostics::Warning, aborted);
    // A command that refuses the abort stays active, and the false makes the caller go on to
    // closeWhenAnswered.
    if (!aborted)
        return false;
    CRVX_LOG_REPEATED(unattendedLog, "'%s' of %s ended: its client has ended its input", active->name(),
                      qPrintable(peer));
    commandDone(reply);
    return true;
}

void ServiceInterpreter::unattendedTimedOut()
{
    QIODevice* const device = active ? active->replyDevice() : nullptr;
    if (!device)
        return;
    // A command that sends goes on, as a stream that its reader ends by going away or not reading.
    const qint64 now = queuedOutput(*device);
    // For example, queued output that grew from 500 to 800 bytes restarts the wait at 800; if it
    // is still 500, the command is ended.
    if (now != outputAtUnattended) {
        outputAtUnattended = now;
        unattended.start();
        return;
    }
    endUnattendedCommand();
}

bool ServiceInterpreter::abortWaits(QIODevice& io, Connection& state)
{
    QByteArray waiting = io.peek(io.bytesAvailable());
    // Only complete lines are looked at. With no '\n' the index is -1, and the buffer is truncated
    // to empty.
    waiting.truncate(waiting.lastIndexOf('\n') + 1);
    // Lines only ever come after those looked through before, and are read from the front: what was
    // looked through is skipped as long as the waiting lines still begin with it.
    const QByteArrayView known = QByteArrayView(state.scannedLines).sliced(state.scannedTaken);
    qsizetype start = 0;
    // For example, after "a\nb\n" was scanned, a buffer that is now "a\nb\nabort\n" is scanned
    // only from byte 4.
    if (waiting.startsWith(known)) {
        if (state.abortScanned)
            return true;
        start = known.size();
    }
    // The waiting lines no longer begin with the cache, so it is dropped and the scan starts from
    // the front.
    state.scannedTaken = 0;
    state.abortScanned = false;
    for (; start < waiting.size();) {
        // end is never 0 here because the buffer ends in '\n', so each step moves forward.
        const qsizetype end = waiting.indexOf('\n', start) + 1;
        if (isAbortLine(QByteArrayView(waiting).sliced(start, end - start))) {
            // The cache stops at the abort, so the next call returns true at once until that line
            // is read.
            state.scannedLines = waiting.left(end);
            state.abortScanned = true;
            return true;
        }
        start = end;
    }
    state.scannedLines = waiting;
    return false;
}

void ServiceInterpreter::lineTaken(Connection& state, const QByteArray& line)
{
    const QByteArrayView known = QByteArrayView(state.scannedLines).sliced(state.scannedTaken);
    // A line that is not the next part of the cache makes the cache worthless, so it is cleared.
    if (!known.startsWith(line)) {
        state.scannedLines.clear();
        state.scannedTaken = 0;
        state.abortScanned = false;
        return;
    }
    // For example, with the cache "x\nabort\n", reading "x\n" makes scannedTaken 2, and reading
    // "abort\n" makes it 8, the full size.
    state.scannedTaken += line.size();
    // The "abort" that ended them has been read.
    if (state.scannedTaken == state.scannedLines.size())
        state.abortScanned = false;
}

bool ServiceInterpreter::isUnlockLine(QIODevice& io) const
{
    // The same peek window as the overlong check reads the first line's command word without
    // taking it.
    return findCommand(commandWordOf(io.peek(maxLineLength + 2)).toLatin1().constData()) == unlockCommand;
}

bool ServiceInterpreter::mayTryPassword(QIODevice& io, Connection& state)
{
    // Once guessing has begun, each connection's passwords come one per delay: guessers gain nothing by
    // connecting again, and nobody waits for the turns of others.
    if (wrongPasswords < freeWrongPasswords || !state.passwordPace.isActive()) {
        state.unlockWaits = false;
        return true;
    }
    // The wait is reported once per wait, and only for a connection that is still locked.
    if (!state.unlockWaits) {
        state.unlockWaits = true;
        if (!state.unlocked)
            emit passwordWaits(io);
    }
    return false;
}

void ServiceInterpreter::passwordTaken(QIODevice& io, Connection& state)
{
    // Every unlock line, right or wrong, restarts this connection's pace.
    state.passwordPace.start(passwordDelay);
    if (!state.unlocked)
        emit passwordTried(io);
}

bool ServiceInterpreter::readLine(QIODevice& io, Connection& state, QByteArray& bytes)
{
    bytes = io.readLine();
    // Every line read is matched against the abort cache first, so that the cache stays in step
    // with the bytes taken.
    lineTaken(state, bytes);
    if (state.discarding) {
        // This is the end of a line already refused as overlong; it is dropped silently.
        state.discarding = false;
        return false;
    }
    if (contentLength(bytes) > maxLineLength) {
        refuseOverlongLine(io);
        return false;
    }
    return true;
}

void ServiceInterpreter::handleLine(QIODevice& io, Connection& state)
{
    // An abort is handled before any other check, since it is the one line allowed while a command
    // runs.
    if (line.commandWord() == abortWord) {
        if (!active) {
            ServiceCommand::write(&io, interpreterReply(ServiceCommand::Done, abortWord,
                                                        QStringLiteral("#nothing to abort")));
        } else if (!state.unlocked) {
            // Another connection's command is no business of a locked one.
            ServiceCommand::write(&io, interpreterReply(ServiceCommand::Refused, line.echo(),
                                                        QStringLiteral("#interpreter is locked")));
        } else if (active->abort()) {
            // commandDone writes this reply to the command's own connection, which may differ from
            // the one that sent the abort.
            commandDone(interpreterReply(ServiceCommand::Done, line.echo(),
                                         QStringLiteral("#aborted command '%1'").arg(active->name())));
        } else {
            ServiceCommand::write(&io, interpreterReply(ServiceCommand::Done, abortWord,
                                                        QStringLiteral("#cannot abort command '%1'")
                                                            .arg(active->name())));
        }
        return;
    }
    // An unlock line is told apart only after the abort check, so that "abort" never reaches a
    // command.
    ServiceCommand* const command = findCommand(line.commandWord().toLatin1().constData());
    // A connection's own business, whatever runs meanwhile.
    if (command && command == unlockCommand) {
        unlock(io, state);
        return;
    }
    // Lines of the running command's own connection reach this point only when an abort waits
    // behind them, and those before the abort are refused here like any other connection's lines.
    if (active) {
        ServiceCommand::write(&io, interpreterReply(ServiceCommand::Refused, line.echo(),
                                                    QStringLiteral("#command '%1' still running, type '%2' to abort it.")
                                                        .arg(active->name(), abortWord)));
        return;
    }
    // An empty line is answered even on a locked connection, because this check comes before the
    // lock.
    if (line.isEmpty()) {
        ServiceCommand::write(&io, interpreterReply(ServiceCommand::Done, QString(), QStringLiteral("#empty line")));
        return;
    }
    if (!state.unlocked) {
        ServiceCommand::write(&io, interpreterReply(ServiceCommand::Refused, line.echo(),
                                                    QStringLiteral("#interpreter is locked")));
        return;
    }
    if (!command) {
        ServiceCommand::write(&io, interpreterReply(ServiceCommand::Refused, line.echo(),
                                                    QStringLiteral("#unknown command, type 'help' for help.")));
        return;
    }
    // active is set before start, because send only reports pending output for the command that is
    // active.
    active = command;
    startCommand(io);
}

void ServiceInterpreter::unlock(QIODevice& io, Connection& state)
{
    // The unlock command runs through start but never becomes active, so it can answer while
    // another command runs.
    const ServiceCommand::Reply reply = unlockCommand->start(this, &io, line);
    // An unlock line without one password is paced as a password: it counts as a wrong one, or it
    // would hold a place as a password waiting without ever being shut out.
    if (reply.code == ServiceCommand::Failed || reply.code == ServiceCommand::WrongArguments)
        wrongPassword(io, state);
    ServiceCommand::write(&io, reply);
    if (reply.code == ServiceCommand::Done) {
        // A correct password ends the guessing, so pacing stops for every connection.
        wrongPasswords = 0;
        anyUnlocked = true;
        if (!state.unlocked) {
            state.unlocked = true; // for good: no line locks this connection again
            emit unlocked(io);
        }
    }
    // Pacing applies after each unlock line, including a correct one.
    passwordTaken(io, state);
}

void ServiceInterpreter::startCommand(QIODevice& io)
{
    const ServiceCommand::Reply reply = active->start(this, &io, line);
    // An Accepted reply is written, and the command stays active; any other reply is final, so
    // commandDone writes it and frees the slot.
    if (reply.code == ServiceCommand::Accepted)
        ServiceCommand::write(active->replyDevice(), reply);
    else
        commandDone(reply);
}

void ServiceInterpreter::wrongPassword(QIODevice& io, Connection& state)
{
    // The global count drives the pacing, and the per-connection count below drives the shut-out.
    ++wrongPasswords;
    // What was tried stays out of the log.
    CRVX_LOG_REPEATED(wrongPasswordLog, "wrong service password from %s (%d in a row on the service line)",
                      qPrintable(peerOf(io)), wrongPasswords);
    // A guesser gets a few tries per connection, however many it sends at once.
    if (!state.unlocked && ++state.wrongPasswords >= wrongPasswordsPerConnection)
        state.shutOut = true;
}

void ServiceInterpreter::resumeLater(QIODevice* io)
{
    if (!io)
        return;
    // The call is queued and then checks again, because the connection may close or be destroyed
    // before it runs.
    QMetaObject::invokeMethod(this, [this, device = QPointer<QIODevice>(io)] {
        if (device && connections.count(device.data()))
            newServiceData(*device);
    }, Qt::QueuedConnection);
}

qint64 ServiceInterpreter::acknowledged(const QIODevice& io) const
{
    const auto found = connections.find(&io);
    // For example, 1000 bytes written with 300 still unacknowledged gives 700 acknowledged.
    const qint64 written = found == connections.end() ? 0 : found->second.written;
    return written - TcpConnections::unacknowledgedBytes(io);
}

qint64 ServiceInterpreter::queuedOutput(const QIODevice& io) const
{
    const auto found = connections.find(&io);
    // This counts both what went into the socket and what is still buffered, so it grows with each
    // send and never falls.
    return (found == connections.end() ? 0 : found->second.written) + io.bytesToWrite();
}

void ServiceInterpreter::reportTo(TcpConnections& connections)
{
    CRVX_CALL(Diagnostics::Error, connect(this, &ServiceInterpreter::unlocked, &connections, &TcpConnections::unlocked));
    CRVX_CALL(Diagnostics::Error,
              connect(this, &ServiceInterpreter::passwordWaits, &connections, &TcpConnections::passwordWaits));
    CRVX_CALL(Diagnostics::Error,
              connect(this, &ServiceInterpreter::passwordTried, &connections, &TcpConnections::passwordTried));
}

void ServiceInterpreter::outputPending(const ServiceCommand* command)
{
    // Only the active command's output is watched, and a running watch is not restarted.
    if (command != active || outputStall.isActive() || !active->replyDevice())
        return;
    acknowledgedAtStall = acknowledged(*active->replyDevice());
    outputStall.start();
}

void ServiceInterpreter::outputStalled()
{
    QIODevice* const device = active ? active->replyDevice() : nullptr;
    if (!device)
        return;
    // Whatever the client's receive buffer takes, it acknowledges; a reader that has stopped lets the
    // output stand unacknowledged in the queues.
    const qint64 now = acknowledged(*device);
    // With nothing outstanding the watch simply lapses, and the next pending output starts it
    // again.
    const bool outstanding = device->bytesToWrite() > 0 || TcpConnections::unacknowledgedBytes(*device) > 0;
    if (!outstanding)
        return;
    // Any acknowledgement since the last check renews the wait from the new mark.
    if (now != acknowledgedAtStall) {
        acknowledgedAtStall = now;
        outputStall.start();
        return;
    }
    endOverflowingCommand(active);
}

void ServiceInterpreter::outputWritten(qint64 bytes)
{
    auto* const io = qobject_cast<QIODevice*>(sender());
    if (!io)
        return;
    const auto found = connections.find(io);
    if (found == connections.end())
        return;
    found->second.written += bytes;
    // Reading resumes only once the queue has fallen to half of maxPendingOutput, so a connection
    // does not flip between full and reading at every write.
    if (!found->second.outputFull || io->bytesToWrite() > ServiceCommand::maxPendingOutput / 2)
        return;
    found->second.outputFull = false;
    resumeLater(io);
}

void ServiceInterpreter::outputOverflow(const ServiceCommand* command)
{
    // Called from inside the command's own output path: it is ended once that has returned.
    QMetaObject::invokeMethod(this, [this, command] { endOverflowingCommand(command); }, Qt::QueuedConnection);
}

void ServiceInterpreter::endOverflowingCommand(const ServiceCommand* command)
{
    // The command may have finished, or another may have started, before this queued call runs.
    if (!active || active != command)
        return;
    QIODevice* const device = active->replyDevice();
    const ServiceCommand::Reply reply{ServiceCommand::DeviceFailed, active->commandLine().echo(),
                                      QStringLiteral("#output not read, stream ended")};
    CRVX_LOG_REPEATED(unreadOutputLog, "service output to %s not read, '%s' ended",
                      qPrintable(device ? peerOf(*device) : QStringLiteral("a closed connection")), active->name());
    // release lets the command drop its hold first, and commandDone then writes the final reply
    // and frees the slot.
    active->release();
    commandDone(reply);
}

void ServiceInterpreter::connectionClosed()
{
    auto* const io = qobject_cast<QIODevice*>(sender());
    // Erasing the entry drops the connection's pacing timer, lock state and scan cache with it.
    if (io)
        connections.erase(io);
    if (!active)
        return;
    const QIODevice* const device = active->replyDevice();
    // The guarded pointer is already null while its device is being destroyed.
    if (device && device != sender())
        return;
    active->release();
    forgetActive();
}

void ServiceInterpreter::connectionGone(QObject* object)
{
    connections.erase(object);
    // A running command whose device pointer is still set belongs to another connection, so it
    // runs on.
    if (!active || active->replyDevice())
        return;
    // The guarded pointer is already null while its device is being destroyed.
    active->release();
    forgetActive();
}

void ServiceInterpreter::forgetActive()
{
    active = nullptr;
    // Both watches belong to the command that was active, so neither may fire for the next one.
    outputStall.stop();
    unattended.stop();
}
