// The repository compiler: each fault in a source stops it with a message naming the element and
// its line, nothing is written then, and the outputs follow the sources exactly.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Directory of the fixture sources, fixed at build time. Tests only read from it; every altered
// copy and every output goes to the temporary directory instead.
const QString fixtures = QStringLiteral(CORVEX_FIXTURE_SOURCES);

// Aborts the whole test program through qFatal when the file cannot be opened. A missing fixture
// therefore never reaches a test as an empty source that might happen to pass.
QByteArray readAll(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(name));
    return file.readAll();
}

// A short write counts as a failure too, so a test never feeds the compiler a truncated copy.
void writeAll(const QString& name, const QByteArray& data)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(name));
}

// Outcome of one compiler run. Standard output is not kept, only standard error, which holds every
// message the tests look for.
struct Run
{
    // Stays -1 when the compiler crashed instead of exiting. No test expects -1, since each
    // expects 0, 1 or 2.
    int exitCode = -1;
    QString errors;
};

// Runs the compiler binary named by CORVEX_BXMLC with the given arguments and blocks until it
// ends. A run still going after 60 seconds aborts the test program rather than returning a partial
// result.
Run compile(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(CORVEX_BXMLC), arguments);
    if (!process.waitForFinished(60000))
        qFatal("compiler did not finish");
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

class TestBxmlc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void faults_data();
    void faults();
    void deviceCountsApply();
    void outputsFollowTheSource();
    void commandLine();

private:
    // Shared by all test functions: faults rewrites faulty.xml, faulty.tmx and out.bxml here for
    // every row, and outputsFollowTheSource keeps its own prefixed files.
    QTemporaryDir dir;
    // Raw bytes of the two fixture sources, read once in initTestCase. Each test edits a copy, so
    // these stay as read.
    QByteArray basics;
    QByteArray languages;
};

void TestBxmlc::initTestCase()
{
    QVERIFY(dir.isValid());
    basics = readAll(fixtures + QStringLiteral("/basics.xml"));
    languages = readAll(fixtures + QStringLiteral("/languages.tmx"));
    // The fixture itself is clean.
    const Run run = compile({"--check", "--counts", "6/4", fixtures + "/basics.xml", fixtures + "/languages.tmx"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
}

void TestBxmlc::faults_data()
{
    // In each row, inTmx picks the source to edit. The first occurrence of from is replaced by to,
    // and message must appear somewhere in the compiler's standard error.
    QTest::addColumn<bool>("inTmx");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("message");
    // basics.xml
    QTest::newRow("order of global") << false << QByteArray("<encoderfields lid=\"efCFlow\">")
                                     << QByteArray("<encoderfields lid=\"efCflow\">")
                                     << "<encoderfields lid=\"efCflow\">: expected <encoderfields lid=\"efCFlow\">";
    QTest::newRow("second txt") << false << QByteArray("<string lid=\"ok\"><txt>ok</txt>")
                                << QByteArray("<string lid=\"ok\"><txt>ok</txt><txt>OK</txt>")
                                << "<txt>: a second <txt> in \"strings/dialog/ok\"";
    QTest::newRow("string without txt") << false << QByteArray("<string lid=\"ok\"><txt>ok</txt></string>")
                                        << QByteArray("<string lid=\"ok\"></string>")
                                        << "<string lid=\"ok\">: a <string> needs a <txt>";
    QTest::newRow("empty txt") << false << QByteArray("<txt>PEEP</txt>") << QByteArray("<txt> </txt>")
                               << "<txt>: empty text";
    QTest::newRow("sibling lids") << false << QByteArray("<string lid=\"back\">") << QByteArray("<string lid=\"ok\">")
                                  << "<string lid=\"ok\">: \"ok\" already names the element of line";
    // The 90-character lid makes the whole repository path too long. The count in the message is
    // that of the full path, not of the lid alone.
    QTest::newRow("path length") << false << QByteArray("<string lid=\"lines\">")
                                 << QByteArray("<string lid=\"" + QByteArray(90, 'l') + "\">")
                                 << "has 103 characters, at most 99 are allowed";
    QTest::newRow("unknown element") << false << QByteArray("<preset lid=\"ALL_MODES\"")
                                     << QByteArray("<prest lid=\"ALL_MODES\"") << "<prest lid=\"ALL_MODES\">: unknown element";
    QTest::newRow("misplaced element") << false << QByteArray("<edit lid=\"peep\" setting=\"peep\"/>")
                                       << QByteArray("<item lid=\"peep\" edit=\"peep\"/>")
                                       << "<item lid=\"peep\">: may not stand in <encoderfields>";
    QTest::newRow("unknown attribute") << false << QByteArray("wide=\"\"") << QByteArray("wdie=\"\"")
                                       << "<menu lid=\"main\">: attribute \"wdie\" is not allowed here";
    QTest::newRow("flag with value") << false << QByteArray("unit=\"mbar\" pers=\"\"")
                                     << QByteArray("unit=\"mbar\" pers=\"yes\"")
                                     << "<setting lid=\"peep\">: flag \"pers\" takes an empty value";
    QTest::newRow("sub-menu with lid") << false << QByteArray("<menu fromSetting") << QByteArray("<menu lid=\"x\" fromSetting")
                                       << "<menu lid=\"x\">: a sub-menu has no \"lid\"";
    QTest::newRow("edit reference") << false << QByteArray("edit=\"peep\"") << QByteArray("edit=\"peeep\"")
                                    << "<item lid=\"peep\">: edit=\"peeep\": no setting \"settings/peeep\"";
    QTest::newRow("value list reference") << false << QByteArray("fromSetting=\"language\"")
                                          << QByteArray("fromSetting=\"freq\"")
                                          << "<menu>: fromSetting=\"freq\": that setting has no values to list";
    // The following lines are part of the match so that the edit closing the encoderfields before
    // efCFlow is the one replaced.
    QTest::newRow("encoder reference") << false << QByteArray("<edit lid=\"freq\" setting=\"freq\"/>\n  </encoderfields>\n  <encoderfields lid=\"efCFlow\">")
                                       << QByteArray("<edit lid=\"freq\" setting=\"frq\"/>\n  </encoderfields>\n  <encoderfields lid=\"efCFlow\">")
                                       << "<edit lid=\"freq\">: setting=\"frq\": no setting \"settings/frq\"";
    QTest::newRow("picture form") << false << QByteArray("img=\":menu-button\"") << QByteArray("img=\"menu-button\"")
                                  << "<item lid=\"mode\">: picture \"menu-button\" must be a bundle path";
    QTest::newRow("default beyond limit") << false << QByteArray("max=\"50\" val=\"12\"")
                                          << QByteArray("max=\"50\" val=\"51\"")
                                          << "<setting lid=\"freq\">: default 51 lies outside 5..50";
    QTest::newRow("default off the step grid") << false << QByteArray("val=\"80\"") << QByteArray("val=\"85\"")
                                               << "<setting lid=\"brightness\">: default 85 is not on the step grid of 10";
    QTest::newRow("default not a value") << false << QByteArray("lid=\"ventilationMode\" val=\"2\"")
                                         << QByteArray("lid=\"ventilationMode\" val=\"3\"")
                                         << "<setting lid=\"ventilationMode\">: default 3 is none of its values";
    QTest::newRow("range off the step grid") << false << QByteArray("max=\"100\" step=\"10\"")
                                             << QByteArray("max=\"105\" step=\"10\"")
                                             << "<setting lid=\"brightness\">: the range 10..105 is not a multiple of the step 10";
    QTest::newRow("preset mode") << false << QByteArray("<preset lid=\"IPPV\"") << QByteArray("<preset lid=\"IPPX\"")
                                 << "<preset lid=\"IPPX\">: unknown mode \"IPPX\"";
    QTest::newRow("preset value") << false << QByteArray("i=\"5\" c=\"5\" a=\"5\"") << QByteArray("i=\"5\" c=\"25\" a=\"5\"")
                                  << "<preset lid=\"IPPV\">: preset c=25 lies outside 0..20";
    QTest::newRow("value order") << false << QByteArray("<value lid=\"CPR100\" val=\"101\">")
                                 << QByteArray("<value lid=\"CPR100\" val=\"1\">")
                                 << "<value lid=\"CPR100\">: values must ascend (1 after 2)";
    QTest::newRow("not an integer") << false << QByteArray("min=\"5\"") << QByteArray("min=\"five\"")
                                    << "<setting lid=\"freq\">: attribute \"min\" is not an integer: \"five\"";
    // Marking brightness persistent raises the count to 5 against the 4 given by --counts. The
    // message names <settings>, not the edited line, so faults skips the line check for this row.
    QTest::newRow("persistent count") << false << QByteArray("lid=\"brightness\"") << QByteArray("lid=\"brightness\" pers=\"\"")
                                      << "<settings>: 5 persistent settings (\"pers\"), the device expects 4";
    // This message comes from the XML parser, not from the compiler's own checks, yet the file and
    // line prefix is still checked.
    QTest::newRow("malformed") << false << QByteArray("<txt>PEEP</txt>") << QByteArray("<txt>PEEP</tx>")
                               << "Opening and ending tag mismatch";
    // languages.tmx
    QTest::newRow("missing language") << true << QByteArray("<tuv xml:lang=\"RU-RU\"><seg>Язык</seg></tuv>")
                                      << QByteArray() << "<tu tuid=\"menus/main/lang/\">: no text in RU-RU";
    QTest::newRow("empty translation") << true << QByteArray("<seg>Mode</seg>") << QByteArray("<seg></seg>")
                                       << "<seg> in \"menus/main/mode/\" (EN-GB): empty text";
    QTest::newRow("dropped argument") << true << QByteArray("<seg>paused %1 s</seg>") << QByteArray("<seg>paused s</seg>")
                                      << "<seg> in \"strings/misc/ventilationPaused/\" (EN-GB): drops %1";
    QTest::newRow("added argument") << true << QByteArray("<seg>Mode</seg>") << QByteArray("<seg>Mode %1</seg>")
                                    << "(EN-GB): %1 has no argument in the default text";
    QTest::newRow("unknown path") << true << QByteArray("tuid=\"menus/main/mode/\"") << QByteArray("tuid=\"menus/main/mood/\"")
                                  << "<tu tuid=\"menus/main/mood/\">: \"menus/main/mood\" is no element with a <txt>";
    QTest::newRow("untranslated path") << true << QByteArray("tuid=\"menus/main/mode/\"") << QByteArray("tuid=\"settings/freq/\"")
                                       << "\"settings/freq\" is no element with a <txt>";
    QTest::newRow("tuid form") << true << QByteArray("tuid=\"menus/main/mode/\"") << QByteArray("tuid=\"menus/main/mode\"")
                               << "<tu>: \"tuid\" must be a repository path followed by \"/\"";
    QTest::newRow("unknown language") << true << QByteArray("<tuv xml:lang=\"RU-RU\"><seg>Язык</seg>")
                                      << QByteArray("<tuv xml:lang=\"RU\"><seg>Язык</seg>")
                                      << "<tuv xml:lang=\"RU\"> in \"menus/main/lang/\": unknown language";
    QTest::newRow("markup in a text") << true << QByteArray("<seg>Mode</seg>") << QByteArray("<seg>M<ph>o</ph>de</seg>")
                                      << "<seg> in \"menus/main/mode/\" (EN-GB): markup inside a text";
}

void TestBxmlc::faults()
{
    QFETCH(bool, inTmx);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, message);

    // A copy of the fixture bytes, so the member stays unedited for later rows.
    QByteArray source = inTmx ? languages : basics;
    // Precondition: from must occur. Otherwise indexOf would give -1 and the row would test
    // nothing. The failure message prints the missing bytes.
    QVERIFY2(source.contains(from), from.constData());
    const qsizetype at = source.indexOf(from);
    source.replace(at, from.size(), to);
    // The faulty copy keeps the extension of the source it replaces, and the other source is taken
    // unchanged from the fixtures.
    const QString faulty = dir.filePath(inTmx ? QStringLiteral("faulty.tmx") : QStringLiteral("faulty.xml"));
    writeAll(faulty, source);
    const QString basicsFile = inTmx ? fixtures + QStringLiteral("/basics.xml") : faulty;
    const QString languagesFile = inTmx ? faulty : fixtures + QStringLiteral("/languages.tmx");
    const QString output = dir.filePath(QStringLiteral("out.bxml"));
    // Removing any earlier output makes the check at the end show that this run wrote nothing.
    QFile::remove(output);

    const Run run = compile({"--counts", "6/4", "--basics-out", output, basicsFile, languagesFile});
    // Exit code 1 is the code for faults in a source; commandLine shows 2 for a command line that
    // asks for nothing.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
    // The message leads with the file and the line of the faulty element (the counts name <settings>).
    const int line = int(source.left(at).count('\n')) + 1;
    if (!to.isEmpty() && !message.contains(QLatin1String("persistent")))
        QVERIFY2(run.errors.contains(QStringLiteral("%1:%2: error: ").arg(faulty).arg(line)), qPrintable(run.errors));
    // On a fault the compiler must leave no output file behind, not even a partial one.
    QVERIFY(!QFile::exists(output));
}

void TestBxmlc::deviceCountsApply()
{
    // Without --counts the device's expectations apply, which the small fixture cannot meet.
    const Run run = compile({"--check", fixtures + "/basics.xml", fixtures + "/languages.tmx"});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(QLatin1String("<settings>: 6 settings, the device expects 66")), qPrintable(run.errors));
    // Both count messages appear in the same run's output.
    QVERIFY2(run.errors.contains(QLatin1String("4 persistent settings (\"pers\"), the device expects 35")),
             qPrintable(run.errors));
}

void TestBxmlc::outputsFollowTheSource()
{
    // Basics is copied into the temporary directory so it can be edited for the third build;
    // languages is used straight from the fixtures.
    const QString basicsFile = dir.filePath(QStringLiteral("basics.xml"));
    writeAll(basicsFile, basics);
    // Builds all four outputs under a name prefix and returns their contents in the order basics
    // document, languages document, path header, path source. A failed run only warns, and readAll
    // then aborts on the first missing output.
    auto build = [&](const QString& tag) {
        const QStringList outputs{dir.filePath(tag + ".basics.bxml"), dir.filePath(tag + ".languages.bxml"),
                                  dir.filePath(tag + ".Path.h"), dir.filePath(tag + ".Path.cpp")};
        const Run run = compile({"--counts", "6/4", "--basics-out", outputs[0], "--languages-out", outputs[1],
                                 "--path-header", outputs[2], "--path-source", outputs[3], basicsFile,
                                 fixtures + "/languages.tmx"});
        if (run.exitCode != 0)
            qWarning("%s", qPrintable(run.errors));
        QList<QByteArray> contents;
        for (const QString& output : outputs)
            contents << readAll(output);
        return contents;
    };
    const QList<QByteArray> first = build(QStringLiteral("a"));
    const QList<QByteArray> again = build(QStringLiteral("b"));
    // Two builds from the same inputs into differently named files must match byte for byte. This
    // proves no output depends on its own file name or on the run.
    QCOMPARE(again, first); // deterministic

    // The constants: one per element, named after the path, wrapping the literal.
    QVERIFY(first[2].contains("extern const BasicsPath menus_backdummy_item;"));
    // The count includes global, which tst_repository finds in slot 0 of allPaths with one slot
    // per element after it.
    QVERIFY(first[2].contains("constexpr int allPathsCount = 39;"));
    // The constant's name is its path with slashes turned into underscores:
    // settings/cprPausePlay/value becomes settings_cprPausePlay_value.
    QVERIFY(first[3].contains("CRVX_CONSTINIT const BasicsPath settings_cprPausePlay_value{BasicsPath::Literal(), "
                              "\"settings/cprPausePlay/value\"};"));
    QVERIFY(first[3].contains("const BasicsPath global{BasicsPath::Literal(), \"global\"};"));

    // One changed text changes the compiled document and nothing else.
    writeAll(basicsFile, QByteArray(basics).replace("<txt>Sprache</txt>", "<txt>Sprachen</txt>"));
    const QList<QByteArray> changed = build(QStringLiteral("c"));
    QVERIFY(changed[0] != first[0]);
    QVERIFY(changed[0].contains("Sprachen"));
    QCOMPARE(changed[1], first[1]);
    QCOMPARE(changed[2], first[2]);
}

void TestBxmlc::commandLine()
{
    // Exit code 0 for --help alone; no sources are needed.
    const Run help = compile({"--help"});
    QCOMPARE(help.exitCode, 0);
    // Two sources with neither --check nor an output option give exit code 2, and the message
    // points at --check.
    const Run neither = compile({fixtures + "/basics.xml", fixtures + "/languages.tmx"});
    QCOMPARE(neither.exitCode, 2);
    QVERIFY(neither.errors.contains(QLatin1String("--check")));
    // An unreadable source gives exit code 1, and the message is prefixed with the file name like
    // any other source error.
    const Run missing = compile({"--check", dir.filePath("none.xml"), fixtures + "/languages.tmx"});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.errors.contains(QLatin1String("none.xml: error: cannot open")));
    // The --pictures list is comma-separated and leaves out menu-button, which the fixture
    // references as ":menu-button", so the check fails on that picture.
    const Run pictures = compile({"--check", "--counts", "6/4", "--pictures", "menu-up,value_cpr_pause,value_cpr_pause_big",
                                  fixtures + "/basics.xml", fixtures + "/languages.tmx"});
    QCOMPARE(pictures.exitCode, 1);
    QVERIFY2(pictures.errors.contains(QLatin1String("picture \":menu-button\" is not in the device bundle")),
             qPrintable(pictures.errors));
}

QTEST_GUILESS_MAIN(TestBxmlc)
#include "tst_bxmlc.moc"
