#pragma once

#include <QObject>

class QSocketNotifier;

// The signals whose default is to end the program (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
// SIGALRM), turned into a Qt signal in the GUI thread, so the program can log why it ends and switch
// the device off with saving. The handler itself only writes the signal's number into a pipe, which a
// socket notifier reads. A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) is logged on its way to the
// handling it had before ("ended by SIGSEGV, a crash"). One object at a time; its end restores the
// handling from before.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // "SIGTERM" and the like for those it watches, else "signal <n>".
    static QByteArray name(int signalNumber);
    // The exit status of a program ended by the signal, as the shells report it: 128 + its number.
    static int exitStatus(int signalNumber) { return 128 + signalNumber; }

signals:
    void received(int signalNumber);

private slots:
    void readPipe();

private:
    int pipe[2] = {-1, -1}; // read end, write end (the handler's)
    QSocketNotifier* notifier = nullptr;
};
