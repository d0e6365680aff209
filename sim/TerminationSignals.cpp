#include "sim/TerminationSignals.h"

#include "core/diagnostics/Diagnostics.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};

// The handler's end of the pipe; -1 while no object watches.
volatile std::sig_atomic_t writeEnd = -1;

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

void setHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : handled)
        ::sigaction(signalNumber, &action, nullptr);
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
}

TerminationSignals::~TerminationSignals()
{
    if (!notifier)
        return;
    setHandler(SIG_DFL);
    writeEnd = -1;
    ::close(pipe[1]);
    ::close(pipe[0]);
}

QByteArray TerminationSignals::name(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + QByteArray::number(signalNumber);
    }
}

void TerminationSignals::readPipe()
{
    unsigned char number = 0;
    while (::read(pipe[0], &number, 1) == 1)
        emit received(number);
}
