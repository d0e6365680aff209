#include "core/settings/AtomicFile.h"

#include "core/diagnostics/Diagnostics.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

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

} // namespace

bool AtomicFile::write(const char* file, const QByteArray& bytes, QString* error)
{
    // The temporary file is created anew and exclusively: whatever lies under its name (a link to
    // another file, say) is removed first, and when it cannot be, the save fails instead of writing
    // through it. The rename replaces a link at the target itself instead of following it.
    const std::string temporary = std::string(file) + "~";
    const bool cleared = ::unlink(temporary.c_str()) == 0 || errno == ENOENT;
    const int fd = cleared ? ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666) : -1;
    if (fd < 0) {
        const int number = errno;
        CRVX_LOG(Diagnostics::Warning, "fopen() failed for %s errno=%d,'%s'", qUtf8Printable(shown(temporary)), number,
                 std::strerror(number));
        setError(error, temporary, number);
        return false;
    }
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
