#pragma once

#include <QByteArray>

class QDomDocument;

// Signs an XML text with an MD5 comment appended to it, and checks such a text. The digest detects
// damage in transit or on the card; it protects against nothing else.
namespace Md5Xml {

// The document as UTF-8 text (no declaration, one blank of indentation per level, childless elements
// in their empty form) followed by "<!--", the 32 lower-case hex digits of its MD5 and "-->\n".
// Attributes are written in a fixed order (see serialize), so the bytes are the same in every run.
QByteArray sign(const QDomDocument& doc);

// True when the comment matches the text before it and the whole text parses into `doc`. Since anyone
// can sign a text, it is checked before it is parsed: the settings documents declare no document type
// and no entities, so a DOCTYPE is refused, and the size and the nesting depth are bounded.
bool verify(const QByteArray& text, QDomDocument& doc);

// The unsigned text of `doc`. The settings attributes come first in their documented order
// (version, gid, value, last_patient, emergency_infant, emergency_child, emergency_adult,
// preset_loaded), any others after them by name.
QByteArray serialize(const QDomDocument& doc);

constexpr int commentSize = 40; // "<!--" + 32 digits + "-->\n"
// Far more than the settings document needs (about 6 KB, two levels deep).
constexpr int maxDocumentSize = 256 * 1024;
constexpr int maxDepth = 8;

} // namespace Md5Xml
