#include "core/alarms/AlarmManager.h"
#include "sim/TextLengthTable.h"
#include "tests/ui/views/ViewsFixture.h"
#include "ui/kit/CodeDialog.h"
#include "ui/kit/Dialog.h"
#include "ui/kit/EncoderFields.h"
#include "ui/kit/MenuWidget.h"
#include "ui/views/AlarmLine.h"
#include "ui/views/ModusDisplay.h"
#include "ui/views/PatientConfig.h"
#include "ui/views/StartView.h"
#include "ui/views/StatusLine.h"
#include "ui/views/VTimeInfo.h"

#include <QTest>

#include <algorithm>

namespace {

void append(mkList<TLT::Test>& all, mkList<TLT::Test> tests)
{
    all.splice(all.end(), tests);
}

// Every text-length test of the screen elements, each element built on a parent of its own.
mkList<TLT::Test> collectTests()
{
    mkList<TLT::Test> all;
    for (const BasicsPath& menu : {PATH::menus_softmenu, PATH::menus_main, PATH::menus_operator, PATH::menus_service,
                                   PATH::menus_patsize}) {
        QWidget parent;
        append(all, MenuWidget(menu, &parent, QPoint(0, 0), nullptr, nullptr, I18nString()).getTextLengthTests());
    }
    for (const BasicsPath& layout : {PATH::efMain, PATH::efCFlow}) {
        QWidget parent;
        append(all, EncoderFields(layout, &parent, nullptr).getTextLengthTests());
    }
    {
        QWidget parent;
        const CodeDialog dialog(&parent, 49, global::settingManager->getSetting(PATH::settings_freq), 10, QString());
        append(all, dialog.getTextLengthTests());
    }
    {
        QWidget parent;
        append(all, StartView(&parent).getTextLengthTests());
        append(all, StatusLine(&parent).getTextLengthTests());
        append(all, AlarmLine(&parent).getTextLengthTests());
        append(all, AlarmManager().getTextLengthTests());
        append(all, Dialog::getTextLengthTests());
        append(all, VTimeInfo(&parent).getTextLengthTests());
        append(all, ModusDisplay(&parent).getTextLengthTests());
        append(all, PatientConfig::getTextLengthTests());
    }
    return all;
}

} // namespace

// Every translated text on the display fits its place in every language of the device.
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

    // Built in the language, as some texts are chosen by it.
    const mkList<TLT::Test> tests = collectTests();
    QVERIFY(tests.size() > 100);
    QStringList overflowing;
    for (const TLT::Test& test : tests) {
        // Only translated texts: the fixed ones are the repository's own, in every language the same.
        const bool translated = std::any_of(test.texts.begin(), test.texts.end(),
                                            [](const I18nString& text) { return !text.isFixed(); });
        if (!translated)
            continue;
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
