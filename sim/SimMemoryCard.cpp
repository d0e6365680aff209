/*
 * Answers every card query from the directory alone. Presence is checked on the file system at
 * each call, so removing the directory makes isMounted and isWritable false even though the mount
 * flags stay set.
 */
#include "sim/SimMemoryCard.h"

#include <QFileInfo>

SimMemoryCard::SimMemoryCard()
    : SimMemoryCard(qEnvironmentVariable(environmentVariable))
{
}

SimMemoryCard::SimMemoryCard(const QString& directory)
    : directory(directory)
{
}

bool SimMemoryCard::isPresent() const
{
    return !directory.isEmpty() && QFileInfo(directory).isDir();
}

bool SimMemoryCard::mount(bool mount, bool writable)
{
    if (!mount) {
        mounted = false;
        writableMount = false;
        return true;
    }
    if (!isPresent() || (writable && !QFileInfo(directory).isWritable()))
        return false;
    writableMount = writable;
    mounted = true;
    return true;
}

bool SimMemoryCard::isMounted() const
{
    return mounted && isPresent();
}

bool SimMemoryCard::isWritable() const
{
    return writableMount && isMounted();
}
