#include "sim/TLTCollector.h"
#include "sim/TextLengthTable.h"
#include "tests/ui/views/ViewsFixture.h"

#include <QTest>

// Every text on the display, each field's widest value included, fits its place in every language of
// the device.
class TestTextLengths : public QObject
{
    Q_OBJECT

private slots:
    void init() { f = std::make_unique<ViewsFixture>(); }
    void cleanup() { ViewsFixture::finish(f); }
    void cleanupTestCase() { Resource::release(); }

    void everyTextFits_data();
    void everyTextFits();

private:
    std::unique_ptr<ViewsFixture> f;
};

void TestTextLengths::everyTextFits_data()
{
    QTest::addColumn<QString>("code");
    for (const char* code : {"DE-DE", "EN-GB", "FR-FR", "NL-NL", "ES-ES", "PT-BR", "PL-PL", "RU-RU", "CS-CS"})
        QTest::newRow(code) << QString::fromLatin1(code);
}

void TestTextLengths::everyTextFits()
{
    QFETCH(QString, code);
    Setting& language = (*f)["language"];
    bool found = false;
    for (const auto& value : language.getDomain().valueMap()) {
        if (SettingManager::getLanguageCode(value.second.path) == code) {
            language.setByPath(value.second.path);
            found = true;
        }
    }
    QVERIFY(found);
    const I18nString paused(PATH::strings_misc_ventilationPaused);
    QVERIFY(code == QLatin1String("DE-DE") || paused.qstring() != QStringLiteral("pausiert %1 s"));

    // Built in the language, as some texts are chosen by it. The repository's fixed texts and the
    // fields' values count as much as the translations: each must fit where the screen shows it.
    const mkList<TLT::Test> tests = TLT::collectAllTests();
    QVERIFY(tests.size() > 100);
    QStringList overflowing;
    for (const TLT::Test& test : tests) {
        const QString text = test.joinedText(QString());
        const QSize needed = TextLengthTable::measure(test);
        if (TextLengthTable::judge(test.box, needed, text) != TextLengthTable::Verdict::Fits) {
            overflowing.append(QStringLiteral("%1 \"%2\": %3x%4 in %5x%6 (%7)")
                                   .arg(test.describe(QStringLiteral(" + ")), text)
                                   .arg(needed.width())
                                   .arg(needed.height())
                                   .arg(test.box.width())
                                   .arg(test.box.height())
                                   .arg(test.name));
        }
    }
    for (const QString& line : std::as_const(overflowing))
        qWarning("%s", qUtf8Printable(line));
    QCOMPARE(overflowing.size(), 0);
}

QTEST_MAIN(TestTextLengths)
#include "tst_textlengths.moc"
