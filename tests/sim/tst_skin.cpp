#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "sim/MainWindow.h"
#include "sim/SimIoManager.h"
#include "sim/Skin.h"
#include "service/pages/UpdateMode.h"
#include "tests/support/StderrCapture.h"
#include "ui/Corvex.h"
#include "ui/views/PatientConfig.h"
#include "ui/views/StartView.h"
#include "ui/views/VentilationMode.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Records the key events that reach a widget.
class KeyRecorder : public QObject
{
public:
    struct Key
    {
        QEvent::Type type;
        int key;
        QString text;
    };
    QList<Key> keys;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* const key = static_cast<QKeyEvent*>(event);
            keys.append(Key{event->type(), key->key(), key->text()});
        }
        return false;
    }
};

const QString skinFile = QStringLiteral(":basic.xml");

} // namespace

// The front panel: its file, its key areas and the power button.
class TestSkin : public QObject
{
    Q_OBJECT

private slots:
    void shippedSkinFile();
    void keyAreas_data();
    void keyAreas();
    void switchedOnAtConstruction();
    void clickPostsKeyPressToFocusAndReleaseToRoot();
    void pressedKeyShowsThePressedPanel();
    void clicksWhileOffPostNothing();
    void firstClickWithoutAnActiveWindow_data();
    void firstClickWithoutAnActiveWindow();
    void clickOnTheDisplayKeepsTheFocus();
    void contextMenuLetsGoOfTheHeldKey_data();
    void contextMenuLetsGoOfTheHeldKey();
    void powerButtonHold();
    void powerButtonHeldThroughASlowSwitchOff_data();
    void powerButtonHeldThroughASlowSwitchOff();
    void releaseWaitingBehindTheQuitTimeout();
    void rebootIsDeferred();
    void cancelledUpdateSwitchesOff();
    void powerCyclesLeaveNothingBehind();
    void triggerCheckBoxNarrowsThePanel();
    void mainWindowStatusBar();
    void closingTheWindowSwitchesOffWithSaving();
    void firstStartChoosesTheLanguage();
    void languageForLocale_data();
    void languageForLocale();
};

void TestSkin::shippedSkinFile()
{
    Skin skin(nullptr, skinFile, false);
    QCOMPARE(skin.size(), QSize(527, 400));
    QCOMPARE(skin.displayRect(), QRect(28, 47, 320, 240));
    QCOMPARE(skin.powerLed(), QRect(376, 17, 10, 10));
    QCOMPARE(skin.batteryLed(), QRect(376, 34, 10, 10));
    QCOMPARE(skin.skinAreas().size(), 15);
    QCOMPARE(skin.powerButton()->name, QStringLiteral("PWR"));
    QCOMPARE(skin.triggerButton()->name, QStringLiteral("QXTR"));
}

void TestSkin::keyAreas_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("cursor");
    QTest::newRow("right button") << QPoint(300, 340) << "EncoderRbutton" << 0x57 << int(Qt::PointingHandCursor);
    QTest::newRow("right down") << QPoint(280, 330) << "EncoderR-" << 0x31 << int(Qt::SizeBDiagCursor);
    QTest::newRow("right up, far edge") << QPoint(326, 367) << "EncoderR+" << 0x32 << int(Qt::SizeFDiagCursor);
    QTest::newRow("middle button") << QPoint(185, 340) << "EncoderMbutton" << 0x45 << int(Qt::PointingHandCursor);
    QTest::newRow("middle down") << QPoint(170, 360) << "EncoderM-" << 0x33 << int(Qt::SizeBDiagCursor);
    QTest::newRow("middle up") << QPoint(200, 325) << "EncoderM+" << 0x34 << int(Qt::SizeFDiagCursor);
    QTest::newRow("left button") << QPoint(70, 345) << "EncoderLbutton" << 0x54 << int(Qt::PointingHandCursor);
    QTest::newRow("left down") << QPoint(50, 321) << "EncoderL-" << 0x35 << int(Qt::SizeBDiagCursor);
    QTest::newRow("left up") << QPoint(90, 330) << "EncoderL+" << 0x36 << int(Qt::SizeFDiagCursor);
    QTest::newRow("alarm mute") << QPoint(400, 100) << "Alarmmute" << 0x4f << int(Qt::PointingHandCursor);
    QTest::newRow("menu") << QPoint(400, 150) << "Demand" << 0x44 << int(Qt::PointingHandCursor);
    QTest::newRow("airmix") << QPoint(400, 200) << "Airmix" << 0x41 << int(Qt::PointingHandCursor);
    QTest::newRow("CPR") << QPoint(400, 250) << "CPR" << 0x43 << int(Qt::PointingHandCursor);
    QTest::newRow("power") << QPoint(400, 350) << "PWR" << 0x50 << int(Qt::PointingHandCursor);
    QTest::newRow("trigger") << QPoint(490, 310) << "QXTR" << 0x4d << int(Qt::PointingHandCursor);
    QTest::newRow("display") << QPoint(100, 100) << "" << 0 << 0;
}

void TestSkin::keyAreas()
{
    QFETCH(QPoint, point);
    QFETCH(QString, name);
    Skin skin(nullptr, skinFile, false);
    const SkinArea* const area = skin.areaAt(point);
    if (name.isEmpty()) {
        QVERIFY(!area);
        return;
    }
    QVERIFY(area);
    QCOMPARE(area->name, name);
    QTEST(area->key, "key");
    QTEST(area->cursor, "cursor");
}

void TestSkin::switchedOnAtConstruction()
{
    {
        Skin skin(nullptr, skinFile, false);
        QVERIFY(skin.isOn());
        QVERIFY(qobject_cast<SimIoManager*>(global::ioManager));
        QCOMPARE(global::ioManager->rootWidget(), skin.rootWidget());
        QCOMPARE(skin.rootWidget()->geometry(), QRect(28, 47, 320, 240));
        auto* const io = static_cast<SimIoManager*>(global::ioManager);
        QVERIFY(io->simulation().triggerEnabled());
        QVERIFY(!io->simulation().triggerPressed());
        QCOMPARE(io->status.quiloTriggerStatus, 2);
        QCOMPARE(io->versionInfo.overall.name, QStringLiteral("1.5.0"));
        QVERIFY(io->versionInfo.overall.approved);
    }
    QVERIFY(!global::ioManager);
}

void TestSkin::firstStartChoosesTheLanguage()
{
    const QString settingsDir = QDir::tempPath();
    for (const char* name : {"/settings.bin", "/settings.xml"})
        QFile::remove(settingsDir + QLatin1String(name));
    Skin skin(nullptr, skinFile, false);
    QVERIFY(global::settingManager->isFirstStart());
    const Setting* const language = global::settingManager->getSetting(BasicsPath("settings/language"));
    QStringList paths;
    for (const auto& value : language->getDomain().valueMap())
        paths.append(value.second.path.qstring());
    QCOMPARE(language->getValuePath().qstring(), Skin::languageForLocale(QLocale::system().name(), paths));

    // Saved at switch-off, the choice is kept: no longer a first start.
    skin.setPower(false);
    skin.setPower(true);
    QVERIFY(!global::settingManager->isFirstStart());
}

void TestSkin::pressedKeyShowsThePressedPanel()
{
    Skin skin(nullptr, skinFile, false);
    skin.show();
    QImage down(QStringLiteral(":Bedienfolie_down.png"));
    QImage up(QStringLiteral(":Bedienfolie.png"));
    down = down.convertToFormat(QImage::Format_RGB32);
    up = up.convertToFormat(QImage::Format_RGB32);
    const QRect cpr(390, 238, 53, 40); // the CPR key
    QVERIFY(down.copy(cpr) != up.copy(cpr));
    const auto shown = [&skin, &cpr] { return skin.grab(cpr).toImage().convertToFormat(QImage::Format_RGB32); };
    QCOMPARE(shown(), up.copy(cpr));
    QTest::mousePress(&skin, Qt::LeftButton, Qt::NoModifier, cpr.center());
    QCOMPARE(shown(), down.copy(cpr));
    QTest::mouseRelease(&skin, Qt::LeftButton, Qt::NoModifier, cpr.center());
    QCoreApplication::processEvents();
    QCOMPARE(shown(), up.copy(cpr));
}

void TestSkin::clickPostsKeyPressToFocusAndReleaseToRoot()
{
    Skin skin(nullptr, skinFile, false);
    skin.show();
    QWidget* const root = skin.rootWidget();
    QApplication::setActiveWindow(&skin);
    root->setFocus();
    KeyRecorder recorder;
    root->installEventFilter(&recorder);
    const QPoint rightUp(315, 340);
    QTest::mousePress(&skin, Qt::LeftButton, Qt::NoModifier, rightUp);
    QTest::mouseRelease(&skin, Qt::LeftButton, Qt::NoModifier, rightUp);
    QCoreApplication::processEvents();
    QCOMPARE(recorder.keys.size(), 2);
    QCOMPARE(recorder.keys.at(0).type, QEvent::KeyPress);
    QCOMPARE(recorder.keys.at(0).key, int(Qt::Key_2));
    QVERIFY(recorder.keys.at(0).text.isEmpty()); // screens must compare key codes, never texts
    QCOMPARE(recorder.keys.at(1).type, QEvent::KeyRelease);
    QCOMPARE(recorder.keys.at(1).key, int(Qt::Key_2));
}

void TestSkin::clicksWhileOffPostNothing()
{
    Skin skin(nullptr, skinFile, false);
    skin.setPower(false);
    QVERIFY(!skin.isOn());
    QVERIFY(!global::ioManager);
    KeyRecorder recorder;
    qApp->installEventFilter(&recorder);
    QTest::mouseClick(&skin, Qt::LeftButton, Qt::NoModifier, QPoint(400, 150));
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&recorder);
    QVERIFY(recorder.keys.isEmpty());
}

void TestSkin::firstClickWithoutAnActiveWindow_data()
{
    QTest::addColumn<bool>("field");
    QTest::newRow("no focus widget") << false;
    QTest::newRow("a field with the focus") << true; // a file dialog's name, say
}

// Without a window manager nothing activates the panel's window before the first click (nor after a
// dialog closes), so the application has no focus widget, or another window's (here another window
// is the active one): that click is the device's key like every other, and the panel's window takes
// the focus.
void TestSkin::firstClickWithoutAnActiveWindow()
{
    QFETCH(bool, field);
    Skin skin(nullptr, skinFile, false);
    skin.show();
    QVERIFY(QTest::qWaitForWindowExposed(&skin));
    QWidget elsewhere;
    QLineEdit name(&elsewhere);
    name.setVisible(field);
    elsewhere.show();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    QCOMPARE(QApplication::focusWidget(), field ? &name : nullptr);
    auto* const screen = qobject_cast<VentilationMode*>(skin.rootWidget()->modeScreen());
    QVERIFY(screen && screen->currentStartView());
    KeyRecorder recorder;
    skin.rootWidget()->installEventFilter(&recorder); // keys that reach the root widget itself
    name.installEventFilter(&recorder);
    QTest::mouseClick(&skin, Qt::LeftButton, Qt::NoModifier, QPoint(400, 150)); // D: the operator code
    QCoreApplication::processEvents();
    QVERIFY(screen->currentCodeDialog());
    QCOMPARE(recorder.keys.size(), 1);
    QCOMPARE(recorder.keys.at(0).type, QEvent::KeyRelease); // the release goes to the root widget
    QTRY_VERIFY(skin.isActiveWindow());
}

// The display is no touch screen: a click on it, the context menu's or any other, leaves the
// keyboard focus with the screen part that has it, and the keys act there as before.
void TestSkin::clickOnTheDisplayKeepsTheFocus()
{
    Skin skin(nullptr, skinFile, false);
    skin.show();
    QVERIFY(QTest::qWaitForWindowActive(&skin));
    auto* const screen = qobject_cast<VentilationMode*>(skin.rootWidget()->modeScreen());
    QVERIFY(screen && screen->currentStartView());
    // The new patient's page: its soft keys have the focus, its picture lies under the pointer.
    for (const QPoint key : {QPoint(315, 340), QPoint(301, 344)}) {
        QTest::mouseClick(&skin, Qt::LeftButton, Qt::NoModifier, key);
        QCoreApplication::processEvents();
    }
    PatientConfig* const page = screen->currentStartView()->patientConfig();
    QVERIFY(page);
    QWidget* const focus = QApplication::focusWidget();
    QCOMPARE(focus, &page->softKeys());
    const QPoint onDisplay = skin.displayRect().center();
    QTest::mouseClick(skin.windowHandle(), Qt::LeftButton, Qt::NoModifier, onDisplay);
    QCOMPARE(QApplication::focusWidget(), focus);
    QTest::mouseClick(skin.windowHandle(), Qt::RightButton, Qt::NoModifier, onDisplay);
    QMenu& menu = skin.contextMenu().contextMenu();
    QVERIFY(menu.isVisible());
    menu.close();
    QCOMPARE(QApplication::focusWidget(), focus);
}

void TestSkin::contextMenuLetsGoOfTheHeldKey_data()
{
    QTest::addColumn<QPoint>("key");
    QTest::newRow("power") << QPoint(400, 350);
    QTest::newRow("trigger") << QPoint(490, 310);
}

// The context menu takes the mouse: a key held when it opens never sees its release. It is let go
// then, so the power button does not switch off and quit on its own, nor the trigger stay pressed.
void TestSkin::contextMenuLetsGoOfTheHeldKey()
{
    QFETCH(QPoint, key);
    Skin skin(nullptr, skinFile, false);
    auto* const io = static_cast<SimIoManager*>(global::ioManager);
    auto* const timer = skin.findChild<QTimer*>();
    QMenu& menu = skin.contextMenu().contextMenu();
    const QRect area = skin.areaAt(key)->rect;
    const auto shown = [&skin, &area] { return skin.grab(area).toImage().convertToFormat(QImage::Format_RGB32); };
    const QImage up = QImage(QStringLiteral(":Bedienfolie.png")).convertToFormat(QImage::Format_RGB32).copy(area);
    QTest::mousePress(&skin, Qt::LeftButton, Qt::NoModifier, key);
    QVERIFY(shown() != up);
    QTimer::singleShot(0, &menu, [&menu] { menu.close(); }); // should the menu hold the press
    QTest::mousePress(&skin, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
    QVERIFY(menu.isVisible());
    QVERIFY(!timer->isActive());
    QVERIFY(!io->simulation().triggerPressed());
    QCOMPARE(shown(), up);
    menu.close();
    QVERIFY(skin.isOn());
}

// The hold times are the timer's intervals; the timer's slot is invoked rather than waited for.
void TestSkin::powerButtonHold()
{
    Skin skin(nullptr, skinFile, false);
    auto* const timer = skin.findChild<QTimer*>();
    QVERIFY(timer);
    const QPoint power(400, 350);
    QTest::mousePress(&skin, Qt::LeftButton, Qt::NoModifier, power);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 2000);
    QVERIFY(QMetaObject::invokeMethod(&skin, "powerButtonTimer"));
    QVERIFY(!skin.isOn());
    QVERIFY(!global::ioManager);
    QCOMPARE(timer->interval(), 1000);
    QTest::mouseRelease(&skin, Qt::LeftButton, Qt::NoModifier, power);
    QVERIFY(!timer->isActive()); // released before the quit
    QVERIFY(!skin.isOn());

    QTest::mousePress(&skin, Qt::LeftButton, Qt::NoModifier, power); // switches on at once
    QVERIFY(skin.isOn());
    QVERIFY(!timer->isActive());
    QTest::mouseRelease(&skin, Qt::LeftButton, Qt::NoModifier, power);

    // Held on through the switch-off: the second timeout quits the event loop with status 0, and the
    // log says why the program ends.
    QTest::mousePress(&skin, Qt::LeftButton, Qt::NoModifier, power);
    QVERIFY(QMetaObject::invokeMethod(&skin, "powerButtonTimer"));
    StderrCapture log;
    int exitCode = -1;
    QTimer::singleShot(0, &skin, [&] { QVERIFY(QMetaObject::invokeMethod(&skin, "powerButtonTimer")); });
    exitCode = QEventLoop().exec();
    QCOMPARE(exitCode, 0);
    QVERIFY(!skin.isOn());
    QVERIFY(log.finish().contains("\"quitting: the power button was held 3000 ms\""));
}

// A switch-off may take long (a copy left waiting on a card that stopped answering is given a while
// to end): the release, handled only after it, is judged by its own time after the press. Held to
// quit, the program quits; released before, the device only stays off.
void TestSkin::powerButtonHeldThroughASlowSwitchOff_data()
{
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<bool>("quits");
    QTest::newRow("released before the quit hold") << Skin::powerOffHoldMs + Skin::quitHoldMs - 1 << false;
    QTest::newRow("held to quit") << Skin::powerOffHoldMs + Skin::quitHoldMs << true;
}

void TestSkin::powerButtonHeldThroughASlowSwitchOff()
{
    QFETCH(int, heldMs);
    QFETCH(bool, quits);
    Skin skin(nullptr, skinFile, false);
    auto* const timer = skin.findChild<QTimer*>();
    const QPoint power(400, 350);
    QTest::mousePress(&skin, Qt::LeftButton, Qt::NoModifier, power);
    QVERIFY(QMetaObject::invokeMethod(&skin, "powerButtonTimer")); // the switch-off, however long it took
    QVERIFY(!skin.isOn());
    QVERIFY(timer->isActive());
    // The program's own event loop, as the release reaches it: a quit ends it with status 0.
    QTimer::singleShot(0, &skin, [&] {
        QTest::mouseRelease(&skin, Qt::LeftButton, Qt::NoModifier, power, heldMs);
        // In the loop's next round: a quit has ended the loop before that.
        QTimer::singleShot(0, &skin, [] { QCoreApplication::exit(1); });
    });
    StderrCapture log;
    QCOMPARE(QCoreApplication::exec() == 0, quits);
    QCOMPARE(log.finish().contains("\"quitting: the power button was held 3000 ms\""), quits);
    QVERIFY(!timer->isActive());
    QVERIFY(!skin.isOn());
}

// A held-up event loop hands over the quit timeout while the release (2.3 s after the press) and a
// click to switch on again still wait: the release is taken in first, and the program does not quit.
void TestSkin::releaseWaitingBehindTheQuitTimeout()
{
    Skin skin(nullptr, skinFile, false);
    const QPointF power(400, 350);
    const auto mouse = [&](QEvent::Type type, quint64 ms) {
        auto event = std::make_unique<QMouseEvent>(type, power, skin.mapToGlobal(power), Qt::LeftButton,
                                                   type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                   Qt::NoModifier);
        event->setTimestamp(ms);
        return event;
    };
    QCoreApplication::sendEvent(&skin, mouse(QEvent::MouseButtonPress, 1000).get());
    QVERIFY(QMetaObject::invokeMethod(&skin, "powerButtonTimer")); // switched off at 2 s
    QVERIFY(!skin.isOn());
    QCoreApplication::postEvent(&skin, mouse(QEvent::MouseButtonRelease, 3300).release());
    QCoreApplication::postEvent(&skin, mouse(QEvent::MouseButtonPress, 3800).release());
    QCoreApplication::postEvent(&skin, mouse(QEvent::MouseButtonRelease, 3900).release());
    StderrCapture log;
    QVERIFY(QMetaObject::invokeMethod(&skin, "powerButtonTimer")); // the quit timeout, handed over late
    QCoreApplication::processEvents();
    QVERIFY2(!log.finish().contains("quitting"), "quit though released at 2.3 s");
    QVERIFY(skin.isOn()); // the click switched on again
}

// The update screen asks for the reboot from its own handler: nothing may be deleted under it.
void TestSkin::rebootIsDeferred()
{
    Skin skin(nullptr, skinFile, false);
    QPointer<Corvex> root = skin.rootWidget();
    emit root->rebooted();
    QVERIFY(root);
    QVERIFY(skin.isOn());
    QTRY_VERIFY(!skin.isOn());
    QVERIFY(!root);
    QVERIFY(!global::ioManager);
    QTest::mousePress(&skin, Qt::LeftButton, Qt::NoModifier, QPoint(400, 350)); // power on again
    QVERIFY(skin.isOn());
    QVERIFY(global::ioManager);
}

void TestSkin::cancelledUpdateSwitchesOff()
{
    qunsetenv("CORVEX_SD_CARD");
    Skin skin(nullptr, skinFile, false);
    QPointer<Corvex> root = skin.rootWidget();
    auto* const screen = qobject_cast<UpdateMode*>(root->fwUpdate(I18nString("Software update"), QString()));
    QVERIFY(screen);
    QCOMPARE(root->modeScreen(), screen);
    QCOMPARE(screen->fileDialog().list().count(), 0); // no card
    // "cancel" from inside the soft keys' own handler: the device goes only after it has returned.
    QKeyEvent cancel(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, QString());
    QApplication::sendEvent(&screen->fileDialog().softKeys(), &cancel);
    QVERIFY(skin.isOn());
    QTRY_VERIFY(!skin.isOn());
    QVERIFY(!root);
    QVERIFY(!global::ioManager);
}

// What a switch-on builds goes with the switch-off, menus opened meanwhile included: a device switched
// off and on all day keeps its size.
void TestSkin::powerCyclesLeaveNothingBehind()
{
    Skin skin(nullptr, skinFile, false);
    skin.show();
    QApplication::setActiveWindow(&skin);
    const QList<QPoint> keys{{400, 150}, {300, 340}, {315, 340}, {185, 340}, {400, 250}, {400, 100}, {70, 345}};
    const auto onAndOff = [&] {
        skin.setPower(true);
        for (const QPoint& key : keys)
            QTest::mouseClick(&skin, Qt::LeftButton, Qt::NoModifier, key);
        QCoreApplication::processEvents();
        skin.setPower(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // The panel's objects, every widget of the application and the application's children.
    const auto census = [&skin] {
        return QList<qsizetype>{skin.findChildren<QObject*>().size(), QApplication::allWidgets().size(),
                                QCoreApplication::instance()->children().size()};
    };
    onAndOff(); // the first switch-on may build what is kept for good
    const QList<qsizetype> before = census();
    for (int i = 0; i < 3; ++i)
        onAndOff();
    QCOMPARE(census(), before);
}

void TestSkin::triggerCheckBoxNarrowsThePanel()
{
    Skin skin(nullptr, skinFile, false);
    auto* const io = static_cast<SimIoManager*>(global::ioManager);
    skin.enableQuilotrigger(Qt::Unchecked);
    QCOMPARE(skin.width(), 527 - 70);
    QVERIFY(!io->simulation().triggerEnabled());
    skin.enableQuilotrigger(Qt::Checked);
    QCOMPARE(skin.width(), 527);
    QVERIFY(io->simulation().triggerEnabled());

    QTest::mousePress(&skin, Qt::LeftButton, Qt::NoModifier, QPoint(490, 310));
    QVERIFY(io->simulation().triggerPressed());
    QTest::mouseRelease(&skin, Qt::LeftButton, Qt::NoModifier, QPoint(490, 310));
    QVERIFY(!io->simulation().triggerPressed());
}

// Without "--tr" only the checked trigger-accessory box shows; neither box takes the focus.
void TestSkin::mainWindowStatusBar()
{
    MainWindow window;
    window.show();
    QCOMPARE(window.windowTitle(), QStringLiteral("Quilorex Corvex"));
    QCOMPARE(window.centralWidget(), window.skin());
    QStringList visible;
    for (QCheckBox* const box : window.findChildren<QCheckBox*>()) {
        QCOMPARE(box->focusPolicy(), Qt::NoFocus);
        if (box->isVisible())
            visible.append(box->text());
    }
    QCOMPARE(visible, QStringList{"QUILOtrigger"});
    QCOMPARE(window.findChild<QCheckBox*>()->parentWidget() != nullptr, true);
}

// Closing the window ends the skin at once: the device is off and its settings are saved while the
// window is still there.
void TestSkin::closingTheWindowSwitchesOffWithSaving()
{
    const QString saved = QDir::tempPath() + QStringLiteral("/settings.bin");
    QFile::remove(saved);
    MainWindow window;
    window.show();
    QVERIFY(global::ioManager);
    StderrCapture log;
    QVERIFY(window.close());
    QVERIFY(log.finish().contains("\"quitting: the window was closed\""));
    QVERIFY(!global::ioManager);
    QVERIFY(QFile::exists(saved));
    QCOMPARE(window.skin(), nullptr);
    QCOMPARE(window.centralWidget(), nullptr);
}

void TestSkin::languageForLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("choice");
    QTest::newRow("own option") << "en_GB" << "settings/language/ENGB";
    QTest::newRow("exact other") << "fr_FR" << "settings/language/FRFR";
    QTest::newRow("same language") << "de_AT" << "settings/language/DEDE";
    QTest::newRow("Brazil") << "pt_BR" << "settings/language/PTBR";
    QTest::newRow("unknown language") << "ja_JP" << "settings/language/ENGB";
    QTest::newRow("C locale is not Czech") << "C" << "settings/language/ENGB";
    QTest::newRow("POSIX") << "POSIX" << "settings/language/ENGB";
    QTest::newRow("Czech") << "cs_CZ" << "settings/language/CSCS";
}

void TestSkin::languageForLocale()
{
    QFETCH(QString, locale);
    const QStringList options = {
        "settings/language/DEDE", "settings/language/ENGB", "settings/language/FRFR",
        "settings/language/NLNL", "settings/language/ESES", "settings/language/PTBR",
        "settings/language/PLPL", "settings/language/RURU", "settings/language/CSCS",
    };
    QTEST(Skin::languageForLocale(locale, options), "choice");
}

QTEST_MAIN(TestSkin)
#include "tst_skin.moc"
