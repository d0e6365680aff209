/*
 * Writes a DOM document as repeatable UTF-8 text with an MD5 hex comment appended, and checks and
 * parses such text. serialize walks the tree through writeNode, which sorts each element's
 * attributes by rank and escapes values through escaped. sign hashes that output with digest and
 * appends the comment. verify works the other way: it compares the trailing digest with one
 * computed over the bytes before it, then lets harmless stream through the text before
 * QDomDocument builds a tree.
 */
#include "core/settings/Md5Xml.h"

#include "core/diagnostics/Diagnostics.h"

#include <QCryptographicHash>
#include <QDomDocument>
#include <QDomNamedNodeMap>
#include <QList>
#include <QXmlStreamReader>

#include <algorithm>
#include <iterator>

namespace {

constexpr const char* attributeOrder[] = {
    "version",          "gid",          "value",           "last_patient",
    "emergency_infant", "emergency_child", "emergency_adult", "preset_loaded",
};

constexpr int digestDigits = 32;

// Returns the position of `name` in attributeOrder, or 8 (one past the end) when it is not listed.
// Example: gid gives 1, value gives 2, and alpha and zeta give 8. So an element with zeta, value,
// alpha and gid is written as gid, value, alpha, zeta.
int rank(const QString& name)
{
    const auto* const found = std::find_if(std::begin(attributeOrder), std::end(attributeOrder),
                                           [&name](const char* known) { return name == QLatin1String(known); });
    return int(std::distance(std::begin(attributeOrder), found));
}

// In attributes, quotes, newlines and tabs become character references, so that attribute-value
// normalization on reparsing does not turn them into blanks.
QByteArray escaped(const QString& text, bool attribute)
{
    QByteArray out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        case '\n': out += attribute ? "&#xa;" : "\n"; break;
        case '\t': out += attribute ? "&#x9;" : "\t"; break;
        default: out += QString(c).toUtf8();
        }
    }
    return out;
}

void writeNode(const QDomNode& node, int depth, QByteArray& out)
{
    // One blank for each level of nesting.
    const QByteArray indent(depth, ' ');
    if (node.isComment()) {
        // A comment gets its own indented line, and its text is written as it is.
        out += indent + "<!--" + node.nodeValue().toUtf8() + "-->\n";
        return;
    }
    if (node.isText()) {
        // Text follows the opening tag's newline without indentation, and no newline is added
        // after it.
        out += escaped(node.nodeValue(), false);
        return;
    }
    // Any other node kind, such as the XML declaration, writes nothing.
    if (!node.isElement())
        return;

    const QDomElement element = node.toElement();
    const QDomNamedNodeMap map = element.attributes();
    QList<QDomAttr> attributes;
    for (int i = 0; i < map.count(); ++i)
        attributes.append(map.item(i).toAttr());
    std::sort(attributes.begin(), attributes.end(), [](const QDomAttr& a, const QDomAttr& b) {
        const int ra = rank(a.name());
        const int rb = rank(b.name());
        // Breaking ties by name puts unlisted attributes in name order, so the output does not
        // depend on the order of the attribute map.
        return ra != rb ? ra < rb : a.name() < b.name();
    });

    out += indent + '<' + element.tagName().toUtf8();
    for (const QDomAttr& attribute : attributes)
        out += ' ' + attribute.name().toUtf8() + "=\"" + escaped(attribute.value(), true) + '"';
    // Only an element with no child nodes is written in the empty form.
    if (!element.hasChildNodes()) {
        out += "/>\n";
        return;
    }
    out += ">\n";
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        writeNode(child, depth + 1, out);
    out += indent + "</" + element.tagName().toUtf8() + ">\n";
}

QByteArray digest(const QByteArray& text)
{
    // Gives 32 lower-case hex digits, the length that digestDigits and commentSize count on.
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// One streaming pass that stops at the first thing the settings documents never contain, before a
// tree is built or an entity is expanded.
bool harmless(const QByteArray& text)
{
    QXmlStreamReader reader(text);
    // Counts the elements open at this point of the stream.
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            CRVX_LOG(Diagnostics::Warning, "refused xml with a document type declaration");
            return false;
        case QXmlStreamReader::StartElement:
            // Example with maxDepth 8: the ninth nested start tag brings depth to 9 and refuses
            // the text.
            if (++depth > Md5Xml::maxDepth) {
                CRVX_LOG(Diagnostics::Warning, "refused xml nested deeper than %d elements", Md5Xml::maxDepth);
                return false;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // Malformed text ends the loop with an error set, so it is refused here before setContent sees
    // it.
    if (reader.hasError()) {
        CRVX_LOG(Diagnostics::Warning, "failed to parse xml at %d,%d '%s'", int(reader.lineNumber()),
                 int(reader.columnNumber()), qUtf8Printable(Diagnostics::printable(reader.errorString())));
        return false;
    }
    return true;
}

} // namespace

QByteArray Md5Xml::serialize(const QDomDocument& doc)
{
    QByteArray out;
    // Every top-level node, the root element and any comment beside it, starts unindented.
    for (QDomNode child = doc.firstChild(); !child.isNull(); child = child.nextSibling())
        writeNode(child, 0, out);
    return out;
}

QByteArray Md5Xml::sign(const QDomDocument& doc)
{
    const QByteArray text = serialize(doc);
    // The digest covers exactly the serialized bytes and not the comment itself.
    return text + "<!--" + digest(text) + "-->\n";
}

bool Md5Xml::verify(const QByteArray& text, QDomDocument& doc)
{
    // At least one byte must come before the 40-byte comment.
    if (text.size() <= commentSize)
        return false;
    // The size is checked before hashing, so an oversized text costs no digest work.
    if (text.size() > maxDocumentSize) {
        CRVX_LOG(Diagnostics::Warning, "refused xml of more than %d bytes", maxDocumentSize);
        return false;
    }
    // The hex digits start 4 bytes into the comment, right after "<!--".
    const QByteArray stored = text.mid(text.size() - commentSize + 4, digestDigits);
    // Example: a 1000-byte text hashes its first 960 bytes and reads the stored digits from bytes
    // 964 to 995.
    const QByteArray computed = digest(text.left(text.size() - commentSize));
    if (stored != computed) {
        // The message reads its text as UTF-8, so the stored bytes are escaped as the text they become.
        CRVX_LOG(Diagnostics::Warning, "mismatch: %s %s", qUtf8Printable(Diagnostics::printable(QString::fromUtf8(stored))),
                 computed.constData());
        return false;
    }
    // Only a text whose digest matched reaches the stream reader and then the DOM parser.
    if (!harmless(text))
        return false;
    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(text, &message, &line, &column)) {
        CRVX_LOG(Diagnostics::Warning, "failed to parse xml at %d,%d '%s'", line, column,
                 qUtf8Printable(Diagnostics::printable(message)));
        return false;
    }
    return true;
}
