#pragma once

#include "core/diagnostics/Diagnostics.h"

#include <QtEndian>

#include <cstring>

// Byte-level helpers shared by the two record kinds of a tag tree.
namespace TagRecord {

inline quint32 load(const unsigned char* field)
{
    return qFromBigEndian<quint32>(field);
}

// The record `offset` bytes behind `record`, or null for offset 0.
template <typename T>
const T* follow(const void* record, const unsigned char* field)
{
    const quint32 offset = load(field);
    return offset ? reinterpret_cast<const T*>(static_cast<const char*>(record) + offset) : nullptr;
}

// Size of a record of `header` bytes followed by two NUL-terminated strings, padded to 4.
inline quint32 size(quint32 header, qsizetype first, qsizetype second)
{
    return (header + quint32(first) + 1 + quint32(second) + 1 + 3) & ~quint32(3);
}

// Writes the two strings behind the header; the caller's buffer is already zero (NULs and padding).
inline void writeStrings(char* at, quint32 header, const QByteArray& first, const QByteArray& second)
{
    char* p = at + header;
    std::memcpy(p, first.constData(), size_t(first.size()));
    p += first.size() + 1;
    std::memcpy(p, second.constData(), size_t(second.size()));
}

inline quint32 distance(const void* from, const void* to)
{
    return quint32(static_cast<const char*>(to) - static_cast<const char*>(from));
}

} // namespace TagRecord
