// Translatable strings and the active language over the fixture repository (German defaults,
// languages DE-DE, EN-GB and RU-RU), and the text-length test record.

#include "core/texts/Basics.h"
#include "core/texts/BxmlWriter.h"
#include "core/texts/I18nString.h"
#include "core/texts/TLTTest.h"
#include "tests/support/FailedChecks.h"
#include "tests/support/StderrCapture.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// A languages tree with the given languages, each holding the given (path, text) pairs.
const Tag* languagesTree(const QStringList& codes, const QList<std::pair<QString, QString>>& texts)
{
    // Every language gets the same texts. Each txt carries its path plus "/" in "attr", the form
    // of a TMX tuid. The caller gets the only pointer to the copied tree.
    BxmlWriter::Element root;
    root.name = QStringLiteral("languages");
    for (const QString& code : codes) {
        BxmlWriter::Element language;
        language.name = QStringLiteral("language");
        language.attributes = {{QStringLiteral("name"), code}};
        for (const auto& [path, text] : texts) {
            BxmlWriter::Element txt;
            txt.name = QStringLiteral("txt");
            txt.attributes = {{QStringLiteral("attr"), path + QLatin1Char('/')}};
            txt.text = text;
            language.children.push_back(txt);
        }
        root.children.push_back(language);
    }
    return BxmlWriter(root).copyTree().release();
}

const BasicsPath back("strings/dialog/back");
const BasicsPath paused("strings/misc/ventilationPaused");

} // namespace

class TestTranslation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void defaultUntilActivated();
    void activationCountsOnce();
    void unknownLanguageKeepsCurrent();
    void argument();
    void fixedTexts();
    void latin1Form();
    void missingTranslation_data();
    void missingTranslation();
    void replacementWithoutActiveLanguage();
    void replacementKeepsLanguage();
    void replacementBeforeActivation();
    void textLengthTests();
    void noRepository();

private:
    // The repository is rebuilt in init for every test, so active languages and replaced
    // translations never carry over.
    std::unique_ptr<Basics> basics;
};

void TestTranslation::init()
{
    // These are the compiled fixture documents, not the XML sources that tst_bxmlc feeds to the
    // compiler.
    basics = std::make_unique<Basics>(QStringLiteral(CORVEX_FIXTURE_DIR "/basics.bxml"),
                                      QStringLiteral(CORVEX_FIXTURE_DIR "/languages.bxml"));
}

void TestTranslation::cleanup()
{
    basics.reset();
}

void TestTranslation::defaultUntilActivated()
{
    const I18nString text(back);
    // Before any activation the German default is shown.
    QCOMPARE(text.qstring(), QStringLiteral("zurück"));
    QVERIFY(basics->setActiveLanguage(QStringLiteral("EN-GB")));
    QCOMPARE(text.qstring(), QStringLiteral("back"));
    QVERIFY(basics->setActiveLanguage(QStringLiteral("RU-RU")));
    QCOMPARE(text.qstring(), QStringLiteral("назад"));
    // A copy of an up-to-date string is up to date; equality compares translated texts.
    const I18nString copy = text;
    QCOMPARE(copy.qstring(), QStringLiteral("назад"));
    // A fixed string with the same text compares equal to a translated one.
    QVERIFY(copy == I18nString(QStringLiteral("назад")));
    QVERIFY(copy != I18nString(paused));
}

void TestTranslation::activationCountsOnce()
{
    QSignalSpy changed(basics.get(), &Basics::languageChanged);
    // Activating the active language again changes nothing: one count and one signal for two
    // calls.
    const int before = basics->languageChangeCount();
    QVERIFY(basics->setActiveLanguage(QStringLiteral("EN-GB")));
    QVERIFY(basics->setActiveLanguage(QStringLiteral("EN-GB")));
    QCOMPARE(basics->languageChangeCount(), before + 1);
    QCOMPARE(changed.count(), 1);
}

void TestTranslation::unknownLanguageKeepsCurrent()
{
    QVERIFY(basics->setActiveLanguage(QStringLiteral("EN-GB")));
    const int count = basics->languageChangeCount();
    QSignalSpy changed(basics.get(), &Basics::languageChanged);
    StderrCapture capture;
    // An unknown language returns false, logs, and leaves EN-GB active without a count or signal.
    QVERIFY(!basics->setActiveLanguage(QStringLiteral("FR-FR")));
    QVERIFY(capture.finish().contains("\"language 'FR-FR' not found\""));
    QCOMPARE(basics->languageChangeCount(), count);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(I18nString(back).qstring(), QStringLiteral("back"));
}

void TestTranslation::argument()
{
    I18nString text(paused);
    text.setArg(QStringLiteral("5"));
    // The German default with the argument put in place of %1.
    QCOMPARE(text.qstring(), QStringLiteral("pausiert 5 s"));
    QVERIFY(basics->setActiveLanguage(QStringLiteral("EN-GB")));
    QCOMPARE(text.qstring(), QStringLiteral("paused 5 s"));
    // A new argument translates again without a language change.
    text.setArg(QStringLiteral("12"));
    QCOMPARE(text.qstring(), QStringLiteral("paused 12 s"));
}

void TestTranslation::fixedTexts()
{
    // A fixed text is not a translation, so setArg leaves %1 as written.
    I18nString fixed(QStringLiteral("noch %1 s"));
    fixed.setArg(QStringLiteral("3"));
    QCOMPARE(fixed.qstring(), QStringLiteral("noch %1 s"));
    QVERIFY(basics->setActiveLanguage(QStringLiteral("EN-GB")));
    QCOMPARE(fixed.qstring(), QStringLiteral("noch %1 s"));
    // A C string is Latin-1, not UTF-8.
    QCOMPARE(I18nString("K\xf6rper").qstring(), QStringLiteral("Körper"));
    QCOMPARE(I18nString().qstring(), QString());
}

void TestTranslation::latin1Form()
{
    QVERIFY(basics->setActiveLanguage(QStringLiteral("RU-RU")));
    const I18nString russian(paused);
    // Each character outside Latin-1 becomes '?', while %1, the spaces and the layout stay.
    QCOMPARE(russian.c_str(), "????? %1 ?");
    // ü is the single Latin-1 byte 0xFC, not its two UTF-8 bytes.
    QCOMPARE(I18nString(QStringLiteral("zurück")).c_str(), "zur\xfc" "ck");
}

void TestTranslation::missingTranslation_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // The replacement EN-GB below knows only strings/dialog/ok.
    QTest::newRow("txt child: empty, no recursion") << "strings/dialog/back" << "";
    QTest::newRow("fixed text attribute") << "settings/freq" << "Freq";
    QTest::newRow("neither") << "settings/ventilationMode" << "";
    QTest::newRow("no such element") << "strings/nosuch" << "";
    QTest::newRow("present") << "strings/dialog/ok" << "OK";
}

void TestTranslation::missingTranslation()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QVERIFY(basics->setActiveLanguage(QStringLiteral("EN-GB")));
    // EN-GB stays active after the replacement, but its tree now holds only strings/dialog/ok.
    basics->replaceTranslation(languagesTree({"EN-GB"}, {{"strings/dialog/ok", "OK"}}));
    QCOMPARE(I18nString(BasicsPath(path)).qstring(), expected);
}

void TestTranslation::replacementWithoutActiveLanguage()
{
    QVERIFY(basics->setActiveLanguage(QStringLiteral("EN-GB")));
    I18nString before(paused);
    before.setArg(QStringLiteral("5"));
    QCOMPARE(before.qstring(), QStringLiteral("paused 5 s"));
    const int count = basics->languageChangeCount();

    QSignalSpy changed(basics.get(), &Basics::languageChanged);
    StderrCapture capture;
    basics->replaceTranslation(languagesTree({"FR-FR"}, {{"strings/dialog/back", "retour"}}));
    // The capture holds one line only.
    QCOMPARE(capture.finish().trimmed().split('\n').size(), 1); // the warning only, no failed check
    // Losing the active language still emits languageChanged once, but leaves the change count as
    // it was.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(basics->languageChangeCount(), count);
    // Strings translated before keep their texts (the same argument does not make them stale);
    // new or stale strings show the German defaults.
    before.setArg(QStringLiteral("5"));
    QCOMPARE(before.qstring(), QStringLiteral("paused 5 s"));
    before.setArg(QStringLiteral("6"));
    // A new argument makes the string stale, so it is translated again and shows the German
    // default.
    QCOMPARE(before.qstring(), QStringLiteral("pausiert 6 s"));
    QCOMPARE(I18nString(back).qstring(), QStringLiteral("zurück"));

    // With no language active, further exchanges and switches still work.
    basics->replaceTranslation(languagesTree({"EN-GB", "FR-FR"}, {{"strings/dialog/back", "Back"}}));
    // Each exchange signals again, even with no language active.
    QCOMPARE(changed.count(), 2);
    // FR-FR from the second tree can now be activated.
    QVERIFY(basics->setActiveLanguage(QStringLiteral("FR-FR")));
    QCOMPARE(I18nString(back).qstring(), QStringLiteral("Back"));
}

void TestTranslation::replacementKeepsLanguage()
{
    QVERIFY(basics->setActiveLanguage(QStringLiteral("EN-GB")));
    const I18nString text(back);
    QCOMPARE(text.qstring(), QStringLiteral("back"));
    const int count = basics->languageChangeCount();
    QSignalSpy changed(basics.get(), &Basics::languageChanged);
    basics->replaceTranslation(languagesTree({"DE-DE", "EN-GB"}, {{"strings/dialog/back", "Go back"}}));
    // A tree that still holds the active EN-GB counts one change and emits the signal twice.
    QCOMPARE(basics->languageChangeCount(), count + 1);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(text.qstring(), QStringLiteral("Go back"));
}

void TestTranslation::replacementBeforeActivation()
{
    QSignalSpy changed(basics.get(), &Basics::languageChanged);
    basics->replaceTranslation(languagesTree({"EN-GB"}, {{"strings/dialog/back", "Back"}}));
    QCOMPARE(changed.count(), 1);
    // A replacement does not activate a language, so the German default stays until
    // setActiveLanguage.
    QCOMPARE(I18nString(back).qstring(), QStringLiteral("zurück"));
    QVERIFY(basics->setActiveLanguage(QStringLiteral("EN-GB")));
    QCOMPARE(I18nString(back).qstring(), QStringLiteral("Back"));
}

void TestTranslation::textLengthTests()
{
    // A default-built record has box (-1, -1), font size 0 and no texts.
    const TLT::Test empty;
    QCOMPARE(empty.box, QSize(-1, -1));
    QCOMPARE(empty.fontSize, 0);
    QVERIFY(empty.texts.empty());

    TLT::Test test(back, QSize(104, 28), 16, QStringLiteral("dialogbutton"), Qt::AlignCenter);
    test.texts.push_back(I18nString(QStringLiteral("Zeile 1\nZeile 2")));
    // describe gives the path, then each extra text quoted with its newline escaped, joined by the
    // separator.
    QCOMPARE(test.describe(QStringLiteral(" | ")), QStringLiteral("strings/dialog/back | \"Zeile 1\\nZeile 2\""));
    // joinedText starts with the translated main text, so it follows the active language.
    QCOMPARE(test.joinedText(QStringLiteral(" ")), QStringLiteral("zurück Zeile 1\nZeile 2"));
    QVERIFY(basics->setActiveLanguage(QStringLiteral("EN-GB")));
    QCOMPARE(test.joinedText(QStringLiteral(" ")), QStringLiteral("back Zeile 1\nZeile 2"));

    mkList<TLT::Test> list;
    list.append(test);
    mkList<TLT::Test> more;
    more.append(TLT::Test(I18nString("x"), QSize(10, 10), 12, QStringLiteral("x"), 0));
    more.append(TLT::Test(paused, QSize(10, 10), 12, QStringLiteral("y"), 0));
    // Appending a list taken by rvalue moves its two records in and empties it: 1 + 2 = 3.
    list.append(std::move(more));
    QCOMPARE(int(list.size()), 3);
    QVERIFY(more.empty());
    QCOMPARE(list.back().name, QStringLiteral("y"));
}

void TestTranslation::noRepository()
{
    basics.reset();
    StderrCapture capture;
    const I18nString text(back);
    // Without a repository, a translatable string yields an empty text and logs one failed check,
    // while a fixed string is unaffected.
    QCOMPARE(text.qstring(), QString());
    QCOMPARE(FailedChecks::count(capture.finish(), "I18nString::translate"), 1);
    QCOMPARE(I18nString(QStringLiteral("fest")).qstring(), QStringLiteral("fest"));
}

QTEST_GUILESS_MAIN(TestTranslation)
#include "tst_translation.moc"
