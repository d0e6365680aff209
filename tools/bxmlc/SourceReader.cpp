/*
 * Reads an XML file into a SourceElement tree by recursive descent over a QXmlStreamReader. read
 * skips to the document element and readElement fills it and its subtree. The rest of the document
 * is then read to its end, so that a well-formedness error after the document element is still
 * found. Any failure ends with one report and false.
 */
#include "tools/bxmlc/SourceReader.h"

#include "tools/bxmlc/Report.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

// Called with the reader on a start element; it returns after the matching end element, so the
// caller's loop carries on with the next sibling.
void readElement(QXmlStreamReader& xml, SourceElement& element)
{
    element.name = xml.name().toString();
    element.line = int(xml.lineNumber());
    // Qualified names keep their prefix, so "xml:lang" is found under that very name.
    for (const QXmlStreamAttribute& attribute : xml.attributes())
        element.attributes.append({attribute.qualifiedName().toString(), attribute.value().toString()});
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            element.children.emplace_back();
            readElement(xml, element.children.back());
            break;
        case QXmlStreamReader::Characters:
            // Every piece of character data is appended, including the white space between child
            // elements.
            element.text += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            return;
        default:
            break;
        }
    }
}

} // namespace

bool SourceReader::read(const QString& file, SourceElement& root, Report& report)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        report.error(file, 0, QStringLiteral("cannot open: %1").arg(input.errorString()));
        return false;
    }
    QXmlStreamReader xml(&input);
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
    }
    if (xml.isStartElement())
        readElement(xml, root);
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError()) {
        report.error(file, int(xml.lineNumber()),
                     QStringLiteral("column %1: %2").arg(xml.columnNumber()).arg(xml.errorString()));
        return false;
    }
    if (root.name.isEmpty()) {
        report.error(file, 0, QStringLiteral("no document element"));
        return false;
    }
    return true;
}
