/*
 * Reads and builds attribute records in place, in the same layout scheme as the element records
 * but with a 4-byte header that holds only the offset to the next attribute. An element's attr()
 * leads to the first record, and next() walks the rest until an offset of 0. The writer calls
 * create on zeroed memory, then setNext once per record.
 */
#include "core/texts/TagAttr.h"

#include "core/texts/TagRecord.h"

namespace {
// The header is only the next_ field, so the name begins at byte 4.
constexpr quint32 header = 4;
}

const TagAttr* TagAttr::next() const
{
    return TagRecord::follow<TagAttr>(this, next_);
}

const char* TagAttr::getName() const
{
    return reinterpret_cast<const char*>(this) + header;
}

const char* TagAttr::getValue() const
{
    const char* name = getName();
    // The value begins one byte past the name's NUL.
    return name + std::strlen(name) + 1;
}

quint32 TagAttr::getSize() const
{
    // For example, name "id" and value "7" give 4+2+1+1+1 = 9, rounded up to 12.
    return recordSize(qsizetype(std::strlen(getName())), qsizetype(std::strlen(getValue())));
}

quint32 TagAttr::recordSize(qsizetype nameLength, qsizetype valueLength)
{
    return TagRecord::size(header, nameLength, valueLength);
}

TagAttr* TagAttr::create(char* at, const QByteArray& name, const QByteArray& value)
{
    TagRecord::writeStrings(at, header, name, value);
    return reinterpret_cast<TagAttr*>(at);
}

void TagAttr::setNext(const TagAttr* attribute)
{
    const quint32 next = TagRecord::load(next_);
    CRVX_ASSERT(Diagnostics::Warning, next==0);
    // The distance is added forward by follow, so the next attribute must lie behind this record
    // in the buffer.
    qToBigEndian(TagRecord::distance(this, attribute), next_);
}
