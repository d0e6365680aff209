/*
 * Keeps a fixed-size byte block with a version and a 32-bit checksum, and moves it to and from a
 * file as a version word, the data and a checksum word. write builds that image and hands it to
 * AtomicFile. read fetches at most that many bytes through RegularFile, then checks the version,
 * the length and the checksum in that order.
 */
#include "core/settings/PersistentData.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/settings/AtomicFile.h"
#include "core/settings/RegularFile.h"

#include <QByteArray>
#include <QtEndian>

#include <cstring>

namespace {

constexpr std::size_t wordSize = 4;

} // namespace

PersistentData::PersistentData(unsigned size, unsigned version, const void* initial)
    : version(version)
    , data(size, 0)
    , size(size)
{
    // read and the checksum take `size` as the vector's length.
    CRVX_ASSERT(Diagnostics::Error, data.size() == size);
    // A null source or a zero size keeps the zero-filled block.
    if (initial && size > 0)
        std::memcpy(data.data(), initial, size);
}

unsigned PersistentData::checksum(unsigned seed, const unsigned char* bytes, unsigned count)
{
    std::uint32_t sum = seed;
    for (unsigned i = 0; i < count; ++i) {
        // Each step adds a byte modulo 2^32, shifts left by one bit and sets the low bit when the
        // bit shifted out was 0. Example: seed 1 and byte 2 give x = 3, so sum becomes 7.
        const std::uint32_t x = sum + bytes[i];
        sum = (x << 1) | ((x & 0x80000000u) == 0 ? 1u : 0u);
    }
    return sum;
}

unsigned PersistentData::checksum() const
{
    return checksum(version, data.data(), size);
}

bool PersistentData::write(const char* file, QString* error) const
{
    QByteArray bytes(int(wordSize), '\0');
    // The version's low byte comes first in the file.
    qToLittleEndian<std::uint32_t>(version, bytes.data());
    bytes.append(reinterpret_cast<const char*>(data.data()), qsizetype(size));
    char checksumWord[wordSize];
    qToLittleEndian<std::uint32_t>(checksum(), checksumWord);
    bytes.append(checksumWord, qsizetype(wordSize));
    // The settings file's own temporary name: "<file>~" in the settings directory.
    return AtomicFile::write(file, bytes, AtomicFile::Temporary::Tilde, error);
}

bool PersistentData::read(const char* file)
{
    QByteArray bytes;
    // Example: a 16-byte block wants 4 + 16 + 4 = 24 bytes.
    const qint64 wanted = qint64(wordSize) + size + qint64(wordSize); // bytes after the checksum are not read
    switch (RegularFile::read(file, wanted, bytes)) {
    case RegularFile::Result::Read:
        break;
    case RegularFile::Result::NotRegular:
        CRVX_LOG(Diagnostics::Warning, "'%s' is no regular file, not read.", file);
        return false;
    case RegularFile::Result::Missing:
    case RegularFile::Result::Failed:
        CRVX_LOG(Diagnostics::Warning, "Error opening file '%s'.", file);
        return false;
    }
    const auto* const in = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (bytes.size() < qsizetype(wordSize)) {
        CRVX_LOG(Diagnostics::Warning, "is.read() failed.");
        return false;
    }
    // The version is checked before the length, so a short file of another version is reported as
    // a version mismatch.
    if (qFromLittleEndian<std::uint32_t>(in) != version) {
        CRVX_LOG(Diagnostics::Warning, "version mismatch: read %d, expected %d", int(qFromLittleEndian<std::uint32_t>(in)),
                 int(version));
        return false;
    }
    if (bytes.size() < wanted) {
        CRVX_LOG(Diagnostics::Warning, "is.read() failed.");
        return false;
    }
    // The data is copied before the checksum test, which is why a failure can leave file data in
    // the block.
    if (size > 0)
        std::memcpy(data.data(), in + wordSize, size);
    if (qFromLittleEndian<std::uint32_t>(in + wordSize + size) != checksum()) {
        CRVX_LOG(Diagnostics::Warning, "chksum is wrong.");
        return false;
    }
    return true;
}
