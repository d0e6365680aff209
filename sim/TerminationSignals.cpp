#include "sim/TerminationSignals.h"

#include "core/diagnostics/Diagnostics.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct NamedSignal
{
    int number;
    const char* name;
};

// The signals whose default is to end the program: those that ask for it, switched off with saving in
// the GUI thread, and those of a crash, which can only be logged on their way.
constexpr NamedSignal endings[] = {
    {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"},   {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"},
    {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"},
};
constexpr NamedSignal crashes[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}, {SIGABRT, "SIGABRT"},
};

// The handler's end of the pipe; -1 while no object watches.
volatile std::sig_atomic_t writeEnd = -1;
// The handling of each crash signal before ours (a sanitizer's, or the default), which a crash goes on to.
struct sigaction crashHandling[std::size(crashes)];

extern "C" void onSignal(int signalNumber)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    if (writeEnd >= 0) {
        const ssize_t written = ::write(writeEnd, &number, 1);
        static_cast<void>(written); // a full pipe drops a repeat of a signal already on its way
    }
    errno = saved;
}

void writeError(const char* text)
{
    const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
    static_cast<void>(written); // nothing more to be done about a log that cannot be written
}

// Only calls that are safe in a signal handler: one line on the log, then the handling from before,
// which the signal, raised again, reaches once this handler returns.
extern "C" void onCrash(int signalNumber)
{
    for (std::size_t i = 0; i < std::size(crashes); ++i) {
        if (crashes[i].number != signalNumber)
            continue;
        writeError("ended by ");
        writeError(crashes[i].name);
        writeError(", a crash\n");
        ::sigaction(signalNumber, &crashHandling[i], nullptr);
    }
    ::raise(signalNumber);
}

void setHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const NamedSignal& ending : endings)
        ::sigaction(ending.number, &action, nullptr);
}

void watchCrashes()
{
    struct sigaction action = {};
    action.sa_handler = onCrash;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(crashes); ++i)
        ::sigaction(crashes[i].number, &action, &crashHandling[i]);
}

void unwatchCrashes()
{
    for (std::size_t i = 0; i < std::size(crashes); ++i)
        ::sigaction(crashes[i].number, &crashHandling[i], nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    CRVX_ASSERT(Diagnostics::Warning, writeEnd < 0);
    if (writeEnd >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipe) != 0) {
        CRVX_LOG(Diagnostics::Warning, "the signals that end the program are not watched");
        return;
    }
    notifier = new QSocketNotifier(pipe[0], QSocketNotifier::Read, this);
    CRVX_CALL(Diagnostics::Error, connect(notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe));
    writeEnd = pipe[1];
    setHandler(onSignal);
    watchCrashes();
}

TerminationSignals::~TerminationSignals()
{
    if (!notifier)
        return;
    unwatchCrashes();
    setHandler(SIG_DFL);
    writeEnd = -1;
    ::close(pipe[1]);
    ::close(pipe[0]);
}

QByteArray TerminationSignals::name(int signalNumber)
{
    for (const NamedSignal& ending : endings) {
        if (ending.number == signalNumber)
            return ending.name;
    }
    return "signal " + QByteArray::number(signalNumber);
}

void TerminationSignals::readPipe()
{
    unsigned char number = 0;
    while (::read(pipe[0], &number, 1) == 1)
        emit received(number);
}
