#include "sim/TmxLoader.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/settings/Md5Xml.h"
#include "core/settings/RegularFile.h"
#include "core/texts/Basics.h"
#include "core/texts/BasicsPath.h"

#include <QDomDocument>
#include <QFile>
#include <QXmlStreamReader>

#include <cstdio>

namespace {

const QString bodyName = QStringLiteral("body");
const QString tuName = QStringLiteral("tu");
const QString tuvName = QStringLiteral("tuv");
const QString segName = QStringLiteral("seg");

QString keyOf(const Tag* txt)
{
    return QString::fromUtf8(txt->getAttribute("attr", ""));
}

QString textOf(const Tag* txt)
{
    return QString::fromUtf8(txt->getText());
}

BxmlWriter::Element textElement(const QString& text, const QString& tuid)
{
    BxmlWriter::Element txt;
    txt.name = QStringLiteral("txt");
    txt.text = text;
    txt.attributes.append({QStringLiteral("attr"), tuid});
    return txt;
}

// Why the document model must not be built from `text`, or an empty text. The model takes minutes
// for a deeply nested file and expands every entity reference in full, so a few kilobytes of
// references to a declared entity become gigabytes; translation tools declare no entities. A
// malformed text is left to the parser, which says where.
QString unsafeStructure(const QByteArray& text)
{
    QXmlStreamReader reader(text);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty())
                return QStringLiteral("it declares entities");
            break;
        case QXmlStreamReader::StartElement:
            if (++depth > Md5Xml::maxDepth)
                return QStringLiteral("it is nested deeper than %1 elements").arg(Md5Xml::maxDepth);
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return QString();
}

QSet<QString> knownKeys(const Basics& basics)
{
    QSet<QString> keys;
    for (const BasicsPath& path : basics.getAllTranslatables())
        keys.insert(path.qstring() + QLatin1Char('/'));
    return keys;
}

// What was skipped, on lines of their own, the first few named: "2 unknown ids skipped:".
QString skippedLines(const QStringList& skipped, const char* one, const char* many)
{
    if (skipped.isEmpty())
        return QString();
    const int count = int(skipped.size());
    QString lines = QStringLiteral("\n%1 unknown %2 skipped:").arg(count).arg(QLatin1String(count == 1 ? one : many));
    for (const QString& name : skipped.mid(0, TmxLoader::namedUnknownKeys))
        lines += QStringLiteral("\n'%1'").arg(Diagnostics::printable(name));
    if (count > TmxLoader::namedUnknownKeys)
        lines += QStringLiteral("\nand %1 more").arg(count - TmxLoader::namedUnknownKeys);
    return lines;
}

QString skippedLines(const TmxLoader::Summary& summary)
{
    return skippedLines(summary.unknownIds, "id", "ids")
           + skippedLines(summary.unknownLanguages, "language", "languages");
}

QString textCount(int texts)
{
    return QStringLiteral("%1 %2").arg(texts).arg(texts == 1 ? QStringLiteral("text") : QStringLiteral("texts"));
}

// "2 texts in EN-GB, 1 text in DE-DE".
QString loadedCounts(const TmxLoader::Summary& summary)
{
    QStringList counts;
    for (const TmxLoader::Summary::Language& language : summary.loaded)
        counts.append(QStringLiteral("%1 in %2").arg(textCount(language.texts), Diagnostics::printable(language.code)));
    return counts.join(QStringLiteral(", "));
}

} // namespace

TmxLoader::TmxLoader(QWidget* parent)
    : dialogParent(parent)
{
}

QFileDialog& TmxLoader::fileDialog()
{
    if (!dialog) {
        dialog = std::make_unique<QFileDialog>(dialogParent);
        dialog->setWindowTitle(QStringLiteral("open TMX-file"));
        dialog->selectFile(QStringLiteral("languages.tmx"));
        dialog->setNameFilter(QStringLiteral("*.tmx"));
        dialog->setFileMode(QFileDialog::ExistingFile);
        connect(dialog.get(), &QFileDialog::fileSelected, this, &TmxLoader::fileSelected);
    }
    return *dialog;
}

QMessageBox& TmxLoader::messageBox()
{
    if (!outcome) {
        outcome = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("load translation"),
                                                QString(), QMessageBox::Ok, dialogParent);
        outcome->setModal(false);
        // The message quotes names from the file, which must not be taken for markup.
        outcome->setTextFormat(Qt::PlainText);
    }
    return *outcome;
}

void TmxLoader::load()
{
    if (!global::basics)
        return;
    QFileDialog& chooser = fileDialog();
    chooser.setDirectory(directory);
    // Not modal: the device stays usable (and may be switched off) while the dialog is open.
    chooser.show();
}

void TmxLoader::fileSelected(const QString& file)
{
    const QByteArray name = Diagnostics::printable(file).toUtf8();
    CRVX_LOG(Diagnostics::Info, "loading translation from '%s'", name.constData());
    // One byte more than a file may have is enough to refuse an oversized file unread.
    QByteArray text;
    switch (RegularFile::read(QFile::encodeName(file).constData(), maxFileSize + 1, text)) {
    case RegularFile::Result::Read:
        break;
    case RegularFile::Result::NotRegular:
        refuse(file, QStringLiteral("it is no regular file"));
        return;
    case RegularFile::Result::Missing:
    case RegularFile::Result::Failed:
        CRVX_LOG(Diagnostics::Warning, "failed to read translation from '%s'", name.constData());
        tell(QStringLiteral("translation from '%1' not loaded: the file cannot be read").arg(Diagnostics::printable(file)),
             QMessageBox::Warning);
        return;
    }
    if (text.size() > maxFileSize) {
        refuse(file, QStringLiteral("it has more than %1 bytes").arg(maxFileSize));
        return;
    }
    if (const QString why = unsafeStructure(text); !why.isEmpty()) {
        refuse(file, why);
        return;
    }
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(text, &message, &line, &column)) {
        CRVX_LOG(Diagnostics::Warning, "error reading translation from '%s' at line %d, column %d : '%s'",
                 name.constData(), line, column, qUtf8Printable(Diagnostics::printable(message)));
        tell(QStringLiteral("translation from '%1' not loaded: error at line %2, column %3: %4")
                 .arg(Diagnostics::printable(file)).arg(line).arg(column).arg(Diagnostics::printable(message)),
             QMessageBox::Warning);
        return;
    }
    const TagTree tree = convertTmx(document.documentElement());
    // The dialog does not block: the device may have been switched off while it was open.
    Basics* const basics = global::basics;
    if (!basics) {
        refuse(file, QStringLiteral("the device is switched off"));
        return;
    }
    if (!tree->subTag()) {
        refuse(file, QStringLiteral("it holds no translations"));
        return;
    }
    Summary summary;
    TagTree merged = merge(basics->translations(), tree.get(), knownKeys(*basics), summary);
    if (summary.texts() == 0) {
        refuse(file, QStringLiteral("it holds no known texts"), skippedLines(summary));
        return;
    }
    // The repository is replaced in memory only: the device's own translations come back at the next
    // switch-on.
    tell(QStringLiteral("loaded %1 from '%2'\nthe texts last until the device is switched off%3")
             .arg(loadedCounts(summary), Diagnostics::printable(file), skippedLines(summary)),
         QMessageBox::Information);
    emit newTranslation(merged.release());
}

void TmxLoader::refuse(const QString& file, const QString& why, const QString& details)
{
    CRVX_LOG(Diagnostics::Warning, "translation from '%s' not loaded: %s",
             qUtf8Printable(Diagnostics::printable(file)), qUtf8Printable(why));
    tell(QStringLiteral("translation from '%1' not loaded: %2").arg(Diagnostics::printable(file), why) + details,
         QMessageBox::Warning);
}

void TmxLoader::tell(const QString& text, QMessageBox::Icon icon)
{
    // The desktop frame's own messages go to the standard output, apart from the device's log.
    // Names from the file system and the file come escaped; the text's own line breaks stay.
    std::printf("%s\n", qUtf8Printable(text));
    std::fflush(stdout);
    QMessageBox& box = messageBox();
    box.setIcon(icon);
    box.setText(text);
    box.show();
}

TagTree TmxLoader::convertTmx(const QDomElement& tmx)
{
    BxmlWriter::Element languages;
    languages.name = QStringLiteral("languages");
    QHash<QString, std::size_t> languageIndex;
    const QDomElement body = tmx.firstChildElement(bodyName);
    for (QDomElement tu = body.firstChildElement(tuName); !tu.isNull(); tu = tu.nextSiblingElement(tuName)) {
        const QString tuid = tu.attribute(QStringLiteral("tuid"));
        for (QDomElement tuv = tu.firstChildElement(tuvName); !tuv.isNull(); tuv = tuv.nextSiblingElement(tuvName)) {
            // Notes and properties may come before the segment; a variant without one gives an empty text.
            const QString code = tuv.attribute(QStringLiteral("xml:lang"));
            addText(languages, languageIndex, code, tuv.firstChildElement(segName).text(), tuid);
        }
    }
    return BxmlWriter(languages).copyTree();
}

void TmxLoader::addText(BxmlWriter::Element& languages, QHash<QString, std::size_t>& languageIndex,
                        const QString& code, const QString& text, const QString& tuid)
{
    // Language tags are case-insensitive; the device names its languages in upper case.
    const QString name = code.toUpper();
    auto found = languageIndex.constFind(name);
    if (found == languageIndex.constEnd()) {
        BxmlWriter::Element language;
        language.name = QStringLiteral("language");
        language.attributes.append({QStringLiteral("name"), name});
        languages.children.push_back(std::move(language));
        found = languageIndex.insert(name, languages.children.size() - 1);
    }
    languages.children[*found].children.push_back(textElement(text, tuid));
}

int TmxLoader::Summary::texts() const
{
    int sum = 0;
    for (const Language& language : loaded)
        sum += language.texts;
    return sum;
}

TagTree TmxLoader::merge(const Tag* current, const Tag* imported, const QSet<QString>& known, Summary& summary)
{
    BxmlWriter::Element languages;
    languages.name = QStringLiteral("languages");
    QHash<QString, std::size_t> languageIndex;
    for (const Tag* language = current ? current->subTag() : nullptr; language; language = language->next()) {
        const QString code = QString::fromLatin1(language->getAttribute("name", ""));
        for (const Tag* txt = language->subTag(); txt; txt = txt->next())
            addText(languages, languageIndex, code, textOf(txt), keyOf(txt));
    }
    summary = Summary();
    QSet<QString> unknown;
    for (const Tag* language = imported ? imported->subTag() : nullptr; language; language = language->next()) {
        const QString code = QString::fromLatin1(language->getAttribute("name", ""));
        const auto found = languageIndex.constFind(code);
        if (found == languageIndex.constEnd()) {
            // Nothing would ever activate it: the language setting offers the device's languages only.
            if (!summary.unknownLanguages.contains(code))
                summary.unknownLanguages.append(code);
            continue;
        }
        std::vector<BxmlWriter::Element>& texts = languages.children[*found].children;
        // The language's current texts by key (the first of a key, the one the repository's look-up
        // finds); a key that the file holds twice takes its first text, for the same reason.
        QHash<QString, std::size_t> keys;
        for (std::size_t i = texts.size(); i-- > 0;)
            keys.insert(texts[i].attributes.value(0).second, i);
        QSet<QString> taken;
        Summary::Language counted{code, 0};
        for (const Tag* txt = language->subTag(); txt; txt = txt->next()) {
            const QString key = keyOf(txt);
            if (!known.contains(key)) {
                // A mistyped id would never be looked up: not installed, but named to the user.
                if (!unknown.contains(key)) {
                    unknown.insert(key);
                    summary.unknownIds.append(key);
                }
                continue;
            }
            if (taken.contains(key))
                continue;
            taken.insert(key);
            ++counted.texts;
            const auto held = keys.constFind(key);
            if (held == keys.constEnd())
                texts.push_back(textElement(textOf(txt), key));
            else
                texts[*held].text = textOf(txt);
        }
        if (counted.texts > 0)
            summary.loaded.append(counted);
    }
    return BxmlWriter(languages).copyTree();
}
