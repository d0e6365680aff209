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

} // namespace

bool AtomicFile::write(const char* file, const QByteArray& bytes)
{
    const std::string temporary = std::string(file) + "~";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        CRVX_LOG(Diagnostics::Warning, "fopen() failed for %s errno=%d,'%s'", temporary.c_str(), errno,
                 std::strerror(errno));
        return false;
    }
    // The data is complete on the disk before the rename makes it the file.
    bool written = bytes.isEmpty() || std::fwrite(bytes.constData(), size_t(bytes.size()), 1, out) == 1;
    written = written && std::fflush(out) == 0 && ::fsync(::fileno(out)) == 0;
    int error = errno;
    if (std::fclose(out) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        CRVX_LOG(Diagnostics::Warning, "write() failed for %s errno=%d,'%s'", temporary.c_str(), error,
                 std::strerror(error));
        return false;
    }
    if (std::rename(temporary.c_str(), file) != 0) {
        CRVX_LOG(Diagnostics::Warning, "rename() failed for %s, %s errno=%d,'%s'", temporary.c_str(), file, errno,
                 std::strerror(errno));
        return false;
    }
    syncDirectoryOf(file);
    return true;
}
