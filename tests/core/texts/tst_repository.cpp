// The device's compiled documents as built from resources/: every PATH constant resolves, every
// text-bearing element has a text in all nine languages, and the settings are complete.

#include "core/texts/Basics.h"
#include "resources/Path.h"

#include <QTest>

#include <memory>

namespace {

// Read during static initialisation, before main and in whatever order the objects of this
// program are initialised: the constants must hold their paths already.
const QString earlyPath = PATH::settings_vt.qstring();

// The order matters: languageSettingNamesTheLanguages compares this list with the values of
// settings/language in document order.
const QStringList languageCodes{"DE-DE", "EN-GB", "FR-FR", "NL-NL", "ES-ES", "PT-BR", "PL-PL", "RU-RU", "CS-CS"};

// The number of elements below `path` other than txt elements.
int countElements(const Basics& basics, const BasicsPath& path)
{
    // Recursion ends where getTagList reports no children. Each child adds one plus its own
    // subtree; for example, two children with one child each count 4.
    QList<NameValue> children;
    if (!basics.getTagList(path, children))
        return 0;
    int count = 0;
    for (const NameValue& child : children)
        count += 1 + countElements(basics, path.join(BasicsPath(child.name)));
    return count;
}

} // namespace

class TestRepository : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyPathResolves();
    void everyTextInEveryLanguage();
    void languageSettingNamesTheLanguages();
    void settings();

private:
    // One repository for all test functions, destroyed explicitly in cleanupTestCase.
    std::unique_ptr<Basics> basics;
};

void TestRepository::initTestCase()
{
    // The ":" prefix loads both compiled documents from the Qt resources built into the program.
    basics = std::make_unique<Basics>(QStringLiteral(":basics.bxml"), QStringLiteral(":languages.bxml"));
    QVERIFY(!basics->getAllTranslatables().empty());
}

void TestRepository::cleanupTestCase()
{
    basics.reset();
}

void TestRepository::everyPathResolves()
{
    // Slot 0 holds global, which has no attributes. The loop therefore starts at 1 and the counts
    // below subtract one.
    QCOMPARE(PATH::allPaths[0], &PATH::global);
    QList<NameValue> attributes;
    QVERIFY(!basics->getTagAttributes(PATH::global, attributes));
    QSet<QString> names;
    for (int i = 1; i < PATH::allPathsCount; ++i) {
        const BasicsPath& path = *PATH::allPaths[i];
        QVERIFY2(path.length() < BasicsPath::SIZE, path.latin1().constData());
        QVERIFY2(basics->getTagAttributes(path, attributes), path.latin1().constData());
        // Each element's gid attribute equals its own path, which ties every constant to exactly
        // the element it names.
        QCOMPARE(basics->getTagAttribute(path, QStringLiteral("gid")).value.qstring(), path.qstring());
        names.insert(path.qstring());
    }
    // One constant per element, and nothing else.
    QCOMPARE(names.size(), PATH::allPathsCount - 1);
    QCOMPARE(countElements(*basics, BasicsPath()), PATH::allPathsCount - 1);
    QCOMPARE(PATH::settings_language_ENGB.qstring(), QStringLiteral("settings/language/ENGB"));
    QCOMPARE(earlyPath, QStringLiteral("settings/vt"));
    QCOMPARE(PATH::menus_backdummy_item.lastElement().qstring(), QStringLiteral("item"));
}

void TestRepository::everyTextInEveryLanguage()
{
    const std::list<BasicsPath> translatables = basics->getAllTranslatables();
    for (const BasicsPath& path : translatables) {
        const char* text = basics->getTranslation(path);
        // No language has been activated yet, so this reads the default text.
        QVERIFY2(text && *text, path.latin1().constData()); // the German default
    }
    for (const QString& code : languageCodes) {
        QVERIFY2(basics->setActiveLanguage(code), qPrintable(code));
        for (const BasicsPath& path : translatables) {
            const char* text = basics->getTranslation(path);
            QVERIFY2(text && *text, qPrintable(code + QLatin1Char(' ') + path.qstring()));
        }
    }
    QVERIFY(basics->setActiveLanguage(QStringLiteral("EN-GB")));
    QCOMPARE(I18nString(PATH::strings_dialog_stop).qstring(), QStringLiteral("finish"));
    QCOMPARE(I18nString(PATH::strings_alarms_peep_high).qstring(), QStringLiteral("PEEP ↑"));
}

void TestRepository::languageSettingNamesTheLanguages()
{
    QList<NameValue> values;
    QVERIFY(basics->getTagList(PATH::settings_language, values, "value"));
    QStringList codes;
    for (const NameValue& value : values)
        codes << value.name.left(2) + QLatin1Char('-') + value.name.mid(2);
    QCOMPARE(codes, languageCodes);
}

void TestRepository::settings()
{
    QList<NameValue> settings;
    QVERIFY(basics->getTagList(PATH::settings, settings, "setting"));
    QCOMPARE(settings.size(), 66);
    int persistent = 0;
    for (const NameValue& setting : settings) {
        // "pers" is a flag with an empty value, so its presence is detected by a non-empty
        // attribute name rather than by the value.
        if (!basics->getTagAttribute(PATH::settings.join(BasicsPath(setting.name)), QStringLiteral("pers")).name.isEmpty())
            ++persistent;
    }
    // These are the same 66 and 35 the compiler expects by default, as deviceCountsApply shows.
    QCOMPARE(persistent, 35);
    QCOMPARE(basics->getTagAttribute(PATH::settings_ventilationMode, QStringLiteral("val")).value.qstring(),
             QStringLiteral("2"));
}

QTEST_GUILESS_MAIN(TestRepository)
#include "tst_repository.moc"
