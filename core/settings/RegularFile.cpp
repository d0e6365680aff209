/*
 * Opens a path without blocking, checks on the open descriptor that it is a regular file and reads
 * it up to a limit; present tests whether any entry exists under the name.
 */
#include "core/settings/RegularFile.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFile::Result RegularFile::read(const char* file, qint64 maxSize, QByteArray& bytes)
{
    bytes.clear();
    // Without O_NONBLOCK opening a pipe waits for a writer that never comes.
    const int fd = ::open(file, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Result::Missing : Result::Failed;
    struct stat status;
    // fstat describes the file actually opened, so no other entry can be checked in its place; a
    // failing fstat is also reported as NotRegular.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int number = errno;
        ::close(fd);
        errno = number;
        return Result::NotRegular;
    }
    // Bytes appended after the fstat call are not read.
    bytes.resize(qsizetype(std::min<qint64>(maxSize, status.st_size)));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int number = errno;
            ::close(fd);
            bytes.clear();
            errno = number;
            return Result::Failed;
        }
        if (n == 0)
            break; // shrunk meanwhile
        done += n;
    }
    // A file that shrank during the read yields fewer bytes.
    bytes.truncate(done);
    ::close(fd);
    return Result::Read;
}

bool RegularFile::present(const char* file)
{
    struct stat status;
    // lstat does not follow links.
    return ::lstat(file, &status) == 0;
}
