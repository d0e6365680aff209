/*
 * Reads and builds element records of a tag tree in place, with no constructor ever run. The
 * readers turn each big-endian offset field into a pointer through TagRecord::follow, and they
 * find the strings by stepping past the fixed header and then past the name's NUL. A writer first
 * calls create on zeroed memory so that the strings land behind the header, and then links records
 * by setNext, setSubTag and setAttr, each field once. deleteTree frees a whole tree through its
 * root, because the tree is one char buffer.
 */
#include "core/texts/Tag.h"

#include "core/texts/TagAttr.h"
#include "core/texts/TagRecord.h"

namespace {
// Three 4-byte offset fields (next_, subTag_, attr_) come before the name, so the name begins at
// byte 12.
constexpr quint32 header = 12;
}

const Tag* Tag::next() const
{
    return TagRecord::follow<Tag>(this, next_);
}

const Tag* Tag::subTag() const
{
    return TagRecord::follow<Tag>(this, subTag_);
}

const TagAttr* Tag::attr() const
{
    return TagRecord::follow<TagAttr>(this, attr_);
}

const char* Tag::getName() const
{
    return reinterpret_cast<const char*>(this) + header;
}

const char* Tag::getText() const
{
    const char* name = getName();
    // The text begins one byte past the name's NUL. For example, a name "seg" at byte 12 puts the
    // text at byte 16.
    return name + std::strlen(name) + 1;
}

const char* Tag::getAttribute(const char* name, const char* defaultValue) const
{
    // The attributes of an element form a singly linked list, searched from the front, so the
    // first attribute with that name wins.
    for (const TagAttr* a = attr(); a; a = a->next()) {
        if (std::strcmp(a->getName(), name) == 0)
            return a->getValue();
    }
    return defaultValue;
}

quint32 Tag::getSize() const
{
    // The size is recomputed from the stored strings. For example, name "seg" (3) and text "" (0)
    // give 12+3+1+0+1 = 17, rounded up to 20.
    return recordSize(qsizetype(std::strlen(getName())), qsizetype(std::strlen(getText())));
}

quint32 Tag::recordSize(qsizetype nameLength, qsizetype textLength)
{
    return TagRecord::size(header, nameLength, textLength);
}

Tag* Tag::create(char* at, const QByteArray& name, const QByteArray& text)
{
    TagRecord::writeStrings(at, header, name, text);
    // No object is constructed: the record is the bytes that writeStrings just filled.
    return reinterpret_cast<Tag*>(at);
}

void Tag::setNext(const Tag* tag)
{
    const quint32 next = TagRecord::load(next_);
    // A link is set once. A field that is already non-zero only raises a warning, and the new
    // distance then replaces it.
    CRVX_ASSERT(Diagnostics::Warning, next==0);
    // follow adds the stored distance to this record's address, so the linked record must lie
    // behind this one in the same buffer.
    qToBigEndian(TagRecord::distance(this, tag), next_);
}

void Tag::setSubTag(const Tag* tag)
{
    const quint32 subTag = TagRecord::load(subTag_);
    CRVX_ASSERT(Diagnostics::Warning, subTag==0);
    qToBigEndian(TagRecord::distance(this, tag), subTag_);
}

void Tag::setAttr(const TagAttr* attribute)
{
    const quint32 attr = TagRecord::load(attr_);
    CRVX_ASSERT(Diagnostics::Warning, attr==0);
    qToBigEndian(TagRecord::distance(this, attribute), attr_);
}

void Tag::deleteTree(const Tag* root)
{
    // The buffer was allocated as char[] with the root at its first byte, so it is freed as that
    // array, together with every record inside it.
    delete[] reinterpret_cast<const char*>(root);
}
