#pragma once

#include <QByteArray>
#include <QtGlobal>

// One attribute record of a tag-tree document: a big-endian offset to the next attribute of the same
// element (0 = last), the NUL-terminated name (Latin-1) and value (UTF-8), padded to 4 bytes.
class TagAttr
{
public:
    TagAttr() = delete;
    TagAttr(const TagAttr&) = delete;
    TagAttr& operator=(const TagAttr&) = delete;

    const TagAttr* next() const;
    const char* getName() const;
    const char* getValue() const;
    quint32 getSize() const;

    static quint32 recordSize(qsizetype nameLength, qsizetype valueLength);

    // Writer side: builds a record at `at`, which must hold recordSize() zero bytes.
    static TagAttr* create(char* at, const QByteArray& name, const QByteArray& value);
    void setNext(const TagAttr* attribute);

private:
    unsigned char next_[4];
};
