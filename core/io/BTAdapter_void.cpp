#include "core/io/BTAdapter_void.h"

#include <QTimer>

void BTAdapter_void::makeDiscoverable()
{
    // Callers connect to ready() after asking, so it must come from the event loop.
    QTimer::singleShot(0, this, &BTAdapter::ready);
}
