/*
 * Wraps each accepted descriptor in a ServiceSocket and hands them out in arrival order, skipping
 * any already destroyed.
 */
#include "core/io/ServiceServer.h"

#include "core/io/ServiceSocket.h"

ServiceSocket* ServiceServer::nextPendingSocket()
{
    while (!pending.empty()) {
        const QPointer<ServiceSocket> next = pending.front();
        pending.pop_front();
        if (next)
            return next;
    }
    return nullptr;
}

void ServiceServer::incomingConnection(qintptr descriptor)
{
    pending.emplace_back(new ServiceSocket(descriptor, this));
}
