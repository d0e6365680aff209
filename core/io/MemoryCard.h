#pragma once

#include <QString>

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
};
