/*
 * Renders menus, encoder boxes, the zoom editor and the code dialog on the fixture's screen, keeps
 * screenshots of them and checks their pixels. Colour helpers sort pixels into ink or frame blue
 * by fixed thresholds. fieldInk and frameClash find a field's own drawing by comparing the field
 * painted in full with its bare background picture. They report any drawn pixel within three
 * pixels of the row's edge. The last two tests apply that check to every menu row in every
 * language, and to magnified rows with settings at their maximum.
 */
#include "resources/Path.h"
#include "tests/support/Screenshots.h"
#include "tests/ui/kit/KitFixture.h"
#include "ui/kit/CodeDialog.h"
#include "ui/kit/EPField.h"
#include "ui/kit/EPWidget.h"
#include "ui/kit/EncoderFields.h"
#include "ui/kit/Field.h"
#include "ui/kit/MenuItem.h"
#include "ui/kit/MenuWidget.h"

#include <QPainter>
#include <QTest>

#include <climits>
#include <functional>

namespace {

// Text ink: black, antialiased; the frames' rims are coloured and their shadows light grey.
bool isInk(const QColor& c)
{
    // All three channels must be below 100, so black text and its dark antialiased edges count as
    // ink while the light grey shadows and coloured rims do not.
    return c.red() < 100 && c.green() < 100 && c.blue() < 100;
}

bool isBlue(const QColor& c)
{
    // Strong blue with little red or green, which is what the cursor frame is checked for.
    return c.blue() > 200 && c.red() < 80 && c.green() < 80;
}

// What a field draws over its plain background: its texts and marker, on white.
QImage fieldInk(Field& field)
{
    // Only the unzoomed rect is used.
    const QRect r = field.rect(false);
    QImage drawn(r.size(), QImage::Format_ARGB32);
    drawn.fill(Qt::white);
    // plain starts as the same white image and gets nothing but the background picture.
    QImage plain = drawn;
    {
        // Both painters live in this block so that they are finished before any pixel is read.
        QPainter painter(&drawn);
        field.paint(&painter, QPoint(0, 0), false, 0);
        QPainter background(&plain);
        background.drawPixmap(0, 0, field.image.normal->pixmap);
    }
    QImage ink(r.size(), QImage::Format_ARGB32);
    for (int y = 0; y < r.height(); ++y) {
        for (int x = 0; x < r.width(); ++x) {
            const QColor a = drawn.pixelColor(x, y);
            const QColor b = plain.pixelColor(x, y);
            // The largest difference on any channel, with anything above 60 counting as drawn. For
            // example, black over white gives 255 and counts as ink, while a pixel the background
            // already had gives 0.
            const int d = qMax(qAbs(a.red() - b.red()), qMax(qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())));
            ink.setPixelColor(x, y, d > 60 ? Qt::black : Qt::white);
        }
    }
    return ink;
}

// Where the texts of a menu row meet the cursor frame; empty when they keep clear.
QString frameClash(Field& field)
{
    const QImage ink = fieldInk(field);
    // For a 104 x 28 row, a drawn pixel at x 0 to 2 or 101 to 103, or at y 0 to 2 or 25 to 27, is
    // a clash.
    for (int y = 0; y < ink.height(); ++y) {
        for (int x = 0; x < ink.width(); ++x) {
            if (ink.pixelColor(x, y) != Qt::black)
                continue;
            // The cursor frame covers the row's outer two pixels on every side: a clear pixel between
            // it and the texts.
            if (x < 3 || x > ink.width() - 4 || y < 3 || y > ink.height() - 4)
                return QStringLiteral("text on the cursor frame at %1,%2 of %3x%4")
                    .arg(x)
                    .arg(y)
                    .arg(ink.width())
                    .arg(ink.height());
        }
    }
    // An empty string means no drawn pixel came near the frame.
    return QString();
}

} // namespace

// The kit as drawn on the 320 x 240 display: a menu with its cursor frame and the zoom editor.
class TestKitLook : public QObject
{
    Q_OBJECT

private slots:
    void init() { kit = std::make_unique<KitFixture>(); }
    void cleanup() { kit.reset(); }
    void cleanupTestCase() { Resource::release(); }

    void menu();
    void wideMenu();
    void zoomEditor();
    void codeDialog();
    void valuePictures();
    void widestValuesInTheZoom_data();
    void widestValuesInTheZoom();
    void rowTextsKeepClearOfTheFrame_data();
    void rowTextsKeepClearOfTheFrame();

private:
    std::unique_ptr<KitFixture> kit;
};

void TestKitLook::menu()
{
    // The mode menu with the zoom, activated, with the cursor moved two rows up from where it
    // opens.
    MenuWidget menu(PATH::menus_main_mode_menu, &kit->screen, QPoint(0, 0), &kit->zoom, nullptr, I18nString());
    menu.setActive();
    kit->press({Qt::Key_1, Qt::Key_1});
    const QImage shown = kit->screen.grab().toImage();
    keepScreenshot(shown, "menu");
    // The cursor frame surrounds the current item's picture.
    const QRect picture = menu.getCurrentItem()->pictureRect.translated(menu.pos());
    // The pixels just above and just left of the picture are frame blue, and the picture's centre
    // is not.
    QVERIFY(isBlue(shown.pixelColor(picture.center().x(), picture.top() - 1)));
    QVERIFY(isBlue(shown.pixelColor(picture.left() - 1, picture.center().y())));
    QVERIFY(!isBlue(shown.pixelColor(picture.center())));

    // The first press shows the item magnified, centred over it.
    kit->press(Qt::Key_W);
    keepScreenshot(kit->screen.grab().toImage(), "menu-confirm");
    QCOMPARE(kit->zoom.geometry().center().y(), picture.center().y());
}

void TestKitLook::wideMenu()
{
    Setting& language = (*kit)["language"];
    // English is set so that the operator menu is drawn with its English texts.
    language.setByPath(BasicsPath("settings/language/ENGB"));
    MenuWidget menu(BasicsPath("menus/operator"), &kit->screen, QPoint(10, 0), &kit->zoom, nullptr, I18nString());
    menu.setActive();
    kit->press(Qt::Key_1);
    const QImage shown = kit->screen.grab().toImage();
    keepScreenshot(shown, "menu-wide");
    // Placed at x 10 and 306 wide, the menu's right edge is x 315.
    QCOMPARE(menu.width(), 306);
}

void TestKitLook::zoomEditor()
{
    EncoderFields fields(PATH::efMain, &kit->screen, &kit->zoom);
    fields.setPosition(EncoderFields::Right, (*kit)["vt"], true);
    fields.setPosition(EncoderFields::Middle, (*kit)["pInsp"], true);
    fields.setPosition(EncoderFields::Left, (*kit)["freq"], true);
    keepScreenshot(kit->screen.grab().toImage(), "encoderfields");
    // Three turns of the right encoder: the first opens the zoom and the other two step.
    kit->press({Qt::Key_2, Qt::Key_2, Qt::Key_2});
    const QImage shown = kit->screen.grab().toImage();
    keepScreenshot(shown, "zoom");
    // The zoom is pushed from its centred place over the right box into the screen's corner: 175 +
    // 145 - 1 = 319 and 196 + 44 - 1 = 239.
    QCOMPARE(kit->zoom.geometry(), QRect(175, 196, 145, 44));
    // Key_4, a turn of the middle encoder, closes the zoom.
    kit->press({Qt::Key_4});
    keepScreenshot(kit->screen.grab().toImage(), "zoom-closed");
}

void TestKitLook::codeDialog()
{
    // After unlock, a Key_1 press is sent straight to the dialog's soft keys rather than through
    // the fixture.
    CodeDialog dialog(&kit->screen, 0, &(*kit)["pinOpMode"], 36, QString());
    dialog.unlock();
    QKeyEvent turn(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QString());
    QApplication::sendEvent(&dialog.softKeys(), &turn);
    const QImage shown = kit->screen.grab().toImage();
    keepScreenshot(shown, "codedialog");
    // The digit under edit is drawn in red.
    bool red = false;
    // Searches x 100 to 219 and y 100 to 139 for one strongly red pixel, and both loops stop at
    // the first one found.
    for (int y = 100; y < 140 && !red; ++y) {
        for (int x = 100; x < 220 && !red; ++x)
            red = shown.pixelColor(x, y).red() > 200 && shown.pixelColor(x, y).green() < 80;
    }
    QVERIFY(red);
}

void TestKitLook::valuePictures()
{
    MenuWidget menu(PATH::menus_softmenu, &kit->screen, QPoint(0, 0), &kit->zoom, nullptr, I18nString());
    menu.setActive();
    // The press opens the patient item in the zoom and the turn steps it, so the screenshot shows
    // the item magnified after one step.
    QVERIFY(menu.setActiveItem(PATH::menus_softmenu.join("patient")));
    kit->press({Qt::Key_W, Qt::Key_2});
    QCOMPARE(kit->zoom.editedWidget(), &menu);
    keepScreenshot(kit->screen.grab().toImage(), "value-pictures");
}

void TestKitLook::widestValuesInTheZoom_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("setting");
    QTest::newRow("year") << PATH::menus_operator_settings_menu_dateTime_menu.qstring() << "year" << "year";
    QTest::newRow("PEEP warning") << PATH::menus_operator_preset_menu.qstring() << "peepWarn" << "peepWarning";
    QTest::newRow("R") << PATH::menus_main_sim_menu.qstring() << "patsimR" << "patsimR";
    QTest::newRow("vt") << PATH::menus_main_test_menu.qstring() << "vt" << "vt";
    QTest::newRow("P_amb") << PATH::menus_service_sensors_calibration_menu.qstring() << "adjPamb" << "Pamb";
    QTest::newRow("P_d") << PATH::menus_service_sensors.qstring() << "dpress" << "dPressure";
    QTest::newRow("V_STP") << PATH::menus_service_sensors.qstring() << "flow" << "flowSTP";
}

void TestKitLook::widestValuesInTheZoom()
{
    QFETCH(QString, menu);
    QFETCH(QString, item);
    QFETCH(QString, setting);
    Setting& s = (*kit)[qPrintable(setting)];
    // Every setting is set to its domain's maximum.
    s.set(s.getDomain().getMax());
    // The operator menu's sub-menus take its wide look.
    const MenuWidget top(PATH::menus_operator, &kit->screen, QPoint(0, 0), nullptr, nullptr, I18nString());
    const bool operatorMenu = menu.startsWith(PATH::menus_operator.qstring());
    MenuWidget shown(BasicsPath(menu), &kit->screen, QPoint(0, 0), &kit->zoom, operatorMenu ? &top : nullptr,
                     I18nString());
    shown.setActive();
    // The item's path is the menu's path joined with the item name.
    QVERIFY(shown.setActiveItem(BasicsPath(menu).join(BasicsPath(item))));
    keepScreenshot(kit->screen.grab().toImage(), "widest-" + setting);
    kit->press(Qt::Key_W);
    QCOMPARE(kit->zoom.editedWidget(), &shown);
    const QImage zoomed = kit->zoom.grab().toImage();
    keepScreenshot(zoomed, "widest-" + setting + "-zoom");
    // The texts keep clear of the frame: nothing written next to its rim.
    for (int y = 0; y < zoomed.height(); ++y) {
        // In every row, columns 0 to 2 on the left and width-5 to width-3 on the right must hold
        // no ink.
        for (const int x : {0, 1, 2, zoomed.width() - 5, zoomed.width() - 4, zoomed.width() - 3})
            QVERIFY2(!isInk(zoomed.pixelColor(x, y)), qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
    }
}

void TestKitLook::rowTextsKeepClearOfTheFrame_data()
{
    QTest::addColumn<QString>("language");
    // Each language code becomes a data row of its own.
    for (const char* code : {"DEDE", "ENGB", "FRFR", "NLNL", "ESES", "PTBR", "PLPL", "RURU", "CSCS"})
        QTest::newRow(code) << QString::fromLatin1(code);
}

// Every row of every menu, with every item its options can show: its texts keep clear of the cursor
// frame around the row (the scroll arrows stand outside the rows).
void TestKitLook::rowTextsKeepClearOfTheFrame()
{
    QFETCH(QString, language);
    (*kit)["language"].setByPath(BasicsPath("settings/language").join(BasicsPath(qPrintable(language))));
    // All three options are switched on so that the items they gate are shown as well.
    for (const char* option : {"optDevel", "simMode", "optQXT"})
        (*kit)[option].set(1);
    QStringList clashes;
    int rows = 0;
    // Recursive. Each menu is built with its parent so that it takes the parent's look. Each
    // sub-menu is walked inside the parent's loop, while the parent still exists.
    std::function<void(const BasicsPath&, const MenuWidget*)> walk = [&](const BasicsPath& gid,
                                                                        const MenuWidget* parent) {
        // Built without a zoom, since only the rows' painting is checked.
        MenuWidget menu(gid, &kit->screen, QPoint(0, 0), nullptr, parent, I18nString());
        if (!parent)
            menu.setMaxHeight(INT_MAX); // every row at once; sub-menus take it over
        for (MenuItem* item : menu.visibleItems()) {
            Field& field = *item->field;
            const Setting* const s = field.setting;
            // A value picture is drawn where the text would stand: no text to clash.
            const bool picture = dynamic_cast<const EPField*>(&field) && s && !s->getDomain().valueMap().empty()
                                 && !s->getDomain().getAttributes(s->get()).img.isEmpty();
            // Rows are skipped only for an EPField whose setting has a value map and whose current
            // value has an image attribute; every other row is counted and checked.
            if (!picture) {
                ++rows;
                const QString clash = frameClash(field);
                if (!clash.isEmpty())
                    clashes << item->path.qstring() + QLatin1String(": ") + clash;
            }
            if (!item->subMenu.isEmpty())
                walk(item->subMenu, &menu);
        }
    };
    for (const char* gid : {"menus/startmenu", "menus/patsize", "menus/softmenu", "menus/main", "menus/service",
                            "menus/service_sensors", "menus/operator"})
        walk(BasicsPath(gid), nullptr);
    // More than 80 checked rows shows that the walk reached the menus and did not pass on an empty
    // set.
    QVERIFY(rows > 80);
    // All clashes are reported together, one per line.
    QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join('\n')));
}

QTEST_MAIN(TestKitLook)
#include "tst_kitlook.moc"
