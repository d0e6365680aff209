#include "core/settings/PersistentData.h"

#include "core/io/Diagnostics.h"
#include "core/settings/AtomicFile.h"

#include <QByteArray>
#include <QtEndian>

#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t wordSize = 4;

bool readAll(std::FILE* in, void* bytes, std::size_t count)
{
    return count == 0 || std::fread(bytes, count, 1, in) == 1;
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

bool PersistentData::write(const char* file, QString* error) const
{
    QByteArray bytes(int(wordSize), '\0');
    qToLittleEndian<std::uint32_t>(version, bytes.data());
    bytes.append(reinterpret_cast<const char*>(data.data()), qsizetype(size));
    char checksumWord[wordSize];
    qToLittleEndian<std::uint32_t>(checksum(), checksumWord);
    bytes.append(checksumWord, qsizetype(wordSize));
    return AtomicFile::write(file, bytes, error);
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
