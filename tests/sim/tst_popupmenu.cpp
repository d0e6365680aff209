// The panel's context menu and the screenshot saver on a switched-on simulated device.

#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "sim/PopupMenu.h"
#include "sim/Skin.h"
#include "tests/support/SettingNamed.h"
#include "ui/Corvex.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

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
    void narrowPanelWithoutTrigger();
    void oneScreenshotWhileOff();
    void translationReachesEveryPowerCycle();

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

QTEST_MAIN(TestPopupMenu)
#include "tst_popupmenu.moc"
