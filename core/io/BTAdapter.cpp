/*
 * Deletes the connection objects that both lists still hold.
 */
#include "core/io/BTAdapter.h"

#include <QIODevice>

BTAdapter::~BTAdapter()
{
    qDeleteAll(pendingConnections);
    qDeleteAll(openConnections);
}
