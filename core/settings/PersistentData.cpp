#include "core/settings/PersistentData.h"

#include "core/io/Diagnostics.h"

#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t wordSize = 4;

bool writeAll(std::FILE* out, const void* bytes, std::size_t count)
{
    return count == 0 || std::fwrite(bytes, count, 1, out) == 1;
}

bool readAll(std::FILE* in, void* bytes, std::size_t count)
{
    return count == 0 || std::fread(bytes, count, 1, in) == 1;
}

// The rename itself must reach the disk too, or a power failure could bring the old name back.
void syncDirectoryOf(const char* file)
{
    std::string dir(file);
    const std::size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash == 0 ? 1 : slash);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

PersistentData::PersistentData(unsigned size, unsigned version, const void* initial)
    : version(version)
    , data(size, 0)
    , size(size)
{
    CRVX_ASSERT(Diagnostics::Error, data.size() == size);
    if (initial && size > 0)
        std::memcpy(data.data(), initial, size);
}

unsigned PersistentData::checksum(unsigned seed, const unsigned char* bytes, unsigned count)
{
    std::uint32_t sum = seed;
    for (unsigned i = 0; i < count; ++i) {
        const std::uint32_t x = sum + bytes[i];
        sum = (x << 1) | ((x & 0x80000000u) == 0 ? 1u : 0u);
    }
    return sum;
}

unsigned PersistentData::checksum() const
{
    return checksum(version, data.data(), size);
}

bool PersistentData::write(const char* file) const
{
    const std::string temporary = std::string(file) + "~";
    unsigned char versionWord[wordSize];
    unsigned char checksumWord[wordSize];
    qToLittleEndian<std::uint32_t>(version, versionWord);
    qToLittleEndian<std::uint32_t>(checksum(), checksumWord);

    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        CRVX_LOG(Diagnostics::Warning, "fopen() failed for %s errno=%d,'%s'", temporary.c_str(), errno,
                 std::strerror(errno));
        return false;
    }
    // The data is complete on the disk before the rename makes it the settings file.
    const bool written = writeAll(out, versionWord, wordSize) && writeAll(out, data.data(), size)
                         && writeAll(out, checksumWord, wordSize) && std::fflush(out) == 0
                         && ::fsync(::fileno(out)) == 0;
    const int writeErrno = errno;
    if (std::fclose(out) != 0 || !written) {
        const int error = written ? errno : writeErrno;
        CRVX_LOG(Diagnostics::Warning, "write() failed for %s errno=%d,'%s'", temporary.c_str(), error,
                 std::strerror(error));
        return false;
    }
    if (std::rename(temporary.c_str(), file) != 0) {
        CRVX_LOG(Diagnostics::Warning, "rename() failed for %s, %s errno=%d,'%s'", temporary.c_str(), file,
                 errno, std::strerror(errno));
        return false;
    }
    syncDirectoryOf(file);
    return true;
}

bool PersistentData::read(const char* file)
{
    std::FILE* in = std::fopen(file, "rb");
    if (!in) {
        CRVX_LOG(Diagnostics::Warning, "Error opening file '%s'.", file);
        return false;
    }
    unsigned char word[wordSize];
    bool ok = false;
    if (!readAll(in, word, wordSize)) {
        CRVX_LOG(Diagnostics::Warning, "is.read() failed.");
    } else if (qFromLittleEndian<std::uint32_t>(word) != version) {
        CRVX_LOG(Diagnostics::Warning, "version mismatch: read %d, expected %d",
                 int(qFromLittleEndian<std::uint32_t>(word)), int(version));
    } else if (!readAll(in, data.data(), size) || !readAll(in, word, wordSize)) {
        CRVX_LOG(Diagnostics::Warning, "is.read() failed.");
    } else if (qFromLittleEndian<std::uint32_t>(word) != checksum()) {
        CRVX_LOG(Diagnostics::Warning, "chksum is wrong.");
    } else {
        ok = true;
    }
    std::fclose(in);
    return ok;
}
