#include "sim/TmxLoader.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/texts/Basics.h"
#include "core/texts/BasicsPath.h"

#include <QDomDocument>
#include <QFile>
#include <QSet>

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
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        CRVX_LOG(Diagnostics::Warning, "failed to read translation from '%s'", name.constData());
        tell(QStringLiteral("translation from '%1' not loaded: the file cannot be read").arg(file));
        return;
    }
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(&input, &message, &line, &column)) {
        CRVX_LOG(Diagnostics::Warning, "error reading translation from '%s' at line %d, column %d : '%s'",
                 name.constData(), line, column, qUtf8Printable(Diagnostics::printable(message)));
        tell(QStringLiteral("translation from '%1' not loaded: error at line %2, column %3: %4")
                 .arg(file).arg(line).arg(column).arg(message));
        return;
    }
    const TagTree tree = convertTmx(document.documentElement());
    // The dialog does not block: the device may have been switched off while it was open.
    Basics* const basics = global::basics;
    const QString why = !basics ? QStringLiteral("the device is switched off")
                                : !tree->subTag() ? QStringLiteral("it holds no translations") : QString();
    if (!why.isEmpty()) {
        CRVX_LOG(Diagnostics::Warning, "translation from '%s' not loaded: %s", name.constData(), qUtf8Printable(why));
        tell(QStringLiteral("translation from '%1' not loaded: %2").arg(file, why));
        return;
    }
    Summary summary;
    TagTree merged = merge(basics->translations(), tree.get(), summary);
    tell(QStringLiteral("loaded %1 %2 in %3 from '%4'")
             .arg(summary.texts)
             .arg(summary.texts == 1 ? QStringLiteral("text") : QStringLiteral("texts"),
                  summary.languages.join(QStringLiteral(", ")), file));
    emit newTranslation(merged.release());
}

void TmxLoader::tell(const QString& text)
{
    // The desktop frame's own messages go to the standard output, apart from the device's log.
    // File names and language codes come from the file system and the file.
    const QString shown = Diagnostics::printable(text);
    std::printf("%s\n", qUtf8Printable(shown));
    std::fflush(stdout);
    QMessageBox& box = messageBox();
    box.setText(shown);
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
    BxmlWriter::Element txt;
    txt.name = QStringLiteral("txt");
    txt.text = text;
    txt.attributes.append({QStringLiteral("attr"), tuid});
    languages.children[*found].children.push_back(std::move(txt));
}

TagTree TmxLoader::merge(const Tag* current, const Tag* imported, Summary& summary)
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
    for (const Tag* language = imported ? imported->subTag() : nullptr; language; language = language->next()) {
        const QString code = QString::fromLatin1(language->getAttribute("name", ""));
        // The language's current texts by key (the first of a key, the one the repository's look-up
        // finds); a key that the file holds twice takes its first text, for the same reason.
        QHash<QString, std::size_t> keys;
        QSet<QString> taken;
        if (const auto found = languageIndex.constFind(code); found != languageIndex.constEnd()) {
            const std::vector<BxmlWriter::Element>& texts = languages.children[*found].children;
            for (std::size_t i = texts.size(); i-- > 0;)
                keys.insert(texts[i].attributes.value(0).second, i);
        }
        for (const Tag* txt = language->subTag(); txt; txt = txt->next()) {
            const QString key = keyOf(txt);
            if (taken.contains(key))
                continue;
            taken.insert(key);
            ++summary.texts;
            const auto known = keys.constFind(key);
            if (known == keys.constEnd())
                addText(languages, languageIndex, code, textOf(txt), key);
            else
                languages.children[languageIndex.value(code)].children[*known].text = textOf(txt);
        }
        if (!summary.languages.contains(code))
            summary.languages.append(code);
    }
    return BxmlWriter(languages).copyTree();
}
