// corvex-bxmlc: compiles the repository document and its translations into the tag-tree documents
// of the device bundle and generates the PATH constants, refusing sources that break the schema or
// a reference.

#include "core/texts/BxmlWriter.h"
#include "tools/bxmlc/BasicsChecker.h"
#include "tools/bxmlc/PathGenerator.h"
#include "tools/bxmlc/Report.h"
#include "tools/bxmlc/SourceReader.h"
#include "tools/bxmlc/Translations.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace {

// Printed by --help and after a usage error; the exit statuses it names are the ones main returns
// below.
const char* const description =
    "Compiles the basics document (hand-written XML) and the translations (TMX 1.4) into the\n"
    "tag-tree documents basics.bxml and languages.bxml, and generates the PATH constants.\n"
    "\n"
    "Both sources are always checked; every finding is printed as \"file:line: error: text\"\n"
    "naming the element. The exit status is 1 when there is an error (nothing is written then),\n"
    "2 for a wrong command line, else 0.\n"
    "\n"
    "Checks of the basics document: elements, parents and attributes of the schema; children of\n"
    "<global> in the order strings, menus, encoderfields efMain/efCFlow/efFlowCal, settings;\n"
    "at most one <txt> per element, one per <string>, none empty; path components (lid, else the\n"
    "element name) are identifiers and unique among siblings; paths shorter than 100 characters;\n"
    "unique PATH constant names; every setting reference (fromSetting, edit, checkbox, view, opt,\n"
    "setting) names a setting; pictures (img, IMG, big_img) are \":name\" and, given --pictures,\n"
    "in the device bundle; defaults and presets are valid values (in the limits and on the step\n"
    "grid, or one of the values); preset modes are ALL_MODES or ventilation modes; 66 settings,\n"
    "35 of them persistent.\n"
    "Checks of the translations: every <tu tuid=\"PATH/\"> names an element with a <txt>, once;\n"
    "every such element has a unit with exactly one non-empty <seg> per language; the languages\n"
    "appear in the order of the language setting's values (DE-DE, EN-GB, ...); a translation keeps\n"
    "every \"%1\" of the default text and adds none.\n"
    "\n"
    "Example (check only):\n"
    "  corvex-bxmlc --check resources/basics.xml resources/languages.tmx";

// Writes `data` unless the file already holds exactly that, so an unchanged output does not make
// the build recompile what depends on it.
bool writeIfChanged(const QString& name, const QByteArray& data)
{
    // A file that cannot be opened or that differs is rewritten; an identical file is left alone
    // and keeps its modification time.
    QFile existing(name);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == data)
        return true;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier output in place.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        std::fprintf(stderr, "%s: error: cannot write: %s\n", qUtf8Printable(name), qUtf8Printable(file.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvex-bxmlc"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(description));
    parser.addHelpOption();
    const QCommandLineOption check(QStringLiteral("check"), QStringLiteral("Check both sources, write nothing."));
    const QCommandLineOption basicsOut(QStringLiteral("basics-out"), QStringLiteral("Write basics.bxml to <file>."),
                                       QStringLiteral("file"));
    const QCommandLineOption languagesOut(QStringLiteral("languages-out"),
                                          QStringLiteral("Write languages.bxml to <file>."), QStringLiteral("file"));
    const QCommandLineOption pathHeader(QStringLiteral("path-header"),
                                        QStringLiteral("Write the PATH constants' header to <file>."),
                                        QStringLiteral("file"));
    const QCommandLineOption pathSource(QStringLiteral("path-source"),
                                        QStringLiteral("Write the PATH constants' definitions to <file>."),
                                        QStringLiteral("file"));
    // This option has a default, so parser.value gives "resources/Path.h" when it is not given; it
    // does not count as an output.
    const QCommandLineOption pathInclude(QStringLiteral("path-include"),
                                         QStringLiteral("How the definitions include the header (default "
                                                        "\"resources/Path.h\")."),
                                         QStringLiteral("include"), QStringLiteral("resources/Path.h"));
    const QCommandLineOption pictures(QStringLiteral("pictures"),
                                      QStringLiteral("Comma-separated picture names of the device bundle "
                                                     "(without \":\"); pictures are then checked against them."),
                                      QStringLiteral("names"));
    const QCommandLineOption counts(QStringLiteral("counts"),
                                    QStringLiteral("Expected numbers of settings and of persistent settings "
                                                   "(default 66/35; other values for test documents)."),
                                    QStringLiteral("settings/persistent"), QStringLiteral("66/35"));
    parser.addOptions({check, basicsOut, languagesOut, pathHeader, pathSource, pathInclude, pictures, counts});
    parser.addPositionalArgument(QStringLiteral("basics.xml"), QStringLiteral("The basics document."));
    parser.addPositionalArgument(QStringLiteral("languages.tmx"), QStringLiteral("The translations."));
    // process handles --help and unknown options itself and ends the program there.
    parser.process(app);

    const QStringList inputs = parser.positionalArguments();
    // Only the four output options count as writing; --path-include, --pictures and --counts do
    // not.
    const bool writing = parser.isSet(basicsOut) || parser.isSet(languagesOut) || parser.isSet(pathHeader)
        || parser.isSet(pathSource);
    // --check together with an output is a usage error, and so is neither of them; any number of
    // sources other than two is one as well.
    if (inputs.size() != 2 || (parser.isSet(check) == writing)) {
        std::fprintf(stderr, "corvex-bxmlc: give both sources and either --check or at least one output.\n\n%s",
                     qUtf8Printable(parser.helpText()));
        return 2;
    }

    // Example: "66/35" gives 66 and 35; "66" leaves value(1) empty, so toInt fails; "66/35/1" has
    // three parts and is rejected.
    const QStringList expected = parser.value(counts).split(QLatin1Char('/'));
    bool settingsOk = false;
    bool persistentOk = false;
    const int settingCount = expected.value(0).toInt(&settingsOk);
    const int persistentCount = expected.value(1).toInt(&persistentOk);
    if (expected.size() != 2 || !settingsOk || !persistentOk) {
        std::fprintf(stderr, "corvex-bxmlc: --counts takes two numbers such as 66/35.\n");
        return 2;
    }

    const QString basicsFile = inputs.at(0);
    const QString languagesFile = inputs.at(1);
    QSet<QString> pictureNames;
    // Empty parts are skipped, so an unset --pictures gives an empty set, which the checker takes
    // as no picture check; "a, b" gives "a" and "b".
    for (const QString& name : parser.value(pictures).split(QLatin1Char(','), Qt::SkipEmptyParts))
        pictureNames.insert(name.trimmed());

    Report report;
    SourceElement basicsSource;
    SourceElement tmxSource;
    // Both sources are read before either result is tested, so the syntax errors of both files are
    // reported in one run.
    const bool basicsRead = SourceReader::read(basicsFile, basicsSource, report);
    const bool tmxRead = SourceReader::read(languagesFile, tmxSource, report);
    // Without a basics tree there is nothing to check the translations against, so the run ends
    // here.
    if (!basicsRead) {
        std::fprintf(stderr, "corvex-bxmlc: %d error(s)\n", report.errors());
        return 1;
    }
    BasicsChecker basics(basicsFile, basicsSource, pictureNames, report);
    // Set before check, so that the checker compares with these counts instead of its defaults.
    basics.expectCounts(settingCount, persistentCount);
    basics.check();
    // Built even when the TMX file could not be read; check is then skipped, the read error
    // already counts, and the run returns 1 below before languagesTree is used.
    Translations translations(languagesFile, tmxSource, basics, report);
    if (tmxRead)
        translations.check();
    // No file is written when either source has an error; warnings alone do not stop the run.
    if (report.errors() > 0) {
        std::fprintf(stderr, "corvex-bxmlc: %d error(s), %d warning(s)\n", report.errors(), report.warnings());
        return 1;
    }
    if (parser.isSet(check)) {
        std::fprintf(stderr, "corvex-bxmlc: %d paths, %d texts in %d languages; %d warning(s), no errors\n",
                     int(basics.paths().size()), int(basics.translatables().size()),
                     int(basics.languageCodes().size()), report.warnings());
        return 0;
    }

    bool ok = true;
    // "ok = write && ok" makes the call first, so each requested output is tried even after an
    // earlier one failed, and any failure still gives exit status 1.
    if (parser.isSet(basicsOut)) {
        // The basics document is written as read, except that only txt elements keep their text.
        const BxmlWriter writer(basicsSource.toWriterElement());
        ok = writeIfChanged(parser.value(basicsOut), QByteArray(writer.data(), writer.size())) && ok;
    }
    if (parser.isSet(languagesOut)) {
        const BxmlWriter writer(translations.languagesTree());
        ok = writeIfChanged(parser.value(languagesOut), QByteArray(writer.data(), writer.size())) && ok;
    }
    // The PATH files come from the checked paths; the generator is built even when no PATH option
    // is given.
    const PathGenerator generator(basics.paths(), parser.value(pathInclude));
    if (parser.isSet(pathHeader))
        ok = writeIfChanged(parser.value(pathHeader), generator.header()) && ok;
    if (parser.isSet(pathSource))
        ok = writeIfChanged(parser.value(pathSource), generator.source()) && ok;
    return ok ? 0 : 1;
}
