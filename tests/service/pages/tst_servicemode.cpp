/*
 * Tests the service screen in two suites run from one main function. TestServiceMode builds a
 * ServiceMode on a recording fixture and drives its access code dialog, menu, serial-number entry
 * and pages with simulated key presses. TestServiceModeInDevice builds the whole device with its
 * root widget to check key routing, the language, the switch to the update screen and where the
 * access code comes from. The code dialog must be passed with type before any menu item can be
 * chosen. Settings files in the temp directory are removed around each device test so every device
 * starts from the repository's settings.
 */
#include "core/diagnostics/Diagnostics.h"
#include "core/settings/SettingManager.h"
#include "device/DeviceSoftware.h"
#include "core/texts/I18nString.h"
#include "service/pages/BatteryInfoPage.h"
#include "service/pages/DeviceInfo.h"
#include "service/pages/FileImExport.h"
#include "service/pages/ServiceMode.h"
#include "service/pages/UpdateMode.h"
#include "tests/service/ServiceIoManager.h"
#include "tests/service/pages/PagesFixture.h"
#include "tests/support/TimerExpiry.h"
#include "ui/Corvex.h"
#include "ui/kit/CodeDialog.h"
#include "ui/kit/MenuItem.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using Fixture = PagesFixtureOf<ServiceIoManager>;

namespace {

const QString defaultCode = QStringLiteral("s1mb"); // the repository's 1308467 in base 36

// Types `digits` (of the code dialog's table) into the open number entry and finishes it: each digit
// turned up from '0' with the right encoder, then the right encoder's press.
void type(const QString& digits)
{
    for (const QChar digit : digits) {
        // The step count is the digit's position in the table: 's' gives one press from '-' to
        // '0', then 28 more, then the confirming press.
        const int steps = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz").indexOf(digit);
        Fixture::press(Qt::Key_2); // '-' becomes '0'
        for (int i = 0; i < steps; ++i)
            Fixture::press(Qt::Key_2);
        Fixture::press(Qt::Key_W);
    }
}

} // namespace

// The service screen: the access code, the menu and its items, the serial number, the keys.
class TestServiceMode : public QObject
{
    Q_OBJECT

private slots:
    void init() { fx = std::make_unique<Fixture>(); }
    void cleanup() { Fixture::finish(fx); }
    void cleanupTestCase() { Resource::release(); }

    void lockedUntilTheCode();
    void accessCode_data();
    void accessCode();
    void serialNumberStoredAfterConfirmation();
    void serialNumberEntryCancelled();
    void itemOpensItsPageOnce_data();
    void itemOpensItsPageOnce();
    void logExportRunsFromTheMenu();
    void updateItemAsksForTheUpdate();
    void textLengthTests();

private:
    ServiceMode* open()
    {
        return new ServiceMode(fx->context(), &fx->display); // owned by the display
    }
    // Moves the open menu's cursor to `path` with the right encoder and presses it twice (the zoom
    // editor magnifies on the first press).
    static void choose(ServiceMode* screen, const BasicsPath& path, int presses = 2)
    {
        // Turns at most ten times so a missing item cannot loop forever; the comparison after it
        // then fails.
        for (int i = 0; i < 10 && Fixture::currentItem(screen->serviceMenu()) != path; ++i)
            Fixture::press(Qt::Key_2);
        QCOMPARE(Fixture::currentItem(screen->serviceMenu()), path);
        for (int i = 0; i < presses; ++i)
            Fixture::press(Qt::Key_W);
    }

    std::unique_ptr<Fixture> fx;
};

void TestServiceMode::lockedUntilTheCode()
{
    ServiceMode* const screen = open();
    // Opening the screen sends the controller exactly one service idle command.
    QCOMPARE(fx->io.commands, QList<int>{XE::ServiceIdle});
    CodeDialog* const dialog = screen->currentCodeDialog();
    QVERIFY(dialog);
    QCOMPARE(QApplication::focusWidget(), &dialog->softKeys());
    QVERIFY(!screen->serviceMenu().isVisible());
    // No cancel key, and no inactivity abort.
    QVERIFY(dialog->softKeys().buttonText(Dialog::Middle).qstring().isEmpty());
    QVERIFY(expire(dialog->inactivityTimer()));
    QCOMPARE(screen->currentCodeDialog(), dialog);
    Fixture::press(Qt::Key_E);
    QCOMPARE(screen->currentCodeDialog(), dialog);

    // Ten wrong codes in a row cause no lockout; each failed attempt resets the entry to "----"
    // and logs nothing.
    for (int attempt = 0; attempt < 10; ++attempt) {
        type(QStringLiteral("s1mc"));
        QCOMPARE(screen->currentCodeDialog(), dialog);
        QCOMPARE(dialog->getState(), int(CodeDialog::Verify));
        QCOMPARE(QString::fromLatin1(dialog->digits()), QStringLiteral("----"));
    }
    QVERIFY(fx->io.entries.isEmpty());
    QVERIFY(!screen->serviceMenu().isVisible());

    type(defaultCode);
    // The right code writes one event line and replaces the dialog with the service menu.
    QCOMPARE(fx->io.entryKinds(), QByteArrayList{"event\tservicemenu\t\t"});
    QVERIFY(!screen->currentCodeDialog());
    QCOMPARE(fx->display.findChildren<CodeDialog*>().size(), 0); // deleted after its own signal
    QVERIFY(screen->serviceMenu().isVisible());
    QCOMPARE(Fixture::currentItem(screen->serviceMenu()), PATH::menus_service_spsensor);
    QCOMPARE(screen->serviceMenu().getCurrentTitle().qstring(), QStringLiteral("Service menu"));
    // Every item but the serial number's sub-menu, no back item at the top.
    QCOMPARE(screen->serviceMenu().visibleItems().size(), 6);
    QVERIFY(!screen->serviceMenu().findItem(PATH::menus_backdummy_item));
    // Passing the code sends no further controller command.
    QCOMPARE(fx->io.commands, QList<int>{XE::ServiceIdle});
}

void TestServiceMode::accessCode_data()
{
    QTest::addColumn<QString>("code"); // the live "settings/pinSMode" in base 36; empty: untouched
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("repository's code") << QString() << defaultCode << true;
    QTest::newRow("one digit off") << QString() << QStringLiteral("s1ma") << false;
    QTest::newRow("code set from the service line") << QStringLiteral("00a1") << QStringLiteral("00a1") << true;
    QTest::newRow("repository's code no longer") << QStringLiteral("00a1") << defaultCode << false;
    QTest::newRow("highest code") << QStringLiteral("zzzz") << QStringLiteral("zzzz") << true;
}

void TestServiceMode::accessCode()
{
    QFETCH(QString, code);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    if (!code.isEmpty())
        (*fx)["pinSMode"].set(code.toInt(nullptr, 36));
    ServiceMode* const screen = open();
    type(typed);
    // The code counts as accepted when the dialog is gone after typing.
    QCOMPARE(!screen->currentCodeDialog(), accepted);
    // Only an accepted code writes a log entry.
    QCOMPARE(fx->io.entries.size(), accepted ? 1 : 0);
}

void TestServiceMode::serialNumberStoredAfterConfirmation()
{
    ServiceMode* const screen = open();
    type(defaultCode);
    // One press opens the sub-menu, whose cursor starts on its back item.
    choose(screen, PATH::menus_service_serialNumbers, 1);
    QVERIFY(screen->serviceMenu().getChildMenu());
    QVERIFY(screen->serviceMenu().getChildMenu()->findItem(PATH::menus_backdummy_item));
    Fixture::press(Qt::Key_1); // from the back item up to "sn device"
    choose(screen, PATH::menus_service_serialNumbers_menu_serialDevice);
    CodeDialog* const dialog = screen->currentCodeDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->getState(), int(CodeDialog::Change));
    // The serial-number entry takes six digits.
    QCOMPARE(dialog->digitCountValue(), 6);
    QVERIFY(!screen->serviceMenu().getChildMenu()->isVisible());

    type(QStringLiteral("123456"));
    QCOMPARE(dialog->getState(), int(CodeDialog::Confirm));
    // The typed number is stored only after the confirmation below.
    QCOMPARE((*fx)["serialDevice"].get(), 0);
    Fixture::press(Qt::Key_W);
    QCOMPARE((*fx)["serialDevice"].get(), 123456);
    QVERIFY(!screen->currentCodeDialog());
    QCOMPARE(fx->display.findChildren<CodeDialog*>().size(), 0);
    QVERIFY(screen->serviceMenu().getChildMenu()->isVisible());
    QCOMPARE(QApplication::focusWidget(), screen);
    // Storing the serial number writes no log entry beyond the one from the login.
    QCOMPARE(fx->io.entryKinds(), QByteArrayList{"event\tservicemenu\t\t"});
}

void TestServiceMode::serialNumberEntryCancelled()
{
    (*fx)["serialDevice"].set(42);
    ServiceMode* const screen = open();
    type(defaultCode);
    choose(screen, PATH::menus_service_serialNumbers, 1);
    Fixture::press(Qt::Key_1);
    choose(screen, PATH::menus_service_serialNumbers_menu_serialDevice);
    QVERIFY(screen->currentCodeDialog());
    type(QStringLiteral("99"));
    // Cancelling after two typed digits keeps the earlier serial number.
    Fixture::press(Qt::Key_E); // cancel
    QVERIFY(!screen->currentCodeDialog());
    QCOMPARE((*fx)["serialDevice"].get(), 42);

    // Five seconds without a key close the entry as well; the menu opens it again.
    choose(screen, PATH::menus_service_serialNumbers_menu_serialDevice);
    QVERIFY(screen->currentCodeDialog());
    QVERIFY(expire(screen->currentCodeDialog()->inactivityTimer()));
    // The timed-out dialog is deleted later, so pending deletions must run before the check.
    Fixture::flushDeletes();
    QVERIFY(!screen->currentCodeDialog());
    QCOMPARE((*fx)["serialDevice"].get(), 42);
    QVERIFY(screen->serviceMenu().getChildMenu()->isVisible());
}

void TestServiceMode::itemOpensItsPageOnce_data()
{
    QTest::addColumn<BasicsPath>("item");
    QTest::addColumn<QString>("page");
    QTest::newRow("module tests") << PATH::menus_service_spsensor << QStringLiteral("SPageModuleTests");
    QTest::newRow("battery") << PATH::menus_service_spbatinfo << QStringLiteral("BatteryInfoPage");
    QTest::newRow("device") << PATH::menus_service_spversion << QStringLiteral("DeviceInfo");
}

void TestServiceMode::itemOpensItsPageOnce()
{
    QFETCH(BasicsPath, item);
    QFETCH(QString, page);
    // Finds pages by class name among the display's children, including hidden ones.
    const auto pages = [this, &page] {
        QList<QWidget*> found;
        for (QWidget* w : fx->display.findChildren<QWidget*>())
            if (w->inherits(page.toLatin1().constData()))
                found.append(w);
        return found;
    };
    ServiceMode* const screen = open();
    type(defaultCode);
    // Opening the same item twice shows that a closed page is deleted and never shown twice.
    for (int visit = 0; visit < 2; ++visit) {
        choose(screen, item);
        QCOMPARE(pages().size(), 1);
        QVERIFY(pages().front()->isVisible());
        QVERIFY(!screen->serviceMenu().isVisible());
        // Only the page that was opened has a pointer, so each check applies to its own row.
        if (screen->deviceInfo())
            QVERIFY(screen->deviceInfo()->isServiceView());
        if (screen->batteryInfo())
            QCOMPARE(screen->batteryInfo()->shownRows(), BatteryInfoPage::rowCount);
        // The page has the keys now: the encoder's press goes to it, not to the hidden menu.
        QVERIFY(Fixture::press(Qt::Key_A));
        QCOMPARE(pages().size(), 1);
        QVERIFY(Fixture::press(Qt::Key_W)); // the page's "ok" closes it
        QCOMPARE(pages().size(), 0);
        QVERIFY(screen->serviceMenu().isVisible());
        QCOMPARE(QApplication::focusWidget(), screen);
        QCOMPARE(Fixture::currentItem(screen->serviceMenu()), item);
    }
    QCOMPARE(fx->io.fatalStops, 0);
}

void TestServiceMode::logExportRunsFromTheMenu()
{
    ServiceMode* const screen = open();
    type(defaultCode);
    choose(screen, PATH::menus_service_spfileexport);
    FileImExport* const page = screen->fileExport();
    QVERIFY(page);
    QVERIFY(page->isVisible());
    QVERIFY(!screen->serviceMenu().isVisible());
    // The copy thread reports back through the event loop; without a memory card it ends at once.
    QTRY_VERIFY(page->softKeys().isButtonEnabled(Dialog::Right));
    // The finished page reports its result as text.
    QVERIFY(!page->text().isEmpty());
    QVERIFY(Fixture::press(Qt::Key_W));
    // The closed page is deleted and the screen's pointer cleared.
    QVERIFY(!screen->fileExport());
    QCOMPARE(fx->display.findChildren<FileImExport*>().size(), 0);
    QVERIFY(screen->serviceMenu().isVisible());
}

void TestServiceMode::updateItemAsksForTheUpdate()
{
    ServiceMode* const screen = open();
    type(defaultCode);
    QSignalSpy update(screen, &ServiceMode::fwUpdate);
    choose(screen, PATH::menus_service_update);
    QCOMPARE(update.size(), 1);
    // The signal carries the update item's text, keyed by the item's path.
    QCOMPARE(update.at(0).at(0).value<I18nString>().key(), PATH::menus_service_update);
    // Asking for the update keeps the service menu showing; this test's screen does not switch by
    // itself.
    QVERIFY(screen->serviceMenu().isVisible());
}

void TestServiceMode::textLengthTests()
{
    ServiceMode* const screen = open();
    QStringList texts;
    for (const TLT::Test& test : screen->getTextLengthTests())
        texts.append(test.joinedText(QStringLiteral("|")));
    // Multi-line texts are joined with '|'; each of these single-line texts must be among the
    // tests.
    for (const char* text : {"Service menu", "1 Module tests", "6 Export logfiles", "4 Serial number", "sn device"})
        QVERIFY2(texts.contains(QLatin1String(text)), text);
}

// The service screen in the device: English texts, every key kept from the root widget, and the
// update leaving the screen after its own signal.
class TestServiceModeInDevice : public QObject
{
    Q_OBJECT

private slots:
    void init() { removeSettingsFiles(); }
    void cleanup() { removeSettingsFiles(); }
    void cleanupTestCase() { Resource::release(); }
    void keysStopAtTheServiceScreen();
    void configuredCodeIsTheLiveSetting_data();
    void configuredCodeIsTheLiveSetting();

private:
    // The device starts from the repository's settings (German).
    static void removeSettingsFiles()
    {
        for (const char* name : {"/settings.bin", "/settings.xml"})
            QFile::remove(QDir::tempPath() + QLatin1String(name));
    }
};

void TestServiceModeInDevice::keysStopAtTheServiceScreen()
{
    ServiceIoManager io;
    QWidget skin;
    DeviceSoftware device;
    Corvex root(device.repository(), device.settings(), device.modeScreens(), true, &skin);
    skin.show();
    QApplication::setActiveWindow(&skin);
    auto* const screen = qobject_cast<ServiceMode*>(root.modeScreen());
    QVERIFY(screen);
    QCOMPARE(I18nString(PATH::strings_dialog_cancel).qstring(), QStringLiteral("cancel"));
    // Without settings files, the device starts with the German language setting.
    QCOMPARE(device.settings().getSetting(PATH::settings_language)->getValuePath(), BasicsPath("settings/language/DEDE"));
    // A language change while the screen shows (from the service line) leaves it in English.
    device.settings().getSetting(PATH::settings_language)->setByPath(BasicsPath("settings/language/FRFR"));
    QCOMPARE(I18nString(PATH::strings_dialog_cancel).qstring(), QStringLiteral("cancel"));
    const auto pressAll = [](std::initializer_list<int> keys) {
        for (const int key : keys)
            QVERIFY(Fixture::press(key));
    };
    io.clear();
    // Every key is handled while the screen is locked, so none reaches the root widget.
    pressAll({Qt::Key_A, Qt::Key_C, Qt::Key_D, Qt::Key_O, Qt::Key_E, Qt::Key_T}); // locked
    type(defaultCode);
    QVERIFY(screen->serviceMenu().isVisible());
    pressAll({Qt::Key_A, Qt::Key_C, Qt::Key_D, Qt::Key_O, Qt::Key_1, Qt::Key_5}); // menu
    // Keys in the open menu also end at the service screen without an unhandled-key warning.
    QVERIFY(!io.messages(Diagnostics::Warning).join().contains("unhandled"));

    // Four turns from the first item reach the update item; the two presses magnify and confirm
    // it.
    for (int i = 0; i < 4; ++i)
        Fixture::press(Qt::Key_2);
    Fixture::press({Qt::Key_W, Qt::Key_W}); // "5 Software update"
    QCOMPARE(root.modeScreen(), screen); // the screen is not deleted inside its own signal
    // The screen's deletion is deferred, so queued events and deletions must run before the update
    // screen appears.
    QCoreApplication::processEvents();
    Fixture::flushDeletes();
    QVERIFY(qobject_cast<UpdateMode*>(root.modeScreen()));
    // Leaving for the update logs a power-off entry.
    QVERIFY(io.entryKinds().contains("power\toff software update menu\t0\t"));
    QCOMPARE(io.fatalStops, 0);
}

void TestServiceModeInDevice::configuredCodeIsTheLiveSetting_data()
{
    QTest::addColumn<QByteArray>("configured"); // CORVEX_SERVICE_CODE; empty: unset
    QTest::addColumn<QString>("code");          // what the setting holds and the dialog accepts
    QTest::addColumn<bool>("warned");
    QTest::newRow("unset") << QByteArray() << defaultCode << false;
    QTest::newRow("configured") << QByteArray("00a1") << QStringLiteral("00a1") << false;
    // Upper-case digits are accepted and typed as their lower-case digits.
    QTest::newRow("upper case") << QByteArray("K7QZ") << QStringLiteral("k7qz") << false;
    QTest::newRow("not base 36") << QByteArray("k7-z") << defaultCode << true;
    QTest::newRow("beyond four digits") << QByteArray("10000") << defaultCode << true;
}

void TestServiceModeInDevice::configuredCodeIsTheLiveSetting()
{
    QFETCH(QByteArray, configured);
    QFETCH(QString, code);
    QFETCH(bool, warned);
    // The variable is set before the device is built, since the device reads the code during
    // construction.
    if (configured.isEmpty())
        qunsetenv("CORVEX_SERVICE_CODE");
    else
        qputenv("CORVEX_SERVICE_CODE", configured);
    ServiceIoManager io;
    QWidget skin;
    DeviceSoftware device;
    // Removed at once so later rows and tests do not see it.
    qunsetenv("CORVEX_SERVICE_CODE");
    // The live setting holds the configured code read as base 36, or the repository's code when
    // the variable is unset or invalid.
    QCOMPARE(device.settings().getSetting(PATH::settings_pinSMode)->get(), code.toInt(nullptr, 36));
    const QByteArrayList warnings = io.messages(Diagnostics::Warning);
    // Only an invalid value warns, naming the variable.
    QCOMPARE(warnings.join().contains("CORVEX_SERVICE_CODE"), warned);
    if (!configured.isEmpty()) {
        // No message of any level may contain the configured value itself.
        for (const QByteArray& line : io.messages())
            QVERIFY2(!line.contains(configured), line.constData());
    }

    Corvex root(device.repository(), device.settings(), device.modeScreens(), true, &skin);
    skin.show();
    QApplication::setActiveWindow(&skin);
    auto* const screen = qobject_cast<ServiceMode*>(root.modeScreen());
    QVERIFY(screen);
    // The dialog accepts exactly the code the setting holds.
    type(code);
    QVERIFY(!screen->currentCodeDialog());
    QVERIFY(screen->serviceMenu().isVisible());
}

int main(int argc, char** argv)
{
    // One application object serves both suites, which run one after the other.
    QApplication app(argc, argv);
    int status = 0;
    {
        TestServiceMode test;
        // The exit status is nonzero if either suite failed.
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        TestServiceModeInDevice test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "tst_servicemode.moc"
