#include "sim/TmxLoader.h"

#include "core/io/Diagnostics.h"
#include "core/io/Global.h"
#include "core/texts/Basics.h"
#include "core/texts/BasicsPath.h"

#include <QDomDocument>
#include <QFile>
#include <QSet>

#include <cstring>

namespace {

const QString bodyName = QStringLiteral("body");
const QString tuName = QStringLiteral("tu");
const QString tuvName = QStringLiteral("tuv");
const QString segName = QStringLiteral("seg");

// The language element of `code` in a languages tree; null when it has none.
const Tag* languageOf(const Tag* languages, const QByteArray& code)
{
    for (const Tag* language = languages ? languages->subTag() : nullptr; language; language = language->next()) {
        if (code == language->getAttribute("name", ""))
            return language;
    }
    return nullptr;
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
    const QByteArray name = file.toUtf8();
    CRVX_LOG(Diagnostics::Info, "loading translation from '%s'", name.constData());
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        CRVX_LOG(Diagnostics::Warning, "failed to read translation from '%s'", name.constData());
        return;
    }
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(&input, &message, &line, &column)) {
        CRVX_LOG(Diagnostics::Warning, "error reading translation from '%s' at line %d, column %d : '%s'",
                 name.constData(), line, column, qUtf8Printable(message));
        return;
    }
    TagTree tree = convertTmx(document.documentElement());
    // The dialog does not block: the device may have been switched off while it was open.
    Basics* const basics = global::basics;
    if (!basics) {
        CRVX_LOG(Diagnostics::Warning, "translation from '%s' not loaded: the device is switched off", name.constData());
        return;
    }
    const QString why = refusal(tree.get(), basics->activeLanguageName(), basics->getAllTranslatables());
    if (!why.isEmpty()) {
        CRVX_LOG(Diagnostics::Warning, "translation from '%s' refused: %s", name.constData(), qUtf8Printable(why));
        return;
    }
    emit newTranslation(tree.release());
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

QString TmxLoader::refusal(const Tag* languages, const QString& active, const std::list<BasicsPath>& translatables)
{
    if (!languages || !languages->subTag())
        return QStringLiteral("it holds no translations");
    if (active.isEmpty())
        return QString();
    const Tag* const language = languageOf(languages, active.toLatin1());
    if (!language)
        return QStringLiteral("it has no texts in the active language '%1'").arg(active);
    QSet<QByteArray> present;
    for (const Tag* txt = language->subTag(); txt; txt = txt->next())
        present.insert(QByteArray(txt->getAttribute("attr", "")));
    int missing = 0;
    QString first;
    for (const BasicsPath& path : translatables) {
        if (present.contains(path.latin1() + '/'))
            continue;
        if (missing++ == 0)
            first = path.qstring();
    }
    if (missing == 0)
        return QString();
    return QStringLiteral("the active language '%1' lacks %2 of its %3 texts, the first '%4/'")
        .arg(active)
        .arg(missing)
        .arg(translatables.size())
        .arg(first);
}
