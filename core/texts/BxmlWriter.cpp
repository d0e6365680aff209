/*
 * Serialises an Element tree into one zero-filled buffer of Tag and TagAttr records in two passes:
 * treeSize sums the record sizes, then TreeBuilder writes each element, its attributes and its
 * children depth-first at a running offset and links them. A DOM document is first converted into
 * the same Element form. The final offset must equal the precomputed size, and a tree too large
 * for 32-bit offsets leaves the writer without data.
 */
#include "core/texts/BxmlWriter.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/texts/TagAttr.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNamedNodeMap>

#include <cstring>

namespace {

const QString lidName = QStringLiteral("lid");
const QString txtName = QStringLiteral("txt");

// The element's text as stored: only txt elements below the root carry one.
QByteArray storedText(const BxmlWriter::Element& element, bool isRoot)
{
    // The root's text is dropped even when it is named txt; other elements keep text, as UTF-8,
    // only when named txt.
    return !isRoot && element.name == txtName ? element.text.toUtf8() : QByteArray();
}

// Must count exactly the records TreeBuilder writes, with the same name and text lengths, or the
// final position check fails.
quint64 treeSize(const BxmlWriter::Element& element, bool isRoot)
{
    quint64 size = Tag::recordSize(element.name.toLatin1().size(), storedText(element, isRoot).size());
    for (const auto& [name, value] : element.attributes)
        size += TagAttr::recordSize(name.toLatin1().size(), value.toUtf8().size());
    for (const BxmlWriter::Element& child : element.children)
        size += treeSize(child, false);
    return size;
}

class TreeBuilder
{
public:
    explicit TreeBuilder(char* data) : data(data) {}

    // Records are laid out in preorder: the element, then its attributes, then each child's whole
    // subtree, so the first child starts right after the last attribute. Children are chained
    // through next, with the first hung on the parent by setSubTag.
    Tag* element(const BxmlWriter::Element& element, bool isRoot)
    {
        Tag* const tag = Tag::create(data + pos, element.name.toLatin1(), storedText(element, isRoot));
        pos += tag->getSize();
        attributes(tag, element);
        Tag* previous = nullptr;
        for (const BxmlWriter::Element& child : element.children) {
            Tag* const written = this->element(child, false);
            if (previous)
                previous->setNext(written);
            else
                tag->setSubTag(written);
            previous = written;
        }
        return tag;
    }

    quint64 position() const { return pos; }

private:
    void attributes(Tag* tag, const BxmlWriter::Element& element)
    {
        TagAttr* previous = nullptr;
        auto add = [&](const QString& name, const QString& value) {
            // The record is created in place at the running offset, and the offset then moves past
            // its size.
            TagAttr* const attribute = TagAttr::create(data + pos, name.toLatin1(), value.toUtf8());
            pos += attribute->getSize();
            if (previous)
                previous->setNext(attribute);
            else
                tag->setAttr(attribute);
            previous = attribute;
        };
        // Only the first lid is written here; any further lid attribute is skipped by both loops.
        for (const auto& [name, value] : element.attributes) {
            if (name == lidName) {
                add(name, value);
                break;
            }
        }
        for (const auto& [name, value] : element.attributes) {
            if (name != lidName)
                add(name, value);
        }
    }

    char* const data;
    quint64 pos = 0;
};

BxmlWriter::Element convert(const QDomElement& dom)
{
    BxmlWriter::Element element;
    element.name = dom.tagName();
    // Only txt elements keep their text content, matching storedText.
    if (element.name == txtName)
        element.text = dom.text();
    const QDomNamedNodeMap attributes = dom.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        element.attributes.append({attribute.name(), attribute.value()});
    }
    for (QDomElement child = dom.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        element.children.push_back(convert(child));
    return element;
}

} // namespace

BxmlWriter::BxmlWriter(const QDomDocument& document)
{
    write(fromDom(document));
}

BxmlWriter::BxmlWriter(const Element& root)
{
    write(root);
}

BxmlWriter::Element BxmlWriter::fromDom(const QDomDocument& document)
{
    return convert(document.documentElement());
}

void BxmlWriter::write(const Element& root)
{
    const quint64 size = treeSize(root, true);
    // Offsets are 32 bits wide; a larger tree cannot be represented.
    CRVX_ASSERT(Diagnostics::Warning, size <= 0xFFFFFFFFu);
    if (size > 0xFFFFFFFFu)
        return;
    _size = quint32(size);
    _data.reset(new char[_size]()); // zero bytes: every NUL and all padding
    TreeBuilder builder(_data.get());
    builder.element(root, true);
    const quint64 pos = builder.position();
    CRVX_ASSERT(Diagnostics::Warning, pos == _size);
}

TagTree BxmlWriter::copyTree() const
{
    // A writer whose tree was too large has no buffer and yields an empty tree.
    if (!_data)
        return TagTree();
    // A separate copy, so the writer and its buffer can be destroyed while the tree lives on.
    char* const copy = new char[_size];
    std::memcpy(copy, _data.get(), _size);
    return TagTree(reinterpret_cast<const Tag*>(copy));
}
