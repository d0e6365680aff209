// Screenshots in every language taken as the user takes them, over each page of the device: a right
// click on the display, the context menu's entry, then the file dialog answered or cancelled. The
// page afterwards shows the device's language and takes the panel's keys as before.

#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "core/texts/I18nString.h"
#include "sim/PopupMenu.h"
#include "sim/Skin.h"
#include "tests/support/DrawnTexts.h"
#include "tests/support/FrontPanel.h"
#include "tests/support/RecordingIoManager.h"
#include "tests/support/SettingNamed.h"
#include "ui/Corvex.h"

#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString skinFile = QStringLiteral(":basic.xml");
const QString deviceLanguage = QStringLiteral("EN-GB");
constexpr int german = 0; // the language setting's values
constexpr int english = 1;
const QStringList codes = {"DE-DE", "EN-GB", "FR-FR", "NL-NL", "ES-ES", "PT-BR", "PL-PL", "RU-RU", "CS-CS"};
// A point of the display, in the panel.
const QPoint onDisplay(150, 150);

// The device's key for a character of a key path ("2W": right encoder up, then its press).
int keyOf(QChar c)
{
    const QKeySequence sequence{QString(c)};
    return sequence.isEmpty() ? 0 : sequence[0].key();
}

} // namespace

class TestScreenshotRound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pageAsItWas_data();
    void pageAsItWas();

private:
    // Clicks the panel's keys of `keys` in turn, as a user does, and lets the device act on each.
    void click(const QString& keys);
    // Right click on the display, "save screenshot", then the dialog saved into a new folder or
    // cancelled.
    void screenshots(bool save);
    QStringList shownTexts() const;
    // Fails the test when the display shows a text of another language than the device's.
    void verifyDeviceLanguage(const char* when);

    // Every text of the repository in the languages other than the device's, where it differs from
    // every text of the device's language.
    QSet<QString> foreignTexts;
    std::unique_ptr<Skin> skin;
    QTemporaryDir dir;
    int saves = 0;
};

void TestScreenshotRound::initTestCase()
{
    RecordingIoManager io;
    Basics basics(QStringLiteral(":basics.bxml"), QStringLiteral(":languages.bxml"));
    QHash<QString, QSet<QString>> texts;
    for (const QString& code : codes) {
        QVERIFY(basics.setActiveLanguage(code));
        for (const BasicsPath& path : basics.getAllTranslatables())
            texts[code].insert(I18nString(path).qstring());
    }
    for (const QString& code : codes) {
        if (code != deviceLanguage)
            foreignTexts.unite(texts[code]);
    }
    foreignTexts.subtract(texts[deviceLanguage]);
    QVERIFY(foreignTexts.contains(QStringLiteral("Nový pacient")));
}

void TestScreenshotRound::init()
{
    for (const char* name : {"/settings.bin", "/settings.xml"})
        QFile::remove(QDir::tempPath() + QLatin1String(name));
    skin = std::make_unique<Skin>(nullptr, skinFile, true);
    settingNamed(*global::settingManager, "language").set(english);
    skin->show();
    QVERIFY(QTest::qWaitForWindowExposed(skin.get()));
}

void TestScreenshotRound::cleanup()
{
    skin.reset();
}

void TestScreenshotRound::click(const QString& keys)
{
    for (const QChar c : keys) {
        const int key = keyOf(c);
        const SkinArea* area = nullptr;
        for (const SkinArea* candidate : skin->skinAreas()) {
            if (candidate->key == key)
                area = candidate;
        }
        QVERIFY2(area, qPrintable(QStringLiteral("no panel key %1").arg(c)));
        QTest::mouseClick(skin->windowHandle(), Qt::LeftButton, Qt::NoModifier, area->rect.center());
        // The key goes to the device posted; what the device retires goes once it has acted.
        QCoreApplication::sendPostedEvents();
        FrontPanel::flushDeletes();
    }
}

void TestScreenshotRound::screenshots(bool save)
{
    QTest::mouseClick(skin->windowHandle(), Qt::RightButton, Qt::NoModifier, onDisplay);
    QMenu& menu = skin->contextMenu().contextMenu();
    QVERIFY(menu.isVisible());
    QAction* const entry = menu.actions().first();
    QCOMPARE(entry->text(), QStringLiteral("save screenshot"));
    QTest::mouseClick(menu.windowHandle(), Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(entry).center());
    ScreenshotSaver& saver = skin->contextMenu().screenshotSaver();
    QCOMPARE(saver.pictures().keys().size(), codes.size());
    QFileDialog& dialog = saver.fileDialog();
    QVERIFY(dialog.isVisible());
    if (!save) {
        dialog.reject();
    } else {
        const QString folder = dir.filePath(QString::number(++saves));
        QVERIFY(QDir().mkpath(folder));
        dialog.setDirectory(folder); // under the name the dialog offers
        QVERIFY(QMetaObject::invokeMethod(&dialog, "accept"));
        QVERIFY(QFileInfo::exists(folder + QLatin1String("/CS-CS/screenshot.png")));
    }
    QVERIFY(!dialog.isVisible());
    QCoreApplication::sendPostedEvents();
}

QStringList TestScreenshotRound::shownTexts() const
{
    return drawnTexts(*skin->rootWidget());
}

void TestScreenshotRound::verifyDeviceLanguage(const char* when)
{
    for (const QString& text : shownTexts())
        QVERIFY2(!foreignTexts.contains(text), qPrintable(QStringLiteral("%1: \"%2\"").arg(when, text)));
}

void TestScreenshotRound::pageAsItWas_data()
{
    QTest::addColumn<bool>("service"); // switched on in service mode, the device's language German
    QTest::addColumn<QString>("path"); // the panel's keys that lead to the page
    QTest::addColumn<QString>("shown"); // a text of the page in the device's language
    QTest::addColumn<QString>("probe"); // keys that act on the page
    // A text shown once they have acted, and not before; "!" and a text: one gone then. None: the
    // page draws no text that would tell, but its picture changes.
    QTest::addColumn<QString>("then");

    const QString opMenu = QStringLiteral("D2W2W2W2W"); // code 0000, the cursor then on "back"
    const QString serviceCode = QStringLiteral("11111111W22W11111111111111W222222222222W"); // s1mb
    QTest::newRow("start view") << false << "" << "Emergency Adult" << "2W" << "Body height";
    QTest::newRow("new patient") << false << "2W" << "New patient" << "E" << "Emergency Adult";
    QTest::newRow("new patient: mode") << false << "2W22WW" << "New patient" << "E" << "Body height";
    QTest::newRow("function check: preparation") << false << "22W" << "start" << "W" << "yes";
    QTest::newRow("function check: alarm test") << false << "22WW" << "yes" << "W" << "!yes";
    QTest::newRow("function check: key test") << false << "22WWW" << "Function check" << "DD" << "reset";
    QTest::newRow("function check: filter") << false << "22WWWDD" << "reset" << "W" << "!reset";
    QTest::newRow("function check: results") << false << "22WWWDDW" << "finish" << "W" << "Emergency Adult";
    QTest::newRow("code entry") << false << "D" << "cancel" << "E" << "Emergency Adult";
    QTest::newRow("main menu") << false << "WD" << "Mode" << "1W" << "CPR";
    QTest::newRow("main menu: mode") << false << "WD1W" << "CPR" << "W" << "Simulation";
    QTest::newRow("operator menu") << false << opMenu << "Operator menu" << "11W" << "Language";
    QTest::newRow("operator menu: configuration") << false << opMenu + "11W" << "Device configuration" << "11W" << "Polski";
    QTest::newRow("operator menu: language") << false << opMenu + "11W11W" << "Polski" << "W" << "Date / Time";
    QTest::newRow("operator menu: device information") << false << opMenu + "1111111WW" << "ok" << "W" << "Battery information";
    QTest::newRow("operator menu: log export") << false << opMenu + "11111W111WW" << "Error exporting data." << "W"
                                               << "Export configuration";
    QTest::newRow("operator menu: access code") << false << opMenu + "111WW" << "cancel" << "E" << "Change access code";
    QTest::newRow("service menu: code") << true << "" << "next" << "2" << "";
    QTest::newRow("service menu") << true << serviceCode << "Service menu" << "WW" << "prop. valve";
    QTest::newRow("service menu: module tests") << true << serviceCode + "WW" << "prop. valve" << "W" << "2 Battery information";
}

void TestScreenshotRound::pageAsItWas()
{
    QFETCH(bool, service);
    QFETCH(QString, path);
    QFETCH(QString, shown);
    QFETCH(QString, probe);
    QFETCH(QString, then);
    if (service) {
        // The service menu shows English whatever the device's language.
        settingNamed(*global::settingManager, "language").set(german);
        skin->enableServiceMode(Qt::Checked);
        skin->setPower(false);
        skin->setPower(true);
    }
    click(path);
    // A page may show its text once a worker has finished (the copy of the log export).
    QTRY_VERIFY2(shownTexts().contains(shown), qPrintable(shownTexts().join(QLatin1Char('|'))));
    const bool gone = then.startsWith(QLatin1Char('!'));
    if (gone)
        then.remove(0, 1);
    QCOMPARE(shownTexts().contains(then), gone);
    const QImage unprobed = skin->rootWidget()->grab().toImage();

    for (const bool save : {false, true}) {
        screenshots(save);
        QCOMPARE(global::basics->activeLanguageName(), deviceLanguage);
        verifyDeviceLanguage(save ? "saved" : "cancelled");
        QVERIFY(shownTexts().contains(shown));
    }
    click(probe);
    if (then.isEmpty())
        QVERIFY(skin->rootWidget()->grab().toImage() != unprobed);
    else
        QVERIFY2(shownTexts().contains(then) != gone, qPrintable(shownTexts().join(QLatin1Char('|'))));
}

QTEST_MAIN(TestScreenshotRound)
#include "tst_screenshotround.moc"
