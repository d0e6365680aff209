/*
 * Checks a TMX document against the basics checker's text-bearing paths and language codes, and
 * gathers the texts for the languages tree. check walks the units of <body> and rejects unknown,
 * malformed or repeated tuids. It hands each valid unit to readUnit, which checks each variant,
 * passes its <seg> to checkText and then records the text under its language. languagesTree reads
 * only what check has filled in, in the order in which codes first pass readUnit's checks.
 */
#include "tools/bxmlc/Translations.h"

#include "tools/bxmlc/Report.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString tuName = QStringLiteral("tu");
const QString tuvName = QStringLiteral("tuv");
const QString segName = QStringLiteral("seg");

// The argument markers of a text ("%1" ... "%99"), for comparing a translation with its default.
QSet<QString> markers(const QString& text)
{
    // Greedy, so "%12" counts as one marker and "%100" as "%10"; "%0" is no marker.
    static const QRegularExpression marker(QStringLiteral("%[1-9][0-9]?"));
    QSet<QString> found;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured());
    return found;
}

// Sorted so that a message lists markers in a fixed order, such as "%1, %2", whatever the set's
// iteration order.
QString describe(const QSet<QString>& set)
{
    QStringList list = set.values();
    list.sort();
    return list.join(QStringLiteral(", "));
}

} // namespace

Translations::Translations(const QString& file, const SourceElement& tmx, const BasicsChecker& basics, Report& report)
    : file(file), tmx(tmx), basics(basics), report(report)
{
}

// Finds the entry for a code or appends an empty one, so languages keeps codes in order of first
// use; the returned reference holds only until the next append.
Translations::Language& Translations::language(const QString& code)
{
    for (Language& l : languages) {
        if (l.code == code)
            return l;
    }
    languages.push_back({code, {}});
    return languages.back();
}

void Translations::check()
{
    if (tmx.name != QLatin1String("tmx")) {
        report.error(file, tmx.line, QStringLiteral("the document element must be <tmx>"));
        return;
    }
    const SourceElement* body = nullptr;
    for (const SourceElement& child : tmx.children) {
        if (child.name == QLatin1String("body")) {
            body = &child;
            break;
        }
    }
    if (!body) {
        report.error(file, tmx.line, QStringLiteral("<tmx> has no <body>"));
        return;
    }

    QHash<QString, const BasicsChecker::Translatable*> translatable;
    for (const BasicsChecker::Translatable& t : basics.translatables())
        translatable.insert(t.path, &t);
    // Marks the paths already translated and keeps the line of the first unit for the duplicate
    // message.
    QHash<QString, int> unitLines; // path -> line of its unit
    for (const SourceElement& tu : body->children) {
        if (tu.name != tuName) {
            report.error(file, tu.line, QStringLiteral("<%1>: only <tu> elements belong in <body>").arg(tu.name));
            continue;
        }
        const QString* tuid = tu.attribute(QStringLiteral("tuid"));
        // Example: tuid "global/menu/" gives the path "global/menu", while "global/menu" without
        // the slash is rejected.
        if (!tuid || !tuid->endsWith(QLatin1Char('/'))) {
            report.error(file, tu.line, QStringLiteral("<tu>: \"tuid\" must be a repository path followed by \"/\""));
            continue;
        }
        const QString path = tuid->chopped(1);
        if (!translatable.contains(path)) {
            report.error(file, tu.line, QStringLiteral("<tu tuid=\"%1\">: \"%2\" is no element with a <txt> in the "
                                                       "basics document").arg(*tuid, path));
            continue;
        }
        // A second unit for a path is reported and skipped, so only the first unit's texts reach
        // the tree.
        if (unitLines.contains(path)) {
            report.error(file, tu.line, QStringLiteral("<tu tuid=\"%1\">: already translated in line %2")
                                            .arg(*tuid).arg(unitLines.value(path)));
            continue;
        }
        unitLines.insert(path, tu.line);
        readUnit(tu, translatable.value(path)->defaultText);
    }

    // Comparing the lists compares both the codes and their order: if the first unit gives EN-GB
    // before DE-DE, codes start "EN-GB DE-DE" and differ from "DE-DE EN-GB".
    QStringList codes;
    for (const Language& l : languages)
        codes.append(l.code);
    if (codes != basics.languageCodes())
        report.error(file, body->line, QStringLiteral("languages in order of first appearance are %1; the language "
                                                      "setting expects %2")
                                           .arg(codes.join(QLatin1Char(' ')), basics.languageCodes().join(QLatin1Char(' '))));
    for (const BasicsChecker::Translatable& t : basics.translatables()) {
        if (!unitLines.contains(t.path))
            report.error(file, 0, QStringLiteral("no <tu tuid=\"%1/\"> (the text of basics line %2)").arg(t.path).arg(t.line));
    }
}

void Translations::readUnit(const SourceElement& tu, const QString& defaultText)
{
    const QString tuid = *tu.attribute(QStringLiteral("tuid"));
    const QString path = tuid.chopped(1);
    QSet<QString> seen;
    for (const SourceElement& tuv : tu.children) {
        if (tuv.name != tuvName)
            continue; // notes and properties of translation tools
        // A variant without xml:lang is checked with an empty code.
        const QString* lang = tuv.attribute(QStringLiteral("xml:lang"));
        const QString code = lang ? *lang : QString();
        if (!basics.languageCodes().contains(code)) {
            report.error(file, tuv.line, QStringLiteral("<tuv xml:lang=\"%1\"> in \"%2\": unknown language").arg(code, tuid));
            continue;
        }
        // Only the first variant of each language is kept, and seen also drives the check for
        // missing languages at the end.
        if (seen.contains(code)) {
            report.error(file, tuv.line, QStringLiteral("<tuv xml:lang=\"%1\"> in \"%2\": second text of that language")
                                             .arg(code, tuid));
            continue;
        }
        seen.insert(code);
        // The import takes the text of the variant's first child element, the <seg>.
        const SourceElement* seg = tuv.children.empty() ? nullptr : &tuv.children.front();
        // Rejects a missing first child or one that is not <seg>, any further child element, and
        // character data other than white space directly in <tuv>.
        if (!seg || seg->name != segName || tuv.children.size() > 1 || !tuv.text.trimmed().isEmpty()) {
            report.error(file, tuv.line, QStringLiteral("<tuv xml:lang=\"%1\"> in \"%2\": must hold exactly one <seg>")
                                             .arg(code, tuid));
            continue;
        }
        // A child element's text would not be in seg->text, which holds only the direct character
        // data of <seg>.
        if (!seg->children.empty()) {
            report.error(file, seg->line, QStringLiteral("<seg> in \"%1\" (%2): markup inside a text is not supported")
                                              .arg(tuid, code));
            continue;
        }
        // Findings of checkText do not keep the text from being recorded; the error count alone
        // stops main from writing.
        checkText(*seg, path, code, seg->text, defaultText);
        language(code).texts.push_back({tuid, seg->text});
    }
    // Every code of the language setting must appear in each unit that reaches readUnit.
    for (const QString& code : basics.languageCodes()) {
        if (!seen.contains(code))
            report.error(file, tu.line, QStringLiteral("<tu tuid=\"%1\">: no text in %2").arg(tuid, code));
    }
}

void Translations::checkText(const SourceElement& seg, const QString& path, const QString& code, const QString& text,
                             const QString& defaultText)
{
    // An empty or white-space-only text ends the checks here, so no marker messages are added for
    // it.
    if (text.trimmed().isEmpty()) {
        report.error(file, seg.line, QStringLiteral("<seg> in \"%1/\" (%2): empty text").arg(path, code));
        return;
    }
    // White space at either end is only a warning, and the text is kept as written.
    if (text != text.trimmed())
        report.warning(file, seg.line, QStringLiteral("<seg> in \"%1/\" (%2): text begins or ends with white space")
                                           .arg(path, code));
    // Example: default "Set %1 to %2" and translation "%2: %1" match; "Set %1" drops "%2"; "%1 %3
    // %2" gives "%3 has no argument". Sets ignore order and repetition.
    const QSet<QString> expected = markers(defaultText);
    const QSet<QString> actual = markers(text);
    if (!(expected - actual).isEmpty())
        report.error(file, seg.line, QStringLiteral("<seg> in \"%1/\" (%2): drops %3 of the default text")
                                         .arg(path, code, describe(expected - actual)));
    if (!(actual - expected).isEmpty())
        report.error(file, seg.line, QStringLiteral("<seg> in \"%1/\" (%2): %3 has no argument in the default text")
                                         .arg(path, code, describe(actual - expected)));
}

// One <language name="CODE"> per entry of languages, each with <txt attr="TUID"> children in the
// order the variants were read; the tuid keeps its trailing "/".
BxmlWriter::Element Translations::languagesTree() const
{
    BxmlWriter::Element root;
    root.name = QStringLiteral("languages");
    for (const Language& l : languages) {
        BxmlWriter::Element language;
        language.name = QStringLiteral("language");
        language.attributes.append({QStringLiteral("name"), l.code});
        for (const Text& t : l.texts) {
            BxmlWriter::Element txt;
            txt.name = QStringLiteral("txt");
            txt.text = t.text;
            txt.attributes.append({QStringLiteral("attr"), t.tuid});
            language.children.push_back(std::move(txt));
        }
        root.children.push_back(std::move(language));
    }
    return root;
}
