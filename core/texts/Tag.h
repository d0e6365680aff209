#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

class TagAttr;

// One element record of a tag-tree document, read in place from the document's buffer. The record
// holds three big-endian offsets relative to its own first byte (next sibling, first child, first
// attribute; 0 = none), then the NUL-terminated name (Latin-1) and text (UTF-8), padded to 4 bytes.
// The fields are bytes, so a record may be read at any address of the buffer.
class Tag
{
public:
    Tag() = delete;
    Tag(const Tag&) = delete;
    Tag& operator=(const Tag&) = delete;

    const Tag* next() const;
    const Tag* subTag() const;
    const TagAttr* attr() const;
    const char* getName() const;
    const char* getText() const;
    // The value of the first attribute called `name`, else `defaultValue` itself.
    const char* getAttribute(const char* name, const char* defaultValue = nullptr) const;
    quint32 getSize() const;

    // Size of an element record with strings of these byte lengths (without their NULs).
    static quint32 recordSize(qsizetype nameLength, qsizetype textLength);

    // Writer side: builds a record at `at`, which must hold recordSize() zero bytes.
    static Tag* create(char* at, const QByteArray& name, const QByteArray& text);
    void setNext(const Tag* tag);
    void setSubTag(const Tag* tag);
    void setAttr(const TagAttr* attribute);

    // A whole tree is one heap buffer allocated as char[] with its root record at the start.
    static void deleteTree(const Tag* root);
    struct TreeDeleter
    {
        void operator()(const Tag* root) const { deleteTree(root); }
    };

private:
    unsigned char next_[4];
    unsigned char subTag_[4];
    unsigned char attr_[4];
};

// Owner of a tree's buffer (the repository's two documents, a TMX import's result).
using TagTree = std::unique_ptr<const Tag, Tag::TreeDeleter>;
