// The panel's context menu and the screenshot saver on a switched-on simulated device.

#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "sim/PopupMenu.h"
#include "sim/Skin.h"
#include "tests/support/PlantedPipe.h"
#include "tests/support/SettingNamed.h"
#include "tests/support/StreamCapture.h"
#include "tests/support/TimerExpiry.h"
#include "ui/Corvex.h"
#include "ui/views/MainView.h"
#include "ui/views/StartView.h"
#include "ui/views/VentilationMode.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <memory>

#include <sys/resource.h>

namespace {

const QString skinFile = QStringLiteral(":basic.xml");
const QStringList codes = {"CS-CS", "DE-DE", "EN-GB", "ES-ES", "FR-FR", "NL-NL", "PL-PL", "PT-BR", "RU-RU"};
constexpr int polish = 6;

Setting& language()
{
    return settingNamed(*global::settingManager, "language");
}

QColor colourOf(const QString& code)
{
    return QColor::fromHsv(int(qHash(code) % 360), 255, 255);
}

// A screen part that redraws its picture only after the deferred update of a language change, as
// double-buffered screens do: painted right after the switch it still shows the previous language.
class DeferredScreen : public QWidget
{
public:
    explicit DeferredScreen(QWidget* parent) : QWidget(parent), picture(20, 20)
    {
        setGeometry(100, 100, 20, 20);
        redraw();
        connect(global::basics, &Basics::languageChanged, this, &DeferredScreen::redraw, Qt::QueuedConnection);
        show();
        raise();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawPixmap(0, 0, picture); }

private:
    void redraw()
    {
        picture.fill(colourOf(global::basics->activeLanguageName()));
        update();
    }

    QPixmap picture;
};

QStringList entries(PopupMenu& menu)
{
    QStringList list;
    for (const QAction* action : menu.contextMenu().actions())
        list.append(action->text());
    return list;
}

void choose(ScreenshotSaver& saver, const QString& file)
{
    QVERIFY(QMetaObject::invokeMethod(&saver, "fileSelected", Q_ARG(QString, file)));
}

VentilationMode* ventilation(Skin& skin)
{
    return qobject_cast<VentilationMode*>(skin.rootWidget()->modeScreen());
}

// A panel key as the skin passes it on, delivered at once; then what was retired is deleted.
void press(QWidget* target, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString());
    QApplication::sendEvent(target, &event);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Emergency Adult from the start view (its cursor starts there).
void startAdult(Skin& skin)
{
    press(ventilation(skin)->currentStartView(), Qt::Key_W);
    QVERIFY(ventilation(skin)->currentMainView());
}

} // namespace

class TestPopupMenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void entries_data();
    void entries();
    void screenshotsInEveryLanguage();
    void eachGrabShowsItsLanguage();
    void noTimerActsDuringTheRound();
    void narrowPanelWithoutTrigger();
    void oneScreenshotWhileOff();
    void userFilesBesideThePicturesStay();
    void plantedTargetsNeverBlock();
    void fullDiskKeepsTheEarlierPicture();
    void translationReachesEveryPowerCycle();
    void menuOpenWhileTheDisplayChanges_data();
    void menuOpenWhileTheDisplayChanges();

private:
    std::unique_ptr<Skin> skin;
    QTemporaryDir dir;
};

void TestPopupMenu::init()
{
    skin = std::make_unique<Skin>(nullptr, skinFile, true);
    QVERIFY(skin->isOn());
    language().set(polish);
}

void TestPopupMenu::cleanup()
{
    skin.reset();
}

void TestPopupMenu::entries_data()
{
    QTest::addColumn<bool>("trMode");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("plain") << false << QStringList{"save screenshot"};
    QTest::newRow("--tr") << true << QStringList{"save screenshot", "load translation", "run translationtest"};
}

void TestPopupMenu::entries()
{
    QFETCH(bool, trMode);
    QWidget panel;
    PopupMenu menu(&panel, trMode);
    QTEST(::entries(menu), "texts");
}

void TestPopupMenu::screenshotsInEveryLanguage()
{
    ScreenshotSaver& saver = skin->contextMenu().screenshotSaver();
    skin->contextMenu().contextMenu().actions().first()->trigger();
    QCOMPARE(saver.pictures().keys(), codes);
    for (const QPixmap& picture : saver.pictures())
        QCOMPARE(picture.size(), QSize(527, 400));
    const QRect display = skin->displayRect();
    QVERIFY(saver.pictures()["DE-DE"].toImage().copy(display) != saver.pictures()["EN-GB"].toImage().copy(display));
    QCOMPARE(language().get(), polish);
    QCOMPARE(global::basics->activeLanguageName(), QStringLiteral("PL-PL"));
    QVERIFY(saver.fileDialog().isVisible());
    QCOMPARE(saver.fileDialog().windowTitle(), QStringLiteral("save screenshot"));
    saver.fileDialog().reject();

    choose(saver, dir.filePath(QStringLiteral("x/shot.png")));
    for (const QString& code : codes) {
        const QImage saved(dir.filePath(QStringLiteral("x/%1/shot.png").arg(code)));
        QVERIFY2(!saved.isNull(), qPrintable(code));
        QCOMPARE(saved.size(), QSize(527, 400));
    }
    QCOMPARE(QDir(dir.filePath(QStringLiteral("x"))).entryList(QDir::Files), QStringList());
}

void TestPopupMenu::eachGrabShowsItsLanguage()
{
    new DeferredScreen(skin->rootWidget()); // deleted with the device
    ScreenshotSaver& saver = skin->contextMenu().screenshotSaver();
    saver.save();
    saver.fileDialog().reject();
    const QPoint inside = skin->displayRect().topLeft() + QPoint(110, 110);
    for (const QString& code : codes)
        QCOMPARE(saver.pictures()[code].toImage().pixel(inside), colourOf(code).rgb());
}

// A timer of the device that is due when the round begins (a screen's, the service line's) acts only
// once the device shows its own language again.
void TestPopupMenu::noTimerActsDuringTheRound()
{
    QStringList acted;
    QTimer due;
    due.setSingleShot(true);
    connect(&due, &QTimer::timeout, [&acted] { acted.append(global::basics->activeLanguageName()); });
    due.start(1);
    QTest::qSleep(5);
    ScreenshotSaver& saver = skin->contextMenu().screenshotSaver();
    saver.save();
    saver.fileDialog().reject();
    QVERIFY(acted.isEmpty());
    QTRY_COMPARE(acted, QStringList({"PL-PL"}));
}

void TestPopupMenu::narrowPanelWithoutTrigger()
{
    skin->enableQuilotrigger(Qt::Unchecked);
    ScreenshotSaver& saver = skin->contextMenu().screenshotSaver();
    saver.save();
    saver.fileDialog().reject();
    QCOMPARE(saver.pictures().size(), 9);
    for (const QPixmap& picture : saver.pictures())
        QCOMPARE(picture.size(), QSize(457, 400));
}

void TestPopupMenu::oneScreenshotWhileOff()
{
    skin->setPower(false);
    ScreenshotSaver& saver = skin->contextMenu().screenshotSaver();
    saver.save();
    saver.fileDialog().reject();
    QCOMPARE(saver.pictures().size(), 1);
    const QImage picture = saver.pictures().first().toImage();
    QCOMPARE(picture.size(), QSize(527, 400));
    QCOMPARE(picture.pixelColor(skin->displayRect().center()), QColor(Qt::black));

    choose(saver, dir.filePath(QStringLiteral("off/shot.png")));
    QVERIFY(!QImage(dir.filePath(QStringLiteral("off/shot.png"))).isNull());
    QCOMPARE(QDir(dir.filePath(QStringLiteral("off"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

// The folder may be one that others write to: what lies under a picture's name is never opened.
void TestPopupMenu::plantedTargetsNeverBlock()
{
    for (const QString& code : codes)
        QVERIFY(QDir().mkpath(dir.filePath("planted/" + code)));
    PlantedPipe pipe(dir.filePath(QStringLiteral("planted/DE-DE/shot.png")));
    QVERIFY(pipe.isMade());
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("planted/EN-GB/shot.png"))));
    QFile outside(dir.filePath(QStringLiteral("outside.txt")));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write("kept");
    outside.close();
    QVERIFY(QFile::link(outside.fileName(), dir.filePath(QStringLiteral("planted/FR-FR/shot.png"))));

    ScreenshotSaver& saver = skin->contextMenu().screenshotSaver();
    saver.save();
    saver.fileDialog().reject();
    // Should the save wait in the pipe, it is freed after a while, so the test fails instead of hanging.
    PipeRescue rescue(pipe);
    StreamCapture out(stdout);
    choose(saver, dir.filePath(QStringLiteral("planted/shot.png")));
    const QByteArray printed = out.finish();
    rescue.stop();

    // A pipe or a link under the name is replaced, never opened; a directory there stays.
    QVERIFY(!pipe.isPipe());
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("planted/EN-GB/shot.png"))).isDir());
    QCOMPARE(printed,
             "saving screenshot to " + QFile::encodeName(dir.filePath(QStringLiteral("planted/EN-GB/shot.png"))) + " failed\n");
    QVERIFY(outside.open(QIODevice::ReadOnly));
    QCOMPARE(outside.readAll(), QByteArray("kept"));
    QVERIFY(!QFileInfo(dir.filePath(QStringLiteral("planted/FR-FR/shot.png"))).isSymLink());
    for (const QString& code : codes) {
        if (code == QLatin1String("EN-GB"))
            continue;
        QCOMPARE(QImage(dir.filePath("planted/" + code + "/shot.png")).size(), QSize(527, 400));
        QCOMPARE(QDir(dir.filePath("planted/" + code)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList({"shot.png"}));
    }
}

// A disk that fills up half-way through a picture leaves the picture saved there before. The name,
// which may be one found in the folder, is printed and logged escaped.
void TestPopupMenu::fullDiskKeepsTheEarlierPicture()
{
    const QString name = QStringLiteral("shot\x1b[2J.png");
    const QString path = dir.filePath("full/EN-GB/" + name);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier picture");
    earlier.close();

    ScreenshotSaver& saver = skin->contextMenu().screenshotSaver();
    saver.save();
    saver.fileDialog().reject();
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &limit) == 0);
    const rlimit full{4096, limit.rlim_max}; // far less than a picture of the panel
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &full) == 0);
    StreamCapture err(stderr);
    StreamCapture out(stdout);
    choose(saver, dir.filePath("full/" + name));
    const QByteArray printed = out.finish();
    const QByteArray logged = err.finish();
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    std::signal(SIGXFSZ, previous);

    const QByteArray escaped = QFile::encodeName(dir.filePath(QStringLiteral("full/EN-GB/shot\\x1b[2J.png")));
    QVERIFY2(printed.contains("saving screenshot to " + escaped + " failed\n"), printed);
    const QRegularExpression temporary("write\\(\\) failed for " + QRegularExpression::escape(QString::fromUtf8(escaped))
                                       + "\\.crvx-[A-Za-z0-9]{6} errno=27,");
    QVERIFY2(temporary.match(QString::fromUtf8(logged)).hasMatch(), logged);
    QVERIFY(!printed.contains("\x1b[2J"));
    QVERIFY(!logged.contains("\x1b[2J"));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier picture"));
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({name}));
}

// The folder is the user's: files under names beside the pictures' own stay as they are, whether
// the device is on (a picture per language folder) or off (one under the chosen name).
void TestPopupMenu::userFilesBesideThePicturesStay()
{
    const QStringList own = {"own/shot.png~", "own/EN-GB/shot.png~", "own/DE-DE/shot.png.tmp"};
    for (const QString& name : own) {
        QVERIFY(QDir().mkpath(QFileInfo(dir.filePath(name)).path()));
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
    }
    ScreenshotSaver& saver = skin->contextMenu().screenshotSaver();
    saver.save();
    saver.fileDialog().reject();
    choose(saver, dir.filePath(QStringLiteral("own/shot.png")));
    skin->setPower(false);
    saver.save();
    saver.fileDialog().reject();
    choose(saver, dir.filePath(QStringLiteral("own/shot.png")));

    for (const QString& name : own) {
        QFile file(dir.filePath(name));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
        QCOMPARE(file.readAll(), name.toUtf8());
    }
    QCOMPARE(QDir(dir.filePath(QStringLiteral("own"))).entryList(QDir::Files | QDir::Hidden), QStringList({"shot.png", "shot.png~"}));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("own/EN-GB"))).entryList(QDir::Files | QDir::Hidden),
             QStringList({"shot.png", "shot.png~"}));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("own/FR-FR"))).entryList(QDir::Files | QDir::Hidden), QStringList({"shot.png"}));
}

void TestPopupMenu::translationReachesEveryPowerCycle()
{
    QFile source(QStringLiteral(CORVEX_SOURCE_DIR "/resources/languages.tmx"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray text = source.readAll();
    const QByteArray polishMode = "<tuv xml:lang=\"PL-PL\"><seg>Tryb</seg></tuv>";
    QVERIFY(text.contains(polishMode));
    text.replace(polishMode, "<tuv xml:lang=\"pl-pl\"><seg>Tryb wentylacji</seg></tuv>");
    QFile changed(dir.filePath(QStringLiteral("changed.tmx")));
    QVERIFY(changed.open(QIODevice::WriteOnly));
    changed.write(text);
    changed.close();

    const BasicsPath mode("menus/main/mode");
    TmxLoader& loader = skin->contextMenu().tmxLoader();
    for (int cycle = 0; cycle < 2; ++cycle) {
        QCOMPARE(I18nString(mode).qstring(), QStringLiteral("Tryb"));
        QVERIFY(QMetaObject::invokeMethod(&loader, "fileSelected", Q_ARG(QString, changed.fileName())));
        QCOMPARE(I18nString(mode).qstring(), QStringLiteral("Tryb wentylacji"));
        skin->setPower(false);
        skin->setPower(true);
    }
}

// A right click over the display reaches the panel itself: the display takes no clicks. The menu
// stays open while the device's timers go on and replace the screen part under the pointer; closing
// the menu, choosing from it and the next clicks must not reach the part that is gone.
void TestPopupMenu::menuOpenWhileTheDisplayChanges_data()
{
    QTest::addColumn<bool>("countdown"); // else the main menu that closes itself after 5 s
    QTest::addColumn<bool>("screenshot"); // chosen from the menu, else the menu is closed with Escape
    QTest::newRow("main menu closes itself") << false << false;
    QTest::newRow("countdown starts ventilation") << true << false;
    QTest::newRow("screenshot afterwards") << false << true;
}

void TestPopupMenu::menuOpenWhileTheDisplayChanges()
{
    QFETCH(bool, countdown);
    QFETCH(bool, screenshot);
    skin->show(); // the device's menus take keys only while they are visible
    QVERIFY(QTest::qWaitForWindowExposed(skin.get()));
    startAdult(*skin);
    if (countdown) {
        skin->setPower(false); // the adult is the previous patient now
        skin->setPower(true);
        QVERIFY(ventilation(*skin)->currentStartView()->isCountdownRunning());
    } else {
        press(ventilation(*skin)->currentMainView(), Qt::Key_D);
        QVERIFY(ventilation(*skin)->currentMainView()->openMainMenu());
    }
    const QPoint point(300, 250);
    QCOMPARE(skin->childAt(point), nullptr);
    Corvex* const display = skin->rootWidget();
    const QPointer<QWidget> under = display->childAt(display->mapFrom(skin.get(), point));
    QVERIFY(under);
    QMenu& menu = skin->contextMenu().contextMenu();

    // What the device does while the menu is open: the main menu's timer runs out, or the countdown.
    const auto displayChanges = [this, countdown] {
        VentilationMode* const screen = ventilation(*skin);
        if (countdown) {
            for (int step = 0; step < StartView::countdownSecs; ++step)
                INVOKE_BY_NAME(screen->currentStartView(), "updateLastPatientItem");
        } else {
            expire(screen->currentMainView()->mainMenuTimer());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // Should the press hold an event loop of its own, the changes come from inside it, and the menu
    // closes.
    bool pressHeld = false;
    QTimer::singleShot(0, &menu, [&] {
        if (QThread::currentThread()->loopLevel() == 0)
            return;
        pressHeld = true;
        displayChanges();
        menu.close();
    });
    QTest::mousePress(skin->windowHandle(), Qt::RightButton, Qt::NoModifier, point);
    QVERIFY(!pressHeld);
    QVERIFY(menu.isVisible());

    displayChanges();
    QVERIFY(under.isNull());
    QVERIFY(ventilation(*skin)->currentMainView());
    QVERIFY(menu.isVisible());
    if (screenshot) {
        QAction* const save = menu.actions().first();
        const QPoint entry = menu.actionGeometry(save).center();
        QTest::mouseClick(menu.windowHandle(), Qt::LeftButton, Qt::NoModifier, entry);
        QVERIFY(skin->contextMenu().screenshotSaver().fileDialog().isVisible());
        QCOMPARE(skin->contextMenu().screenshotSaver().pictures().size(), codes.size());
        skin->contextMenu().screenshotSaver().fileDialog().reject();
    } else {
        QTest::keyClick(&menu, Qt::Key_Escape);
    }
    QVERIFY(!menu.isVisible());
    QTest::mouseClick(skin->windowHandle(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseClick(skin->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 150)); // key D
    QCoreApplication::processEvents();
    QVERIFY(skin->isOn());
    QVERIFY(ventilation(*skin)->currentMainView());
}

QTEST_MAIN(TestPopupMenu)
#include "tst_popupmenu.moc"
