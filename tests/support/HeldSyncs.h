#pragma once

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTest>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <climits>
#include <sys/syscall.h>
#include <unistd.h>

// Holds the data sync of every file written in a folder until the test lets it go, as a card does
// whose writes hang: the writer waits in the system call with its file complete beside the target,
// not yet in its place. Letting go of the object lets go of every write it still holds; one at a time.
// The header defines the program's own fsync: include it in one source file of a test program only.
class HeldSyncs
{
public:
    explicit HeldSyncs(const QString& folder);
    ~HeldSyncs();
    HeldSyncs(const HeldSyncs&) = delete;
    HeldSyncs& operator=(const HeldSyncs&) = delete;

    // The writes held so far, those let go included.
    int heldSoFar() const;
    // Waits (a few seconds at most) until `count` writes have been held so far.
    bool waitForHeld(int count) const
    {
        return QTest::qWaitFor([this, count] { return heldSoFar() >= count; }, 5000);
    }
    // Lets the write held `index`-th (from 0) go on.
    void release(int index);
};

namespace heldsyncs {

struct Holds
{
    std::mutex mutex;
    std::condition_variable changed;
    std::string folder; // empty: nothing is held
    std::vector<bool> released;
    unsigned generation = 0; // a new holder lets go of the writes of the one before
};

// Never destroyed: a writer may still wait when the program ends.
inline Holds& holds()
{
    static auto* const state = new Holds;
    return *state;
}

inline std::string pathOf(int fd)
{
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

} // namespace heldsyncs

// The program's own fsync: a file in the held folder waits for its release, then syncs.
extern "C" int fsync(int fd)
{
    heldsyncs::Holds& state = heldsyncs::holds();
    std::unique_lock<std::mutex> lock(state.mutex);
    if (!state.folder.empty() && heldsyncs::pathOf(fd).rfind(state.folder, 0) == 0) {
        const size_t index = state.released.size();
        const unsigned generation = state.generation;
        state.released.push_back(false);
        state.changed.notify_all();
        state.changed.wait(lock, [&state, index, generation] {
            return state.generation != generation || state.released[index];
        });
    }
    lock.unlock();
    return int(::syscall(SYS_fsync, fd));
}

inline HeldSyncs::HeldSyncs(const QString& folder)
{
    heldsyncs::Holds& state = heldsyncs::holds();
    const std::lock_guard<std::mutex> lock(state.mutex);
    // The descriptors name the file by its canonical path.
    state.folder = QFile::encodeName(QFileInfo(folder).canonicalFilePath()).toStdString() + '/';
    state.released.clear();
    ++state.generation;
    state.changed.notify_all();
}

inline HeldSyncs::~HeldSyncs()
{
    heldsyncs::Holds& state = heldsyncs::holds();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.folder.clear();
    state.released.clear();
    ++state.generation;
    state.changed.notify_all();
}

inline int HeldSyncs::heldSoFar() const
{
    heldsyncs::Holds& state = heldsyncs::holds();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return int(state.released.size());
}

inline void HeldSyncs::release(int index)
{
    heldsyncs::Holds& state = heldsyncs::holds();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (index >= 0 && size_t(index) < state.released.size())
        state.released[size_t(index)] = true;
    state.changed.notify_all();
}
