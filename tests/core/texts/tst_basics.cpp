// Look-ups in a repository: paths, attribute lists, child lists and the text-bearing elements,
// over the fixture document (fixtures/basics.xml).

#include "core/texts/Basics.h"
#include "core/texts/BasicsPath.h"
#include "tests/support/FailedChecks.h"
#include "tests/support/StderrCapture.h"

#include <QTest>

#include <memory>

namespace {

// "name=value" per entry, joined by ";", the values translated (no language active: German).
QString render(const QList<NameValue>& list)
{
    QStringList parts;
    for (const NameValue& entry : list)
        parts << entry.name + QLatin1Char('=') + entry.value.qstring();
    return parts.join(QLatin1Char(';'));
}

} // namespace

// Each private slot runs in declaration order between initTestCase and cleanupTestCase, and all of
// them query the one repository held in basics, so no case may leave it changed.
class TestBasics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void paths_data();
    void paths();
    void literalPaths();
    void tagAttributes_data();
    void tagAttributes();
    void tagAttribute_data();
    void tagAttribute();
    void tagList_data();
    void tagList();
    void diagnostics_data();
    void diagnostics();
    void translatables();
    void missingDocument();

private:
    // The fixture repository is owned here, and global::basics must point to it while it lives;
    // cleanupTestCase and missingDocument both rely on that link.
    std::unique_ptr<Basics> basics;
};

void TestBasics::initTestCase()
{
    // Building the repository must register it as global::basics, which the next line checks.
    basics = std::make_unique<Basics>(QStringLiteral(CORVEX_FIXTURE_DIR "/basics.bxml"),
                                      QStringLiteral(CORVEX_FIXTURE_DIR "/languages.bxml"));
    QCOMPARE(global::basics, basics.get());
}

void TestBasics::cleanupTestCase()
{
    // Destroying the repository must clear global::basics again, so the test sees no dangling
    // global pointer.
    basics.reset();
    QVERIFY(!global::basics);
}

void TestBasics::paths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("child");
    QTest::addColumn<QString>("joined");
    QTest::addColumn<QString>("last");
    // Joining onto an empty path yields the child alone, with no leading slash, and the last
    // element of an empty path is empty.
    QTest::newRow("empty joined") << "" << "vt" << "vt" << "";
    QTest::newRow("one component") << "settings" << "vt" << "settings/vt" << "settings";
    QTest::newRow("deep") << "settings/language" << "ENGB" << "settings/language/ENGB" << "language";
    QTest::newRow("digits") << "settings/i2e" << "12_" << "settings/i2e/12_" << "i2e";
}

void TestBasics::paths()
{
    QFETCH(QString, path);
    QFETCH(QString, child);
    QFETCH(QString, joined);
    QFETCH(QString, last);
    // Each row checks the join in both QString and Latin-1 form, the base's last element, and that
    // the joined path ends in the child.
    const BasicsPath base(path);
    const BasicsPath result = base.join(BasicsPath(child));
    QCOMPARE(result.qstring(), joined);
    QCOMPARE(result.latin1(), joined.toLatin1());
    QCOMPARE(base.lastElement().qstring(), last);
    QCOMPARE(result.lastElement().qstring(), child);
}

void TestBasics::literalPaths()
{
    // The form of the generated constants: a wrapped literal behaves like any other path.
    static CRVX_CONSTINIT const BasicsPath constant{BasicsPath::Literal(), "settings/language/ENGB"};
    // Copying the literal-built constant must give a path equal to one built from the same text at
    // run time.
    const BasicsPath copy = constant;
    QCOMPARE(copy, BasicsPath("settings/language/ENGB"));
    QCOMPARE(constant.lastElement().qstring(), QStringLiteral("ENGB"));
    QCOMPARE(BasicsPath("settings").join(BasicsPath("language/ENGB")), constant);
    QVERIFY(constant != BasicsPath("settings/language/ENG")); // equal bytes as far as the shorter goes
    QVERIFY(BasicsPath("settings/language/ENG") != constant);
    QCOMPARE(BasicsPath(), BasicsPath(""));
    // 22 is the byte count of settings/language/ENGB: 8 + 1 + 8 + 1 + 4.
    QCOMPARE(constant.length(), 22);
    QVERIFY(!constant.isEmpty());
    QVERIFY(BasicsPath().isEmpty());
    // Latin-1, not UTF-8: one character per byte.
    QCOMPARE(BasicsPath("gr\xf6\xdf" "e").qstring(), QStringLiteral("größe"));
}

void TestBasics::tagAttributes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("expected");
    // The root answers with empty gid and lid values.
    QTest::newRow("root") << "" << true << "gid=;lid=";
    QTest::newRow("global is no child of itself") << "global" << false << "";
    QTest::newRow("lid-less item: synthetic lid, text")
        << "menus/backdummy/item" << true << "gid=menus/backdummy/item;lid=item;text=zurück";
    // Here lid comes first and the rest follow source order, while in the next row text sits among
    // the other attributes and gid comes last, so each row's whole string is compared in order.
    QTest::newRow("lid first, then source order, txt as text")
        << "settings/peep" << true << "lid=peep;max=20;unit=mbar;pers=;gid=settings/peep;text=PEEP";
    QTest::newRow("fixed text attribute, no txt")
        << "settings/freq" << true << "lid=freq;unit=/min;min=5;max=50;val=12;text=Freq;pers=;gid=settings/freq";
    QTest::newRow("value without lid") << "settings/cprPausePlay/value" << true
                                       << "val=0;img=:value_cpr_pause;IMG=:value_cpr_pause_big;"
                                          "gid=settings/cprPausePlay/value;lid=value";
    QTest::newRow("sub-menu through its element name")
        << "menus/main/mode/menu" << true << "gid=menus/main/mode/menu;lid=menu;text=Modus wählen";
    QTest::newRow("encoder field through two lids")
        << "efFlowCal/freq" << true << "lid=freq;setting=freq;gid=efFlowCal/freq";
    QTest::newRow("unknown component") << "settings/nosuch" << false << "";
    QTest::newRow("path beyond a leaf") << "settings/freq/more" << false << "";
    QTest::newRow("trailing slash") << "settings/" << false << "";
    // A 150-character path must simply be reported as not found.
    QTest::newRow("overlong path") << QString(150, QLatin1Char('a')) << false << "";
}

void TestBasics::tagAttributes()
{
    QFETCH(QString, path);
    QFETCH(bool, found);
    QFETCH(QString, expected);
    // The list starts with a stale entry, so every row, even a not-found one, proves the call
    // empties the list before it fills it.
    QList<NameValue> list{NameValue(QStringLiteral("stale"), I18nString("entry"))};
    QCOMPARE(basics->getTagAttributes(BasicsPath(path), list), found);
    QCOMPARE(render(list), expected);
}

void TestBasics::tagAttribute_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("own attribute") << "settings/freq" << "max" << "50";
    QTest::newRow("fixed text") << "settings/freq" << "text" << "Freq";
    QTest::newRow("translatable text") << "strings/dialog/back" << "text" << "zurück";
    QTest::newRow("absent attribute") << "settings/peep" << "val" << "";
    QTest::newRow("absent entry") << "settings/nosuch" << "val" << "";
    QTest::newRow("synthetic gid") << "efMain/freq" << "gid" << "efMain/freq";
}

void TestBasics::tagAttribute()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // On an absent attribute or entry, the returned pair must have an empty value and an empty
    // name, as the next two checks require.
    const NameValue attribute = basics->getTagAttribute(BasicsPath(path), name);
    QCOMPARE(attribute.value.qstring(), expected);
    QCOMPARE(attribute.name, expected.isEmpty() ? QString() : name);
}

void TestBasics::tagList_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("tagName");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("expected");
    QTest::newRow("settings by tag") << "settings" << "setting" << true
                                     << "peep=setting;freq=setting;ventilationMode=setting;language=setting;"
                                        "cprPausePlay=setting;brightness=setting";
    QTest::newRow("filter") << "settings/peep" << "preset" << true << "ALL_MODES=preset;IPPV=preset";
    QTest::newRow("filter without match") << "settings/peep" << "value" << true << "";
    // With no filter the mode entry lists only its menu child; a txt child never shows up.
    QTest::newRow("txt never listed") << "menus/main/mode" << "" << true << "menu=menu";
    QTest::newRow("lid-less child by name") << "menus/backdummy" << "" << true << "item=item";
    QTest::newRow("menu items") << "menus/main" << "item" << true << "mode=item;peep=item;lang=item";
    QTest::newRow("unknown") << "menus/nosuch" << "" << false << "";
}

void TestBasics::tagList()
{
    QFETCH(QString, path);
    QFETCH(QString, tagName);
    QFETCH(bool, found);
    QFETCH(QString, expected);
    // The stale entry proves the call clears the list, including when it returns false.
    QList<NameValue> list{NameValue(QStringLiteral("stale"), I18nString("entry"))};
    // The Latin-1 bytes are kept in a local so the constData pointer stays valid for the whole
    // call; an empty tag name is passed as nullptr, meaning no filter.
    const QByteArray tag = tagName.toLatin1();
    QCOMPARE(basics->getTagList(BasicsPath(path), list, tagName.isEmpty() ? nullptr : tag.constData()), found);
    QCOMPARE(render(list), expected);
}

void TestBasics::diagnostics_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("printed");
    QTest::addColumn<QByteArray>("failedCheckIn");
    // A missing attribute on an existing entry prints nothing, unlike a missing entry, which
    // prints two messages.
    QTest::newRow("absent attribute: silent") << "settings/peep" << "val" << QByteArray() << QByteArray();
    QTest::newRow("unknown entry") << "settings/nosuch" << "val"
                                   << QByteArray("\"tag not found: 'settings/nosuch'\"\n"
                                                 "\"failed to find requested attribute 'val' in 'settings/nosuch'\"")
                                   << QByteArray();
    QTest::newRow("root is no child of itself") << "global" << "gid" << QByteArray("\"not found\"") << QByteArray();
    // For the 300-character path, the check must fail exactly once in Basics::findEntry and no
    // other output is expected.
    QTest::newRow("overlong path: checked, nothing overflows")
        << QString(300, QLatin1Char('x')) << "val" << QByteArray() << QByteArray("Basics::findEntry");
}

void TestBasics::diagnostics()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QByteArray, printed);
    QFETCH(QByteArray, failedCheckIn);
    // The capture must exist before the call so that everything the look-up writes to stderr lands
    // in its file.
    StderrCapture capture;
    basics->getTagAttribute(BasicsPath(path), name);
    // finish ends the capture and returns the collected output.
    const QByteArray text = capture.finish();
    // A failed check must be reported exactly once; with no check and no expected messages, the
    // output must be empty.
    if (!failedCheckIn.isEmpty())
        QVERIFY2(FailedChecks::count(text, failedCheckIn.constData()) == 1, text.constData());
    else if (printed.isEmpty())
        QCOMPARE(text, QByteArray());
    // Each expected line only has to appear somewhere in the output. An empty printed value splits
    // into one empty line, which always matches.
    for (const QByteArray& line : printed.split('\n'))
        QVERIFY2(text.contains(line), text.constData());
}

void TestBasics::translatables()
{
    QStringList paths;
    // The list is compared as a whole, so the repository must return these paths in exactly this
    // order.
    for (const BasicsPath& path : basics->getAllTranslatables())
        paths << path.qstring();
    const QStringList expected{
        "strings/dialog/ok",      "strings/dialog/back",           "strings/misc/ventilationPaused",
        "strings/misc/lines",     "menus/backdummy/item",          "menus/main/mode",
        "menus/main/mode/menu",   "menus/main/lang",               "settings/peep",
        "settings/ventilationMode/IPPV", "settings/ventilationMode/CPR100", "settings/language/DEDE",
        "settings/language/ENGB", "settings/language/RURU",
    };
    QCOMPARE(paths, expected);
    // No language active: the document's German defaults, line breaks kept.
    QCOMPARE(QString::fromUtf8(basics->getTranslation(BasicsPath("strings/misc/lines"))),
             QStringLiteral("Bitte\nZugriffscode eingeben:"));
    // settings/freq has only a fixed text and no translatable default, so the fixed reply comes
    // back.
    QCOMPARE(basics->getTranslation(BasicsPath("settings/freq")), "no default found");
}

void TestBasics::missingDocument()
{
    // A second repository while one exists is reported; a missing file leaves an empty repository
    // that answers every look-up with "not found" instead of reading from nowhere.
    Basics* const first = basics.release();
    {
        // With both files missing, the repository is empty, so each look-up below must fail
        // instead of reading data.
        Basics missing(QStringLiteral("/nonexistent/basics.bxml"), QStringLiteral("/nonexistent/languages.bxml"));
        QList<NameValue> list;
        QVERIFY(!missing.getTagAttributes(BasicsPath("settings"), list));
        QVERIFY(missing.getAllTranslatables().empty());
        // Without loaded languages, activating one must fail.
        QVERIFY(!missing.setActiveLanguage(QStringLiteral("EN-GB")));
    }
    // Destroying the second repository leaves global::basics null even though the first still
    // exists, so the pointer and ownership are restored by hand for the later tests and
    // cleanupTestCase.
    QVERIFY(!global::basics);
    global::basics = first;
    basics.reset(first);
}

// Runs the tests with a non-GUI application object.
QTEST_GUILESS_MAIN(TestBasics)
#include "tst_basics.moc"
