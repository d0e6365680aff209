/*
 * Runs an accepted TCP connection as an unbuffered QIODevice over its own descriptor, driven by
 * three socket notifiers. readable() fills the input buffer and readData hands it to the reader;
 * each read queues resumeReading, which re-enables the read notifier once room exists. writeData
 * queues output, and flush()/send() push it out whenever the write notifier fires. close() sets
 * closing so that the last flush finishes; abort() drops output and finishes at once. finish()
 * emits disconnected() only on its first call, because it returns early once the descriptor is -1.
 */
#include "core/io/ServiceSocket.h"

#include "core/io/LoopbackPeer.h"

#include <algorithm>
#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#if defined(Q_OS_LINUX)
#include <termios.h>
#endif

namespace {

// What one read takes from the kernel at most.
constexpr qint64 readChunk = 64 * 1024;

// Nothing to read or no room to write now: the notifiers tell when to try again.
bool wouldBlock()
{
    // EINTR counts like an empty or full buffer: the notifier simply fires again.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

} // namespace

ServiceSocket::ServiceSocket(qintptr descriptor, QObject* parent)
    : QIODevice(parent)
    , descriptor(descriptor)
    , readNotifier(descriptor, QSocketNotifier::Read, this)
    , writeNotifier(descriptor, QSocketNotifier::Write, this)
    , errorNotifier(descriptor, QSocketNotifier::Exception, this)
{
    connected.start();
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // If the peer cannot be read, peerAddress() stays null and peerPort() stays 0.
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        peer.setAddress(reinterpret_cast<const sockaddr*>(&address));
        if (address.ss_family == AF_INET)
            port = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
        else if (address.ss_family == AF_INET6)
            port = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    }
    // Writing is watched only while output waits, and errors only after the input ends; reading is
    // watched from the start.
    writeNotifier.setEnabled(false);
    errorNotifier.setEnabled(false);
    connect(&readNotifier, &QSocketNotifier::activated, this, &ServiceSocket::readable);
    connect(&writeNotifier, &QSocketNotifier::activated, this, &ServiceSocket::flush);
    connect(&errorNotifier, &QSocketNotifier::activated, this, &ServiceSocket::failed);
    open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

ServiceSocket::~ServiceSocket()
{
    closeDescriptor();
}

qint64 ServiceSocket::bytesAvailable() const
{
    return input.size() + QIODevice::bytesAvailable();
}

bool ServiceSocket::canReadLine() const
{
    return input.contains('\n') || QIODevice::canReadLine();
}

void ServiceSocket::close()
{
    // An already closed device returns here, so a second close() neither flushes nor finishes
    // again.
    if (!isOpen())
        return;
    readNotifier.setEnabled(false);
    QIODevice::close(); // its reader lets go now
    input.clear();
    closing = true;
    flush(); // ends the connection once nothing is queued
}

void ServiceSocket::abort()
{
    // Output is dropped and closing is set before finish(), so a resumeReading already queued sees
    // closing and leaves reading off.
    output.clear();
    closing = true;
    if (isOpen())
        QIODevice::close();
    finish();
}

bool ServiceSocket::flush()
{
    const bool sent = send();
    // The write notifier stays on while output is left, so the next writable event calls flush()
    // again; a closing socket finishes only once the output is empty.
    if (descriptor >= 0 && output.isEmpty()) {
        writeNotifier.setEnabled(false);
        if (closing)
            finish();
    }
    return sent;
}

bool ServiceSocket::setSendBufferSize(int size)
{
    return descriptor >= 0 && ::setsockopt(int(descriptor), SOL_SOCKET, SO_SNDBUF, &size, sizeof size) == 0;
}

qint64 ServiceSocket::unacknowledgedBytes() const
{
#if defined(Q_OS_LINUX)
    int queued = 0;
    if (descriptor >= 0 && ::ioctl(int(descriptor), TIOCOUTQ, &queued) == 0)
        return queued;
#endif
    return 0;
}

qint64 ServiceSocket::readData(char* data, qint64 maxSize)
{
    // Copies the front of the input and removes it: maxSize 10 with 4 bytes buffered returns 4.
    const qint64 n = std::min<qint64>(maxSize, input.size());
    std::copy_n(input.constData(), n, data);
    input.remove(0, n);
    // Looked at once the reader is done: a peek calls this with room reserved in the device's own
    // buffer that it has not filled yet.
    if (!resumeScheduled) {
        // The flag keeps many small reads from queueing more than one resumeReading call.
        resumeScheduled = true;
        QMetaObject::invokeMethod(this, &ServiceSocket::resumeReading, Qt::QueuedConnection);
    }
    return n;
}

qint64 ServiceSocket::readLineData(char* data, qint64 maxSize)
{
    const qsizetype end = input.indexOf('\n');
    // Reads through the newline when one is buffered: input "ab\ncd" with maxSize 100 gives 3
    // bytes; without a newline it takes up to maxSize.
    return readData(data, end < 0 ? maxSize : std::min<qint64>(maxSize, end + 1));
}

qint64 ServiceSocket::writeData(const char* data, qint64 size)
{
    // Once the connection has ended, writes fail with -1 instead of queueing.
    if (descriptor < 0)
        return -1;
    output.append(data, size);
    writeNotifier.setEnabled(true);
    return size;
}

void ServiceSocket::readable()
{
    // With a limit, reads only what keeps held input under it: readBufferSize 1000 with 900
    // available reads at most 100; without a limit, up to 64 KiB.
    const qint64 room = readBufferSize > 0 ? std::min(readChunk, readBufferSize - bytesAvailable()) : readChunk;
    if (room <= 0) {
        // Stays off until resumeReading, after the reader takes input, turns it back on.
        readNotifier.setEnabled(false);
        return;
    }
    const qsizetype before = input.size();
    // Grows the buffer first, then trims it back to what recv wrote, so a failed or short read
    // leaves no stale bytes.
    input.resize(before + room);
    const ssize_t n = ::recv(int(descriptor), input.data() + before, size_t(room), MSG_DONTWAIT);
    input.resize(before + std::max<qsizetype>(n, 0));
    if (n > 0) {
        emit readyRead();
    } else if (n == 0) {
        ended = true;
        // Asked once, at the end of the input, while the descriptor is still open.
        closedByPeer = LoopbackPeer::of(int(descriptor)) == LoopbackPeer::State::Closed;
        // The input stays readable for good now; a reset (the answer of a peer that has closed to what
        // is sent to it) still shows as an error.
        readNotifier.setEnabled(false);
        errorNotifier.setEnabled(true);
        emit readChannelFinished();
    } else if (!wouldBlock()) {
        abort(); // reset by the peer
    }
}

void ServiceSocket::failed()
{
    int error = 0;
    socklen_t length = sizeof error;
    // The exception notifier can fire with no error pending; only a real SO_ERROR ends the
    // connection.
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
        errorNotifier.setEnabled(false); // no error after all: not looked at again
        return;
    }
    abort();
}

void ServiceSocket::resumeReading()
{
    resumeScheduled = false;
    // Never after the end of the input, a close or the release of the descriptor, and only while
    // held input is under the limit.
    if (descriptor >= 0 && !ended && !closing && (readBufferSize <= 0 || bytesAvailable() < readBufferSize))
        readNotifier.setEnabled(true);
}

bool ServiceSocket::send()
{
    if (descriptor < 0 || output.isEmpty())
        return false;
    // MSG_NOSIGNAL keeps a send to a vanished peer from raising SIGPIPE; the send fails with an
    // error instead, and that aborts.
    const ssize_t n = ::send(int(descriptor), output.constData(), size_t(output.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
        if (!wouldBlock())
            abort(); // the peer has gone away entirely
        return false;
    }
    // A partial send leaves the rest queued for the next writable event; bytesWritten reports only
    // what the kernel took.
    output.remove(0, n);
    emit bytesWritten(n);
    return n > 0;
}

void ServiceSocket::finish()
{
    if (descriptor < 0)
        return;
    // The descriptor is -1 before disconnected() goes out, so a slot that calls abort() or close()
    // finds nothing left to finish.
    closeDescriptor();
    output.clear();
    input.clear();
    emit disconnected();
}

void ServiceSocket::closeDescriptor()
{
    if (descriptor < 0)
        return;
    readNotifier.setEnabled(false);
    writeNotifier.setEnabled(false);
    errorNotifier.setEnabled(false);
    ::close(int(descriptor));
    // -1 marks the connection as ended for isConnected() and for every guard in this class.
    descriptor = -1;
}
