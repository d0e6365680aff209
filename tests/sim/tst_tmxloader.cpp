// The translators' TMX import: conversion of translation units into a languages tree, its texts
// taking the place of the current ones, and the import through the loader's file slot over the texts
// fixture repository (languages DE-DE, EN-GB and RU-RU; EN-GB active), with what the user is told
// and the icon it is told with.

#include "core/diagnostics/Diagnostics.h"
#include "core/texts/Basics.h"
#include "core/texts/I18nString.h"
#include "sim/TmxLoader.h"
#include "tests/support/RecordingIoManager.h"
#include "tests/support/StreamCapture.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

#include <sys/stat.h>

namespace {

// Holds basics.bxml and languages.bxml for the texts repository that init builds.
const QString fixtureDir = QStringLiteral(CORVEX_FIXTURE_DIR);
const QString translatorFile = QStringLiteral(CORVEX_TMX_FIXTURES "/translator.tmx");
// Paths without the trailing slash that TMX tuids carry; the slash is added where ids are compared
// with installed texts.
const BasicsPath mode("menus/main/mode");
const BasicsPath back("strings/dialog/back");
// What every import that installs texts says after its counts.
const QByteArray lasting = "the texts last until the device is switched off\n";

// Wraps units in a minimal TMX 1.4 document, so each row states only its units.
QByteArray tmx(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tmx version=\"1.4\"><header/><body>\n" + body
           + "\n</body></tmx>\n";
}

// A parse failure yields an empty tree, which QVERIFY(tree) in conversion then reports.
TagTree convert(const QByteArray& text)
{
    QDomDocument document;
    if (!document.setContent(text))
        return TagTree();
    return TmxLoader::convertTmx(document.documentElement());
}

// Language names in tree order, which the rows show is the order in which each language first
// occurs.
QStringList codes(const Tag* languages)
{
    QStringList list;
    for (const Tag* language = languages->subTag(); language; language = language->next())
        list.append(QString::fromLatin1(language->getAttribute("name", "")));
    return list;
}

// The texts of one unit in one language, in tree order.
QStringList textsOf(const Tag* languages, const QString& code, const QString& tuid)
{
    QStringList list;
    for (const Tag* language = languages->subTag(); language; language = language->next()) {
        // Codes compare exactly, so a tag the conversion upper-cased only matches the upper-case
        // code.
        if (code != QLatin1String(language->getAttribute("name", "")))
            continue;
        for (const Tag* txt = language->subTag(); txt; txt = txt->next()) {
            if (tuid == QString::fromUtf8(txt->getAttribute("attr", "")))
                list.append(QString::fromUtf8(txt->getText()));
        }
    }
    return list;
}

// A file of the test's own in `dir`.
QString write(const QTemporaryDir& dir, const QByteArray& content)
{
    // Every written file is review.tmx in the test's temporary directory; an empty path is
    // returned if it cannot be opened. The file is flushed and closed when `file` leaves scope,
    // before the path is used.
    QFile file(dir.filePath(QStringLiteral("review.tmx")));
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return file.fileName();
}

QByteArray readAll(const QString& file)
{
    QFile input(file);
    // Empty when the file cannot be read, so the comparisons that use it fail.
    return input.open(QIODevice::ReadOnly) ? input.readAll() : QByteArray();
}

} // namespace

class TestTmxLoader : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void conversion_data();
    void conversion();
    void firstOfDuplicateUnitsWins();
    void ownTranslationsRoundTrip();
    void translatorFileImportsAtOnce();
    void reviewFileReplacesOnlyItsTexts();
    void refused_data();
    void refused();
    void largestFileLoads();
    void notRegular_data();
    void notRegular();
    void told_data();
    void told();
    void missingFile();
    void outsideTextIsEscaped();
    void switchedOffWhileTheDialogWasOpen();
    void dialogOnlyWhileOn();

private:
    // Imports `file` and returns what the user was told on the standard output and the panel.
    QByteArray import(const QString& file);

    // Rebuilt for every test in init; the recording io manager outlives the others, and cleanup
    // checks its fatal stops last.
    std::unique_ptr<RecordingIoManager> io;
    std::unique_ptr<Basics> basics;
    std::unique_ptr<QWidget> panel;
    std::unique_ptr<TmxLoader> loader;
};

void TestTmxLoader::init()
{
    io = std::make_unique<RecordingIoManager>();
    basics = std::make_unique<Basics>(fixtureDir + "/basics.bxml", fixtureDir + "/languages.bxml");
    QVERIFY(basics->setActiveLanguage(QStringLiteral("EN-GB")));
    panel = std::make_unique<QWidget>();
    loader = std::make_unique<TmxLoader>(panel.get());
    // newTranslation goes straight to Basics, so a successful import installs its texts at once.
    connect(loader.get(), &TmxLoader::newTranslation, basics.get(), &Basics::replaceTranslation);
    // Drops messages from construction, so each test sees only its own.
    io->clear();
}

void TestTmxLoader::cleanup()
{
    // Teardown runs in the reverse order of construction.
    loader.reset();
    panel.reset();
    basics.reset();
    // No test may cause a fatal stop.
    QCOMPARE(io->fatalStops, 0);
    io.reset();
}

QByteArray TestTmxLoader::import(const QString& file)
{
    // Captures the standard output for the duration of the import.
    StreamCapture output(stdout);
    // Calls fileSelected by name, as a choice in the file dialog would, and runs it synchronously.
    if (!QMetaObject::invokeMethod(loader.get(), "fileSelected", Q_ARG(QString, file)))
        return "fileSelected not invoked";
    // The test log shares the standard output (the offscreen platform warns when a window shows):
    // the loader's own words are its one line.
    const QByteArray printed = output.finish();
    // The panel shows the same words, for a translator who started the program without a terminal.
    const QMessageBox& shown = loader->messageBox();
    // The box text plus a newline is the form the loader's line takes on the standard output.
    const QByteArray told = shown.text().toUtf8() + '\n';
    // If the box is hidden, allows markup, or the output does not begin with its text, returns
    // both texts, so the caller's QCOMPARE shows the mismatch.
    if (shown.isHidden() || shown.textFormat() != Qt::PlainText || !printed.startsWith(told))
        return "printed '" + printed + "', the panel shows '" + told + "'";
    return told;
}

void TestTmxLoader::conversion_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("tuid");
    QTest::addColumn<QStringList>("texts");

    // Only languages that occur appear, in order of first occurrence; FR-FR first occurs in unit
    // a/.
    QTest::newRow("two languages only")
        << QByteArray("<tu tuid='a/'><tuv xml:lang='EN-GB'><seg>A</seg></tuv><tuv xml:lang='FR-FR'><seg>Â</seg></tuv></tu>"
                      "<tu tuid='b/'><tuv xml:lang='FR-FR'><seg>B</seg></tuv></tu>")
        << QStringList{"EN-GB", "FR-FR"} << "FR-FR" << "b/" << QStringList{"B"};
    // A variant that is empty or has no segment still yields one empty text.
    QTest::newRow("empty variant")
        << QByteArray("<tu tuid='a/'><tuv xml:lang='EN-GB'/><tuv xml:lang='DE-DE'><seg>A</seg></tuv></tu>")
        << QStringList{"EN-GB", "DE-DE"} << "EN-GB" << "a/" << QStringList{""};
    QTest::newRow("notes and properties before the segment")
        << QByteArray("<tu tuid='a/'><tuv xml:lang='EN-GB'><note>n</note><prop type='x'>p</prop>"
                      "<seg>Line 1\nLine 2</seg></tuv></tu>")
        << QStringList{"EN-GB"} << "EN-GB" << "a/" << QStringList{"Line 1\nLine 2"};
    QTest::newRow("variant without a segment")
        << QByteArray("<tu tuid='a/'><tuv xml:lang='EN-GB'>loose text<note>n</note></tuv></tu>")
        << QStringList{"EN-GB"} << "EN-GB" << "a/" << QStringList{""};
    // Conversion keeps both duplicates in file order; which one is installed is decided later, as
    // firstOfDuplicateUnitsWins shows.
    QTest::newRow("duplicate units in file order")
        << QByteArray("<tu tuid='a/'><tuv xml:lang='EN-GB'><seg>first</seg></tuv></tu>"
                      "<tu tuid='a/'><tuv xml:lang='EN-GB'><seg>second</seg></tuv></tu>")
        << QStringList{"EN-GB"} << "EN-GB" << "a/" << QStringList{"first", "second"};
    // Tags are upper-cased, so de-DE and DE-DE merge, and DE-DE comes first because it occurred
    // first.
    QTest::newRow("letter case of language tags")
        << QByteArray("<tu tuid='a/'><tuv xml:lang='de-DE'><seg>eins</seg></tuv><tuv xml:lang='en-gb'><seg>one</seg></tuv></tu>"
                      "<tu tuid='a/'><tuv xml:lang='DE-DE'><seg>zwei</seg></tuv></tu>")
        << QStringList{"DE-DE", "EN-GB"} << "DE-DE" << "a/" << QStringList{"eins", "zwei"};
    // A unit without tuid converts with an empty attr.
    QTest::newRow("unit without tuid")
        << QByteArray("<tu><tuv xml:lang='EN-GB'><seg>x</seg></tuv></tu>")
        << QStringList{"EN-GB"} << "EN-GB" << "" << QStringList{"x"};
    // No units at all still gives a languages root with no children.
    QTest::newRow("no units") << QByteArray() << QStringList{} << "EN-GB" << "a/" << QStringList{};
}

void TestTmxLoader::conversion()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, code);
    QFETCH(QString, tuid);
    const TagTree tree = convert(tmx(body));
    // Every row gives a tree whose root is named languages, even without units.
    QVERIFY(tree);
    QCOMPARE(QByteArray(tree->getName()), QByteArray("languages"));
    QTEST(codes(tree.get()), "languages");
    QTEST(textsOf(tree.get(), code, tuid), "texts");
}

void TestTmxLoader::firstOfDuplicateUnitsWins()
{
    QTemporaryDir dir;
    const QString file = write(dir, tmx("<tu tuid='menus/main/mode/'><tuv xml:lang='EN-GB'><seg>Early</seg></tuv></tu>"
                                        "<tu tuid='menus/main/mode/'><tuv xml:lang='EN-GB'><seg>Late</seg></tuv></tu>"));
    // The two duplicate units count as one text, and the earlier one is installed.
    QCOMPARE(import(file), "loaded 1 text in EN-GB from '" + file.toUtf8() + "'\n" + lasting);
    QCOMPARE(I18nString(mode).qstring(), QStringLiteral("Early"));
}

void TestTmxLoader::ownTranslationsRoundTrip()
{
    QDomDocument document;
    // Converting the project's source TMX must reproduce the compiled resource byte for byte.
    QVERIFY(document.setContent(readAll(QStringLiteral(CORVEX_SOURCE_DIR "/resources/languages.tmx"))));
    const TagTree tree = TmxLoader::convertTmx(document.documentElement());
    const QByteArray compiled = readAll(QStringLiteral(":languages.bxml"));
    QVERIFY(compiled.size() > 10000);
    // Compares the bytes from the tree's root, as many as the compiled file has, with that file.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(tree.get()), compiled.size()), compiled);
    QCOMPARE(codes(tree.get()),
             QStringList({"DE-DE", "EN-GB", "FR-FR", "NL-NL", "ES-ES", "PT-BR", "PL-PL", "RU-RU", "CS-CS"}));
}

void TestTmxLoader::translatorFileImportsAtOnce()
{
    // An I18nString made before the import shows the new text afterwards, so texts already on
    // screen update.
    const I18nString shown(mode);
    QCOMPARE(shown.qstring(), QStringLiteral("Mode"));
    QSignalSpy changed(basics.get(), &Basics::languageChanged);
    // Counts are given per language in tree order, with the file's name and the lasting line after
    // them.
    QCOMPARE(import(translatorFile), "loaded 14 texts in DE-DE, 14 texts in EN-GB, 14 texts in RU-RU from '"
                                         + translatorFile.toUtf8() + "'\n" + lasting);
    QCOMPARE(loader->messageBox().icon(), QMessageBox::Information);
    QCOMPARE(shown.qstring(), QStringLiteral("Operating mode"));
    // The import does not change the active language.
    QCOMPARE(basics->activeLanguageName(), QStringLiteral("EN-GB"));
    QVERIFY(!changed.isEmpty());
    QVERIFY(basics->setActiveLanguage(QStringLiteral("RU-RU")));
    QCOMPARE(shown.qstring(), QStringLiteral("Режим"));
    // One info message announces the load; no warning is logged.
    QCOMPARE(io->messages(Diagnostics::Info),
             QByteArrayList{"\"loading translation from '" + translatorFile.toUtf8() + "'\""});
    QVERIFY(io->messages(Diagnostics::Warning).isEmpty());
}

void TestTmxLoader::reviewFileReplacesOnlyItsTexts()
{
    // A reviewer's file: one changed text in two languages, one in a language the device does not have.
    QTemporaryDir dir;
    // The tag ru-RU still matches RU-RU after upper-casing; FR-FR is not a device language.
    const QString file = write(dir, tmx("<tu tuid='menus/main/mode/'><tuv xml:lang='EN-GB'><seg>Operating mode</seg></tuv>"
                                        "<tuv xml:lang='ru-RU'><seg>Режим работы</seg></tuv></tu>"
                                        "<tu tuid='strings/dialog/back/'><tuv xml:lang='FR-FR'><seg>retour</seg></tuv></tu>"));
    const I18nString shownMode(mode);
    const I18nString shownBack(back);
    // Unknown languages follow the lasting line as a counted list, one quoted name per line.
    QCOMPARE(import(file), "loaded 1 text in EN-GB, 1 text in RU-RU from '" + file.toUtf8() + "'\n" + lasting
                               + "1 unknown language skipped:\n'FR-FR'\n");
    QCOMPARE(basics->activeLanguageName(), QStringLiteral("EN-GB"));
    QCOMPARE(shownMode.qstring(), QStringLiteral("Operating mode"));
    QCOMPARE(shownBack.qstring(), QStringLiteral("back")); // not in the file: kept
    QVERIFY(basics->setActiveLanguage(QStringLiteral("RU-RU")));
    QCOMPARE(shownMode.qstring(), QStringLiteral("Режим работы"));
    QCOMPARE(shownBack.qstring(), QStringLiteral("назад"));
    QVERIFY(basics->setActiveLanguage(QStringLiteral("DE-DE"))); // not in the file at all: untouched
    QCOMPARE(shownMode.qstring(), QStringLiteral("Modus"));
    QVERIFY(!basics->setActiveLanguage(QStringLiteral("FR-FR"))); // skipped, not added
    // Exactly one warning, naming FR-FR.
    QCOMPARE(io->messages(Diagnostics::Warning), QByteArrayList{"\"language 'FR-FR' not found\""});

    // The same file again changes nothing more, and every text is still there.
    const int texts = int(basics->getAllTranslatables().size());
    QVERIFY(basics->setActiveLanguage(QStringLiteral("EN-GB")));
    import(file);
    for (const BasicsPath& path : basics->getAllTranslatables())
        QVERIFY2(basics->getTranslation(path), qPrintable(path.qstring()));
    QCOMPARE(int(basics->getAllTranslatables().size()), texts);
    QCOMPARE(shownMode.qstring(), QStringLiteral("Operating mode"));
}

void TestTmxLoader::refused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("warning");
    QTest::addColumn<QByteArray>("told");

    // Malformed XML reports the parser's position; only its line is pinned, not the column.
    QTest::newRow("malformed")
        << QByteArray("<?xml version=\"1.0\"?>\n<tmx>\n  <body>\n    <tu tuid='a/'></tuv>\n</tmx>\n")
        << QByteArray("at line 4, column ") << QByteArray("not loaded: error at line 4, column ");
    // A well-formed file without units is refused alike, whether it is TMX or not.
    QTest::newRow("no translation units") << tmx("") << QByteArray("not loaded: it holds no translations")
                                          << QByteArray("not loaded: it holds no translations\n");
    QTest::newRow("no TMX at all") << QByteArray("<html><body>x</body></html>")
                                   << QByteArray("not loaded: it holds no translations")
                                   << QByteArray("not loaded: it holds no translations\n");

    // Read and parsed in the GUI thread: only what the parser handles at once.
    const QByteArray unit = "<tu tuid='menus/main/mode/'><tuv xml:lang='EN-GB'><seg>Operating mode</seg></tuv></tu>";
    // tmx, body, tu, tuv, seg and four hi make nine levels, one more than the limit of eight.
    QTest::newRow("nine levels deep")
        << tmx("<tu tuid='menus/main/mode/'><tuv xml:lang='EN-GB'><seg><hi><hi><hi><hi>x</hi></hi></hi></hi></seg></tuv></tu>")
        << QByteArray("not loaded: it is nested deeper than 8 elements")
        << QByteArray("not loaded: it is nested deeper than 8 elements\n");
    // Any entity declaration is refused, whatever its size.
    QTest::newRow("declared entity")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE tmx [<!ENTITY a \"aaaaaaaa\">]>\n<tmx><body>"
                      "<tu tuid='menus/main/mode/'><tuv xml:lang='EN-GB'><seg>&a;&a;&a;&a;</seg></tuv></tu></body></tmx>")
        << QByteArray("not loaded: it declares entities") << QByteArray("not loaded: it declares entities\n");
    // The padding makes the file exactly one byte larger than maxFileSize, the limit the message
    // names.
    QTest::newRow("one byte too many")
        << tmx(unit + QByteArray(TmxLoader::maxFileSize - tmx(unit).size() + 1, ' '))
        << QByteArray("not loaded: it has more than 1048576 bytes")
        << QByteArray("not loaded: it has more than 1048576 bytes\n");
}

void TestTmxLoader::refused()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, warning);
    QFETCH(QByteArray, told);
    QTemporaryDir dir;
    const QString file = write(dir, content);
    const I18nString shown(mode);
    QCOMPARE(shown.qstring(), QStringLiteral("Mode"));
    // A refused file emits no translation, changes no language and leaves shown texts as they
    // were.
    QSignalSpy installed(loader.get(), &TmxLoader::newTranslation);
    const int count = basics->languageChangeCount();

    const QByteArray output = import(file);
    QVERIFY(installed.isEmpty());
    QCOMPARE(basics->languageChangeCount(), count);
    QCOMPARE(shown.qstring(), QStringLiteral("Mode"));
    const QByteArrayList warnings = io->messages(Diagnostics::Warning);
    // Exactly one warning, naming the reason and the file; the output starts with the same reason,
    // and the box shows a warning icon.
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(warning), warnings.first().constData());
    QVERIFY(warnings.first().contains(file.toUtf8()));
    QVERIFY2(output.startsWith("translation from '" + file.toUtf8() + "' " + told), output.constData());
    QCOMPARE(loader->messageBox().icon(), QMessageBox::Warning);
}

void TestTmxLoader::largestFileLoads()
{
    // A tool's export with an external document type, eight levels deep, of the largest size read.
    const QByteArray head = "<?xml version=\"1.0\"?>\n<!DOCTYPE tmx SYSTEM \"tmx14.dtd\">\n<tmx version=\"1.4\"><body>"
                            "<tu tuid='menus/main/mode/'><tuv xml:lang='EN-GB'><seg><hi><hi><hi>Operating mode</hi></hi></hi>"
                            "</seg></tuv></tu>";
    const QByteArray tail = "</body></tmx>\n";
    QTemporaryDir dir;
    // The padding between the units fills the file to exactly maxFileSize.
    const QString file = write(dir, head + QByteArray(TmxLoader::maxFileSize - head.size() - tail.size(), ' ') + tail);
    QCOMPARE(QFileInfo(file).size(), qint64(TmxLoader::maxFileSize));
    QCOMPARE(import(file), "loaded 1 text in EN-GB from '" + file.toUtf8() + "'\n" + lasting);
    QCOMPARE(I18nString(mode).qstring(), QStringLiteral("Operating mode"));
    QVERIFY(io->messages(Diagnostics::Warning).isEmpty());
}

void TestTmxLoader::notRegular_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "fifo";
    // /dev/null is used as a path as it stands; the FIFO and the directory are made in the
    // temporary directory.
    QTest::newRow("device") << "/dev/null";
    QTest::newRow("directory") << "directory";
}

void TestTmxLoader::notRegular()
{
    // Picked in the dialog, or planted under a name a translator expects: a pipe without a writer
    // must not block the device.
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString file = kind;
    if (kind == "fifo") {
        file = dir.filePath(QStringLiteral("languages.tmx"));
        // A FIFO without a writer, named like the project's own translations: opening it for
        // reading would block, so it must be refused by its type first.
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else if (kind == "directory") {
        file = dir.path();
    }
    QSignalSpy installed(loader.get(), &TmxLoader::newTranslation);
    // The refusal and its message are the same for all three kinds.
    QCOMPARE(import(file), "translation from '" + file.toUtf8() + "' not loaded: it is no regular file\n");
    QCOMPARE(loader->messageBox().icon(), QMessageBox::Warning);
    QVERIFY(installed.isEmpty());
    QCOMPARE(io->messages(Diagnostics::Warning),
             QByteArrayList{"\"translation from '" + file.toUtf8() + "' not loaded: it is no regular file\""});
}

void TestTmxLoader::told_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("told"); // %1 stands for the file
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("installed");

    const int information = QMessageBox::Information;
    const int warning = QMessageBox::Warning;
    const QByteArray known = "<tu tuid='menus/main/mode/'><tuv xml:lang='EN-GB'><seg>Operating mode</seg></tuv></tu>";
    // Builds a unit whose text is x, in EN-GB by default.
    auto unit = [](const QByteArray& tuid, const QByteArray& code = "EN-GB") {
        return "<tu tuid='" + tuid + "'><tuv xml:lang='" + code + "'><seg>x</seg></tuv></tu>";
    };
    // known plus back gives 2 EN-GB texts, the duplicate back counting once; DE-DE has 1.
    // Languages are listed by first occurrence, and 1 takes the singular.
    QTest::newRow("counts per language")
        << known + unit("strings/dialog/back/", "DE-DE") + unit("strings/dialog/back/") + unit("strings/dialog/back/")
        << "loaded 2 texts in EN-GB, 1 text in DE-DE from '%1'\n" + lasting << information << true;
    // XX-XX and xx-xx upper-case to the same code, so one unknown language is named.
    QTest::newRow("language the device does not have")
        << known + unit("menus/main/mode/", "XX-XX") + unit("strings/dialog/back/", "xx-xx")
        << "loaded 1 text in EN-GB from '%1'\n" + lasting + "1 unknown language skipped:\n'XX-XX'\n" << information
        << true;
    // A variant without xml:lang counts as an unknown language with an empty code.
    QTest::newRow("variant without a language")
        << known + "<tu tuid='strings/dialog/back/'><tuv><seg>x</seg></tuv></tu>"
        << "loaded 1 text in EN-GB from '%1'\n" + lasting + "1 unknown language skipped:\n''\n" << information << true;
    // With nothing known, nothing is installed, the icon is a warning, and the unknown languages
    // are named in first-seen order.
    QTest::newRow("only languages the device does not have")
        << unit("menus/main/mode/", "XX-XX") + unit("menus/main/mode/", "FR-FR") + unit("strings/dialog/back/", "XX-XX")
        << QByteArray("translation from '%1' not loaded: it holds no known texts\n"
                      "2 unknown languages skipped:\n'XX-XX'\n'FR-FR'\n")
        << warning << false;
    // Each unknown id is named once, in first-seen order, whatever its language.
    QTest::newRow("mistyped ids")
        << known + unit("menus/main/mdoe/") + unit("strings/dialog/bakc/", "RU-RU") + unit("menus/main/mdoe/")
        << "loaded 1 text in EN-GB from '%1'\n" + lasting
               + "2 unknown ids skipped:\n'menus/main/mdoe/'\n'strings/dialog/bakc/'\n"
        << information << true;
    // A missing tuid is an empty id, and an id without its trailing slash matches no text.
    QTest::newRow("no id and no slash")
        << known + "<tu><tuv xml:lang='EN-GB'><seg>x</seg></tuv></tu>" + unit("menus/main/mode")
        << "loaded 1 text in EN-GB from '%1'\n" + lasting + "2 unknown ids skipped:\n''\n'menus/main/mode'\n"
        << information << true;
    // Control characters in an id are shown as \x with two hex digits, so a named id cannot break
    // the output into more lines.
    QTest::newRow("control characters")
        << known + unit("menus/&#10;main&#9;/&#x9b;31m&#x7f;/")
        << "loaded 1 text in EN-GB from '%1'\n" + lasting + "1 unknown id skipped:\n'menus/\\x0amain\\x09/\\x9b31m\\x7f/'\n"
        << information << true;
    // Lists name the first three entries and count the rest: seven unknown ids show a/, b/, c/ and
    // 4 more; four unknown languages show three and 1 more.
    QTest::newRow("many named in part")
        << unit("a/") + unit("b/") + known + unit("c/") + unit("d/") + unit("e/") + unit("f/") + unit("g/")
           + unit("a/", "A-A") + unit("a/", "B-B") + unit("a/", "C-C") + unit("a/", "D-D")
        << "loaded 1 text in EN-GB from '%1'\n" + lasting
               + "7 unknown ids skipped:\n'a/'\n'b/'\n'c/'\nand 4 more\n"
                 "4 unknown languages skipped:\n'A-A'\n'B-B'\n'C-C'\nand 1 more\n"
        << information << true;
    // Only unknown ids: refused with a warning icon and nothing installed.
    QTest::newRow("only unknown ids")
        << unit("menus/main/mdoe/") + unit("strings/dialog/bakc/", "DE-DE")
        << QByteArray("translation from '%1' not loaded: it holds no known texts\n"
                      "2 unknown ids skipped:\n'menus/main/mdoe/'\n'strings/dialog/bakc/'\n")
        << warning << false;
}

void TestTmxLoader::told()
{
    // What the user is told of each kind of file, and what it installs: units whose id matches no
    // text of the device, or whose language the device does not have, are counted apart and named,
    // so that a mistyped id or language tag is seen; such units are not installed.
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, told);
    QFETCH(bool, installed);
    QTemporaryDir dir;
    const QString file = write(dir, tmx(body));
    QSignalSpy spy(loader.get(), &TmxLoader::newTranslation);
    // Puts the real file path in place of %1 before comparing.
    QCOMPARE(import(file), told.replace("%1", file.toUtf8()));
    QTEST(int(loader->messageBox().icon()), "icon");
    QCOMPARE(spy.size(), installed ? 1 : 0);
    QCOMPARE(I18nString(mode).qstring(), installed ? QStringLiteral("Operating mode") : QStringLiteral("Mode"));
    // Every installed text's attr must be a known path plus slash, so no unknown unit was
    // installed, and the languages stay the repository's three.
    QSet<QByteArray> keys;
    for (const BasicsPath& path : basics->getAllTranslatables())
        keys.insert(path.latin1() + '/');
    QStringList languages;
    for (const Tag* language = basics->translations()->subTag(); language; language = language->next()) {
        languages.append(QString::fromLatin1(language->getAttribute("name", "")));
        for (const Tag* txt = language->subTag(); txt; txt = txt->next())
            QVERIFY2(keys.contains(txt->getAttribute("attr", "")), txt->getAttribute("attr", ""));
    }
    QCOMPARE(languages, QStringList({"DE-DE", "EN-GB", "RU-RU"}));
}

void TestTmxLoader::missingFile()
{
    // A path under a directory that does not exist, so reading fails.
    const QString file = QStringLiteral("/nonexistent/languages.tmx");
    QSignalSpy installed(loader.get(), &TmxLoader::newTranslation);
    QCOMPARE(import(file), "translation from '" + file.toUtf8() + "' not loaded: the file cannot be read\n");
    QCOMPARE(loader->messageBox().icon(), QMessageBox::Warning);
    QVERIFY(installed.isEmpty());
    // The log words the failure differently from what the user is told.
    QCOMPARE(io->messages(Diagnostics::Warning),
             QByteArrayList{"\"failed to read translation from '" + file.toUtf8() + "'\""});
}

void TestTmxLoader::outsideTextIsEscaped()
{
    // The file's name and its language codes reach the log and the standard output escaped.
    QTemporaryDir dir;
    // A file name with a newline and a bracketed prefix; it must appear escaped, with the newline
    // as \x0a.
    QFile file(dir.filePath(QStringLiteral("a\n[   0.000][forged].tmx")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The language code carries CR and LF; the expected output shows it upper-cased and escaped.
    file.write(tmx("<tu tuid=\"menus/main/mode/\"><tuv xml:lang=\"de&#13;&#10;[forged]\"><seg>x</seg></tuv></tu>"));
    file.close();
    const QByteArray name = dir.path().toUtf8() + "/a\\x0a[   0.000][forged].tmx";
    QCOMPARE(import(file.fileName()), "translation from '" + name + "' not loaded: it holds no known texts\n"
                                      "1 unknown language skipped:\n'DE\\x0d\\x0a[FORGED]'\n");
    QCOMPARE(io->messages(Diagnostics::Info), QByteArrayList{"\"loading translation from '" + name + "'\""});
}

void TestTmxLoader::switchedOffWhileTheDialogWasOpen()
{
    QSignalSpy installed(loader.get(), &TmxLoader::newTranslation);
    // With Basics gone, as after switching off while the dialog was open, the loader refuses the
    // file.
    basics.reset();
    QCOMPARE(import(translatorFile), "translation from '" + translatorFile.toUtf8() + "' not loaded: the device is switched off\n");
    QCOMPARE(loader->messageBox().icon(), QMessageBox::Warning);
    QVERIFY(installed.isEmpty());
    QCOMPARE(io->messages(Diagnostics::Warning),
             QByteArrayList{"\"translation from '" + translatorFile.toUtf8() + "' not loaded: the device is switched off\""});
}

void TestTmxLoader::dialogOnlyWhileOn()
{
    // The dialog belongs to the loader; its title and its single filter are fixed.
    QFileDialog& dialog = loader->fileDialog();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("open TMX-file"));
    QCOMPARE(dialog.nameFilters(), QStringList{"*.tmx"});
    // load shows the dialog without modality, so the device stays usable while it is open.
    loader->load();
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.isModal());
    QSignalSpy installed(loader.get(), &TmxLoader::newTranslation);
    // Rejecting the dialog emits no translation.
    dialog.reject(); // cancelled: nothing imported
    QVERIFY(!dialog.isVisible());
    QVERIFY(installed.isEmpty());

    // Once the device is off, load does not show the dialog.
    basics.reset();
    loader->load();
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(TestTmxLoader)
#include "tst_tmxloader.moc"
