#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// A versioned, checksummed block of bytes kept in one file:
// version (32-bit), the data, checksum (32-bit), integers little-endian.
// Writing goes to "<file>~", is flushed to disk and then renamed over the file, so a power failure
// leaves either the old or the complete new file.
class PersistentData
{
public:
    // `data` may be null (a zeroed block); otherwise `size` bytes are copied from it.
    PersistentData(unsigned size, unsigned version, const void* data);

    // Seeded with the version; the version and checksum words are not summed themselves.
    unsigned checksum() const;
    // `error`, when given, receives a short reason for a failure.
    bool write(const char* file, QString* error = nullptr) const;
    // On success the block holds the file's data; on failure it may hold a part of it.
    bool read(const char* file);

    unsigned getVersion() const { return version; }
    unsigned getSize() const { return size; }
    unsigned char* getData() { return data.data(); }
    const unsigned char* getData() const { return data.data(); }

    static unsigned checksum(unsigned seed, const unsigned char* bytes, unsigned count);

private:
    unsigned version;
    std::vector<unsigned char> data;
    unsigned size;
};
