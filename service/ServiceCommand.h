#pragma once

#include "service/ServiceCommandLine.h"

#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class ServiceInterpreter;

// One word of the service line. The interpreter starts a command by handing it the line and the
// connection to answer on; the command answers with one final reply, either from `run` or later through
// `commandDone`, and may send replies of code 1 and 2 before that.
class ServiceCommand : public QObject
{
    Q_OBJECT

public:
    enum Code {
        Done = 0,
        Accepted = 1, // running, more replies follow
        Output = 2, // one output line, no echo
        Failed = 3, // error in the command or its arguments
        WrongArguments = 4,
        Refused = 5, // the interpreter's own refusals
        DeviceFailed = 6,
    };

    // One reply line: "<prefix><echo>:<text>\r\n" (the echo is left out for output lines).
    struct Reply
    {
        int code = Done;
        QString echo;
        QString text;

        QByteArray toLine() const;
    };

    // What becomes of the command, while it runs, once its client has ended its input and so can no
    // longer abort it.
    enum class Unattended {
        RunsOn, // it ends by itself: a time-out, a procedure's end, the end of the input
        Waits, // it waits for data that may never come: ended once it has sent nothing for a while
        Ends, // it ends only by abort and sends nothing unasked: ended at once
    };

    // What a connection may hold of replies its client has not read yet. Past it a stream ends and the
    // interpreter reads no further lines of that connection until the replies drain.
    static constexpr qint64 maxPendingOutput = 256 * 1024;

    ServiceCommand(const char* name, int minArgs, int maxArgs, const char* shortHelp);

    const char* name() const { return commandName; }
    QString shortHelp() const { return QString::fromLatin1(shortHelpText); }
    // Falls back to the short help.
    virtual QString detailedHelp() const;
    QString returnDescription() const { return returnText; }
    int minArgs() const { return minArguments; }
    int maxArgs() const { return maxArguments; }

    // Offered the input while this command is active; reads from its own connection. True: consumed.
    virtual bool processInput() { return false; }
    // True when the command was aborted.
    virtual bool abort() { return false; }
    // The connection that started the command is gone: let go of whatever the command holds, with no
    // reply (there is nobody to send it to).
    virtual void release() {}
    virtual Unattended whenUnattended() const { return Unattended::RunsOn; }

    // Called by the interpreter to start the command on `device` with `line`.
    Reply start(ServiceInterpreter* owner, QIODevice* device, const ServiceCommandLine& line);
    // The connection of the last start; null once it is gone.
    QIODevice* replyDevice() const { return device; }
    const ServiceCommandLine& commandLine() const { return line; }

    // Writes one reply line to `device` unless it is gone or closed; nothing is flushed or waited for.
    static void write(QIODevice* device, const Reply& reply);

protected:
    // The final reply of a command that finishes later.
    virtual void commandDone(const Reply& reply);
    virtual Reply run() = 0;

    // A reply with this command's echo; the text is built printf-style.
    Reply reply(int code, const char* format, ...) const Q_ATTRIBUTE_FORMAT_PRINTF(3, 4);
    Reply done() const { return Reply{Done, line.echo(), QString()}; }
    // Writes the settings file after a change of settings; the reply to give when it could not be
    // written, none when it was.
    std::optional<Reply> settingsNotSaved() const;
    // Sends a reply of code 1 or 2 to this command's connection. A client that does not read gets no
    // more than maxPendingOutput: the rest is dropped and the interpreter ends the command.
    void send(const Reply& reply) const;

    void setDetailedHelp(const QString& text) { detailedHelpText = text; }
    void setReturnDescription(const QString& text) { returnText = text; }
    ServiceInterpreter* interpreter() const { return owner; }

private:
    virtual Reply _run() { return run(); }

    const char* const commandName;
    const char* const shortHelpText;
    const int minArguments;
    const int maxArguments;
    ServiceCommandLine line;
    QString detailedHelpText;
    QString returnText;
    ServiceInterpreter* owner = nullptr;
    QPointer<QIODevice> device; // the socket is deleted when the client goes
};
