#include "core/settings/AtomicFile.h"

#include "core/diagnostics/Diagnostics.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int uniqueAttempts = 100;
constexpr int uniqueSuffixLength = 6;
// A target's own name may use up all a name may have; the temporary file's keeps its start.
constexpr std::size_t uniqueStemLength = 200;
constexpr char suffixCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr char uniqueMark[] = ".crvx-";
constexpr int openFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// The rename itself must reach the disk too, or a power failure could bring the old name back.
void syncDirectoryOf(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : file.substr(0, slash == 0 ? 1 : slash);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A name may have been chosen among files that others named: it is logged and told escaped.
QString shown(const std::string& file)
{
    return Diagnostics::printable(QString::fromLocal8Bit(file.c_str()));
}

void setError(QString* error, const std::string& file, int number)
{
    if (!error)
        return;
    const std::size_t slash = file.rfind('/');
    *error = QStringLiteral("%1: %2")
                 .arg(shown(slash == std::string::npos ? file : file.substr(slash + 1)),
                      QString::fromLocal8Bit(std::strerror(number)));
}

// "<file>~", created anew: whatever lies under that name (a link to another file, say) is removed
// first, and when it cannot be, the save fails instead of writing through it.
int openTilde(const std::string& file, std::string& temporary)
{
    temporary = file + "~";
    const bool cleared = ::unlink(temporary.c_str()) == 0 || errno == ENOENT;
    return cleared ? ::open(temporary.c_str(), openFlags, 0666) : -1;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A Unique temporary file is marked as in use by a lock on its open file, which the system lets go
// when its writer has closed it or has ended, killed or not; `removeLeftovers` leaves a locked file
// alone. False when a removal took the file between its creation and the lock: the name is no longer
// the file. A file system without locks leaves the file unmarked.
bool markInUse(int fd, const std::string& temporary)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false;
    struct stat opened;
    struct stat named;
    return ::fstat(fd, &opened) == 0 && ::lstat(temporary.c_str(), &named) == 0 && sameFile(opened, named);
}

// "<file>.XXXXXX" under a name that no file has: nothing that is there is touched.
int openUnique(const std::string& file, std::string& temporary)
{
    const std::size_t slash = file.rfind('/');
    const std::size_t stem = slash == std::string::npos ? 0 : slash + 1;
    const std::string prefix = file.substr(0, stem) + file.substr(stem, uniqueStemLength) + uniqueMark;
    QRandomGenerator& random = *QRandomGenerator::global(); // thread-safe: the copy thread writes too
    int fd = -1;
    for (int attempt = 0; attempt < uniqueAttempts && fd < 0; ++attempt) {
        temporary = prefix;
        for (int i = 0; i < uniqueSuffixLength; ++i)
            temporary += suffixCharacters[random.bounded(int(sizeof suffixCharacters) - 1)];
        fd = ::open(temporary.c_str(), openFlags, 0666);
        if (fd >= 0 && !markInUse(fd, temporary)) {
            ::close(fd);
            fd = -1;
            errno = EEXIST; // another name
        }
        if (fd < 0 && errno != EEXIST)
            break;
    }
    return fd;
}

// Removes `path` unless a writer holds it (see markInUse); true when removed.
bool removeUnused(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened;
    struct stat named;
    const bool unused = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)
                        && ::lstat(name.constData(), &named) == 0 && sameFile(opened, named);
    const bool removed = unused && ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

// A second descriptor of the temporary file that keeps its in-use mark until the file is in place
// or removed, whatever becomes of the first.
class InUseMark
{
public:
    explicit InUseMark(int fd)
        : fd(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1)
    {
    }
    ~InUseMark()
    {
        if (fd >= 0)
            ::close(fd);
    }
    InUseMark(const InUseMark&) = delete;
    InUseMark& operator=(const InUseMark&) = delete;

private:
    const int fd;
};

// Never destroyed: a writer left waiting on a disk at the program's end may still take it.
std::mutex& replaceLock()
{
    static auto* const lock = new std::mutex;
    return *lock;
}

// The complete temporary file becomes `file`; a failure removes it.
bool moveIntoPlace(const std::string& temporary, const char* file, QString* error)
{
    if (std::rename(temporary.c_str(), file) != 0) {
        const int number = errno;
        CRVX_LOG(Diagnostics::Warning, "rename() failed for %s, %s errno=%d,'%s'", qUtf8Printable(shown(temporary)),
                 qUtf8Printable(shown(file)), number,
                 std::strerror(number));
        setError(error, file, number);
        ::unlink(temporary.c_str());
        return false;
    }
    syncDirectoryOf(file);
    return true;
}

} // namespace

bool AtomicFile::write(const char* file, const QByteArray& bytes, Temporary kind, QString* error,
                       const std::function<bool()>& stillWanted)
{
    // The temporary file is created anew and exclusively. The rename replaces a link at the target
    // itself instead of following it.
    std::string temporary;
    const int fd = kind == Temporary::Tilde ? openTilde(file, temporary) : openUnique(file, temporary);
    if (fd < 0) {
        const int number = errno;
        CRVX_LOG(Diagnostics::Warning, "fopen() failed for %s errno=%d,'%s'", qUtf8Printable(shown(temporary)), number,
                 std::strerror(number));
        setError(error, temporary, number);
        return false;
    }
    const InUseMark mark(kind == Temporary::Unique ? fd : -1);
    // The data is complete on the disk before the rename makes it the file.
    bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int number = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        number = errno;
    }
    if (!written) {
        CRVX_LOG(Diagnostics::Warning, "write() failed for %s errno=%d,'%s'", qUtf8Printable(shown(temporary)), number,
                 std::strerror(number));
        setError(error, temporary, number);
        ::unlink(temporary.c_str());
        return false;
    }
    if (!stillWanted)
        return moveIntoPlace(temporary, file, error);
    const std::lock_guard<std::mutex> locked(replaceLock());
    if (stillWanted())
        return moveIntoPlace(temporary, file, error);
    ::unlink(temporary.c_str());
    return false;
}

QString AtomicFile::temporaryPattern(const QString& targetPattern)
{
    return QLatin1String("(?:") + targetPattern + QLatin1Char(')') + QRegularExpression::escape(QLatin1String(uniqueMark))
           + QLatin1Char('[') + QLatin1String(suffixCharacters) + QLatin1String("]{") + QString::number(uniqueSuffixLength)
           + QLatin1Char('}');
}

void AtomicFile::removeLeftovers(const QString& dir, const QString& targetPattern)
{
    const QRegularExpression leftover(QRegularExpression::anchoredPattern(temporaryPattern(targetPattern)));
    // Regular files only: no link, no directory, no pipe is taken for a leftover.
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const QString path = dir + QLatin1Char('/') + name;
        if (leftover.match(name).hasMatch() && removeUnused(path))
            CRVX_LOG(Diagnostics::Info, "removed %s, left by a write cut short", qUtf8Printable(Diagnostics::printable(path)));
    }
}
