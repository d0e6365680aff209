#pragma once

#include "core/texts/Tag.h"

#include <QList>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QDomDocument;

// Turns a document into one tag-tree buffer. Record sizes follow from the string lengths, so no
// record, however long its outside-supplied text, is ever staged in a buffer of fixed size.
class BxmlWriter
{
public:
    // A document as the writer sees it: attributes in the order they are to be written (an attribute
    // "lid" is written first wherever it stands); only elements named "txt" keep their text.
    struct Element
    {
        QString name;
        QString text;
        QList<std::pair<QString, QString>> attributes;
        std::vector<Element> children;
    };

    explicit BxmlWriter(const QDomDocument& document);
    explicit BxmlWriter(const Element& root);
    BxmlWriter(const BxmlWriter&) = delete;
    BxmlWriter& operator=(const BxmlWriter&) = delete;

    const char* data() const { return _data.get(); }
    quint32 size() const { return _size; }
    // A copy of the buffer that the caller owns, for the writer to be let go.
    TagTree copyTree() const;

    // The document element of a DOM document in the writer's form (attributes as the DOM enumerates
    // them; non-element children dropped, a txt element's text is its text content).
    static Element fromDom(const QDomDocument& document);

private:
    void write(const Element& root);

    std::unique_ptr<char[]> _data;
    quint32 _size = 0;
};
