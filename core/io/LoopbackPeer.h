#pragma once

// The client end of a connection over the loopback interface lives on this host, so the system can
// tell what has become of it once the client has ended its input: whether the client's program still
// holds its socket (it has only shut its sending side, and reads on) or has closed it (nothing sent to
// it is read any more). The connection itself cannot tell the two apart until something is sent.
class LoopbackPeer
{
public:
    enum class State {
        Held, // the client's program still has its socket
        Closed, // the client's program has let go of its socket
        Unknown, // no loopback connection, or the system does not tell
    };

    // The client end of the connected TCP socket `descriptor`.
    static State of(int descriptor);
};
