#include "core/settings/AtomicFile.h"

#include "core/io/Diagnostics.h"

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

void setError(QString* error, const std::string& file, int number)
{
    if (!error)
        return;
    const std::size_t slash = file.rfind('/');
    *error = QStringLiteral("%1: %2")
                 .arg(QString::fromLocal8Bit(slash == std::string::npos ? file : file.substr(slash + 1)),
                      QString::fromLocal8Bit(std::strerror(number)));
}

} // namespace

bool AtomicFile::write(const char* file, const QByteArray& bytes, QString* error)
{
    const std::string temporary = std::string(file) + "~";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        const int number = errno;
        CRVX_LOG(Diagnostics::Warning, "fopen() failed for %s errno=%d,'%s'", temporary.c_str(), number,
                 std::strerror(number));
        setError(error, temporary, number);
        return false;
    }
    // The data is complete on the disk before the rename makes it the file.
    bool written = bytes.isEmpty() || std::fwrite(bytes.constData(), size_t(bytes.size()), 1, out) == 1;
    written = written && std::fflush(out) == 0 && ::fsync(::fileno(out)) == 0;
    int number = errno;
    if (std::fclose(out) != 0 && written) {
        written = false;
        number = errno;
    }
    if (!written) {
        CRVX_LOG(Diagnostics::Warning, "write() failed for %s errno=%d,'%s'", temporary.c_str(), number,
                 std::strerror(number));
        setError(error, temporary, number);
        return false;
    }
    if (std::rename(temporary.c_str(), file) != 0) {
        const int number = errno;
        CRVX_LOG(Diagnostics::Warning, "rename() failed for %s, %s errno=%d,'%s'", temporary.c_str(), file, number,
                 std::strerror(number));
        setError(error, file, number);
        return false;
    }
    syncDirectoryOf(file);
    return true;
}
