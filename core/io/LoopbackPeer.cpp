#include "core/io/LoopbackPeer.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX)

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

enum class Lookup { Found, Missing, Failed };

// One socket of the system, by its own address and the address it is connected to.
struct Socket
{
    sockaddr_in local{};
    sockaddr_in remote{};
};

struct Answer
{
    Lookup lookup = Lookup::Failed;
    unsigned inode = 0; // 0: no file holds the socket any more
};

// The kernel's record of `socket`, asked for exactly (no listing of all sockets).
Answer lookUp(int netlink, const Socket& socket)
{
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = socket.local.sin_port;
    message.request.id.idiag_dport = socket.remote.sin_port;
    message.request.id.idiag_src[0] = socket.local.sin_addr.s_addr;
    message.request.id.idiag_dst[0] = socket.remote.sin_addr.s_addr;
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel)
        != ssize_t(sizeof message))
        return {};
    // The kernel answers while it takes the request: the answer is there without waiting.
    alignas(nlmsghdr) char buffer[8192];
    const ssize_t n = ::recv(netlink, buffer, sizeof buffer, MSG_DONTWAIT);
    const auto* const reply = reinterpret_cast<const nlmsghdr*>(buffer);
    if (n < ssize_t(sizeof(nlmsghdr)) || !NLMSG_OK(reply, unsigned(n)))
        return {};
    if (reply->nlmsg_type == NLMSG_ERROR && reply->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
        const auto* const error = static_cast<const nlmsgerr*>(NLMSG_DATA(reply));
        return {error->error == -ENOENT ? Lookup::Missing : Lookup::Failed, 0};
    }
    if (reply->nlmsg_type != SOCK_DIAG_BY_FAMILY || reply->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return {};
    inet_diag_msg record;
    std::memcpy(&record, NLMSG_DATA(reply), sizeof record);
    return {Lookup::Found, record.idiag_inode};
}

bool isLoopback(const sockaddr_in& address)
{
    return address.sin_family == AF_INET && (ntohl(address.sin_addr.s_addr) >> 24) == 127;
}

} // namespace

LoopbackPeer::State LoopbackPeer::of(int descriptor)
{
    Socket own;
    socklen_t length = sizeof own.local;
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&own.local), &length) != 0 || !isLoopback(own.local))
        return State::Unknown;
    length = sizeof own.remote;
    if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&own.remote), &length) != 0 || !isLoopback(own.remote))
        return State::Unknown;
    const int netlink = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (netlink < 0)
        return State::Unknown;
    // The device's own socket must be found first: a system without the look-up (or that hides sockets)
    // answers "missing" for every socket, which must not read as a client gone.
    const Answer self = lookUp(netlink, own);
    const Answer client = self.lookup == Lookup::Found && self.inode != 0 ? lookUp(netlink, Socket{own.remote, own.local})
                                                                           : Answer{};
    ::close(netlink);
    switch (client.lookup) {
    case Lookup::Found:
        return client.inode != 0 ? State::Held : State::Closed;
    case Lookup::Missing:
        return State::Closed; // gone entirely
    case Lookup::Failed:
        break;
    }
    return State::Unknown;
}

#else

LoopbackPeer::State LoopbackPeer::of(int /*descriptor*/)
{
    return State::Unknown;
}

#endif
