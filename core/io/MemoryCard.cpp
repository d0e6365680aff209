#include "core/io/MemoryCard.h"

bool MemoryCard::beginUse(bool writable)
{
    const std::lock_guard<std::mutex> locked(useLock);
    const bool mountedAsNeeded = users > 0 && isMounted() && (!writable || isWritable());
    // A reading use joins a writing one as it is; a writing use asks for writing whatever is mounted.
    if (!mountedAsNeeded && !mount(true, writable || (users > 0 && isWritable())))
        return false;
    ++users;
    return true;
}

bool MemoryCard::endUse()
{
    const std::lock_guard<std::mutex> locked(useLock);
    if (users > 0 && --users > 0)
        return true;
    return mount(false, false);
}
