#pragma once

#include <QString>

#include <mutex>

// The memory card as the device link reaches it. The I/O manager shares it: a copy that still waits on
// a card that stopped answering keeps it alive after its I/O manager is gone. Its operations may be
// called from any thread. This base is no card: nothing is present or mounted.
class MemoryCard
{
public:
    MemoryCard() = default;
    virtual ~MemoryCard() = default;
    MemoryCard(const MemoryCard&) = delete;
    MemoryCard& operator=(const MemoryCard&) = delete;

    // The card's directory; empty without a card.
    virtual QString path() const { return QString(); }
    virtual bool isPresent() const { return false; }
    // Mounts the card (for writing when `writable`), or unmounts it; true when done.
    virtual bool mount(bool mount, bool writable) { return mount && writable; }
    virtual bool isMounted() const { return false; }
    // True while the card is mounted for writing; writers check it, as a read-only mount refuses them.
    virtual bool isWritable() const { return false; }

    // A copy's use of the card. Copies overlap (one left waiting on a slow card when its page went,
    // the next one started), so each ends only its own use: the first use mounts the card, a writing
    // one mounted for writing, and the last use to end unmounts it. Each `beginUse` that returned true
    // is ended by one `endUse`; both give false when the mount or the unmount failed.
    bool beginUse(bool writable);
    bool endUse();

private:
    std::mutex useLock;
    int users = 0;
};
