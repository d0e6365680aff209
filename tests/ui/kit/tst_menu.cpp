/*
 * Tests MenuWidget on menu paths from the repository, each test on a new KitFixture: the scroll
 * window, the cursor, confirmation in the zoom, sub-menus, settings edited in place, value lists
 * and gates. Helpers reduce item lists to their last path elements, record the areas a widget is
 * asked to repaint, and measure what a menu draws between its outer rows and its edges. Keys go
 * through the fixture: Key_1 moves up, Key_2 moves down and Key_W presses. A menu given the zoom
 * shows a plain item magnified on the first press and selects it on the second.
 */
#include "resources/Path.h"
#include "tests/support/ArrowInk.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TimerExpiry.h"
#include "tests/ui/kit/KitFixture.h"
#include "ui/kit/ButtonField.h"
#include "ui/kit/EPField.h"
#include "ui/kit/MenuItem.h"
#include "ui/kit/MenuWidget.h"

#include <QPainter>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>

#include <climits>
#include <map>

namespace {

// The last element of each item's path, in list order.
QStringList paths(const QList<MenuItem*>& items)
{
    QStringList result;
    for (const MenuItem* item : items)
        result.append(item->path.lastElement().qstring());
    return result;
}

// The areas a widget is asked to paint.
class PaintRecorder : public QObject
{
public:
    // Installs itself as the widget's event filter and removes itself when destroyed, so the
    // widget must outlive the recorder.
    explicit PaintRecorder(QWidget* widget) : watched(widget) { widget->installEventFilter(this); }
    ~PaintRecorder() override { watched->removeEventFilter(this); }
    QWidget* const watched;
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        // Returns false so the widget still paints.
        return false;
    }
};

QString current(const MenuWidget& menu)
{
    // An empty string when the menu has no current item.
    return menu.getCurrentItem() ? menu.getCurrentItem()->path.lastElement().qstring() : QString();
}

// What a menu draws between its rows' cursor-frame reach and its top or bottom edge.
ArrowInk inkBetween(const QImage& shown, int top, int bottom)
{
    // Scans the full-width band from top to bottom, both included, against the resource's
    // background colour.
    return arrowInk(shown, QRect(QPoint(0, top), QPoint(shown.width() - 1, bottom)), global::resource->bgColor);
}

// The cursor frame reaches this far beyond a row's picture.
constexpr int frameReach = 2;

} // namespace

// Menus read from the repository: window, cursor, sub-menus, settings in place and selection.
class TestMenu : public QObject
{
    Q_OBJECT

private slots:
    void init() { kit = std::make_unique<KitFixture>(); }
    void cleanup() { kit.reset(); }
    void cleanupTestCase() { Resource::release(); }

    void scrollsPastTheVisibleRows();
    void plainItemWithoutZoomSelectsOnce();
    void plainItemWithZoomConfirmsOnce();
    void pressElsewhereDiscardsTheConfirmation();
    void subMenuAndBack();
    void subMenuGoesWithItsMenu();
    void settingItemEditedInPlace();
    void checkBox();
    void valueListFollowsTheSetting();
    void hidingTheCurrentItemMovesTheCursor();
    void setActiveItemScrollsToTheItem();
    void singleSettingItemOpensTheZoom();
    void editEndsWhenItsItemChanges_data();
    void editEndsWhenItsItemChanges();
    void confirmationEndsWhenTheGateCloses();
    void otherEncodersOnlyWhenAllowed();
    void gatedItems();
    void titles();
    void cursorMoveRepaintsTheOldFrame_data();
    void cursorMoveRepaintsTheOldFrame();
    void scrollArrowsShowTheHiddenRows_data();
    void scrollArrowsShowTheHiddenRows();

private:
    std::unique_ptr<KitFixture> kit;
};

void TestMenu::scrollsPastTheVisibleRows()
{
    // Eight modes and the back item (three modes are gated off): six rows fit.
    MenuWidget menu(PATH::menus_main_mode_menu, &kit->screen, QPoint(0, 0), nullptr, nullptr, I18nString("Modus"));
    // The menu stays hidden until setActive.
    QVERIFY(menu.isHidden());
    menu.setActive();
    QVERIFY(menu.isVisible());
    QVERIFY(menu.isScrolling());
    // 7 + 6 * 31 + 7 = 200: six 31-pixel rows between two 7-pixel strips.
    QCOMPARE(menu.size(), QSize(110, 7 + 6 * 31 + 7)); // the rows between the arrow strips
    // Although built at (0, 0), the active menu ends at the screen's bottom-right corner.
    QCOMPARE(menu.geometry().bottomRight(), QPoint(319, 239));
    QCOMPARE(paths(menu.visibleItems()), QStringList({"SIPPV", "CPR", "CPAP_ASB", "DEMAND", "INHALATION", "item"}));
    // It opens on the back item in the bottom row, with rows hidden above it only.
    QCOMPARE(current(menu), QStringLiteral("item"));
    QVERIFY(menu.hidesRowsAbove());
    QVERIFY(!menu.hidesRowsBelow());

    // Four moves up from the back item (INHALATION, DEMAND, CPAP_ASB, CPR) stay inside the window.
    kit->press({Qt::Key_1, Qt::Key_1, Qt::Key_1, Qt::Key_1});
    QCOMPARE(current(menu), QStringLiteral("CPR")); // the second visible row
    QCOMPARE(menu.visibleItems().first()->path.lastElement().qstring(), QStringLiteral("SIPPV"));
    // The next move reaches SIPPV in the top row, and the window scrolls up one so SIMV shows
    // above it: the cursor keeps one row below the top while there are rows to follow.
    kit->press(Qt::Key_1);
    QCOMPARE(current(menu), QStringLiteral("SIPPV"));
    QCOMPARE(paths(menu.visibleItems()), QStringList({"SIMV", "SIPPV", "CPR", "CPAP_ASB", "DEMAND", "INHALATION"}));
    QVERIFY(menu.hidesRowsAbove());
    QVERIFY(menu.hidesRowsBelow());

    // Four more moves reach RSI, the first item, and the window shows it first with nothing hidden
    // above.
    kit->press({Qt::Key_1, Qt::Key_1, Qt::Key_1, Qt::Key_1});
    QCOMPARE(current(menu), QStringLiteral("RSI"));
    QCOMPARE(menu.visibleItems().first()->path.lastElement().qstring(), QStringLiteral("RSI"));
    QVERIFY(!menu.hidesRowsAbove());
    kit->press(Qt::Key_1); // nothing above the first item
    QCOMPARE(current(menu), QStringLiteral("RSI"));

    // Down again: the cursor stays one row above the bottom edge while rows follow.
    kit->press({Qt::Key_2, Qt::Key_2, Qt::Key_2, Qt::Key_2, Qt::Key_2});
    // Five moves down from RSI leave CPAP_ASB one row above DEMAND, which is now the bottom row.
    QCOMPARE(current(menu), QStringLiteral("CPAP_ASB"));
    QCOMPARE(menu.visibleItems().last()->path.lastElement().qstring(), QStringLiteral("DEMAND"));
    kit->press(Qt::Key_2);
    QCOMPARE(current(menu), QStringLiteral("DEMAND"));
    QCOMPARE(menu.visibleItems().last()->path.lastElement().qstring(), QStringLiteral("INHALATION"));
}

void TestMenu::plainItemWithoutZoomSelectsOnce()
{
    MenuWidget menu(PATH::menus_main_mode_menu, &kit->screen, QPoint(0, 0), nullptr, nullptr, I18nString());
    menu.setActive();
    QSignalSpy selected(&menu, &MenuWidget::itemSelected);
    QSignalSpy keys(&menu, &MenuWidget::keyActivity);
    // Without a zoom, one move up to INHALATION and one press select it at once.
    kit->press({Qt::Key_1, Qt::Key_W});
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.at(0).at(0).value<BasicsPath>(), BasicsPath("menus/main/mode/menu/INHALATION"));
    // keyActivity fires for both keys, in order.
    QCOMPARE(keys.size(), 2);
    QCOMPARE(keys.at(1).at(0).toInt(), int(Qt::Key_W));
}

void TestMenu::plainItemWithZoomConfirmsOnce()
{
    MenuWidget menu(PATH::menus_main_mode_menu, &kit->screen, QPoint(0, 0), &kit->zoom, nullptr, I18nString());
    menu.setActive();
    QSignalSpy selected(&menu, &MenuWidget::itemSelected);
    // With the zoom, the first press only magnifies the item.
    kit->press({Qt::Key_1, Qt::Key_W});
    QCOMPARE(selected.size(), 0);
    QCOMPARE(kit->zoom.editedWidget(), &menu); // shown magnified
    QVERIFY(kit->zoom.isVisible());
    // The second press on the magnified item selects it and closes the zoom.
    kit->press(Qt::Key_W);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.at(0).at(0).value<BasicsPath>(), BasicsPath("menus/main/mode/menu/INHALATION"));
    QCOMPARE(kit->zoom.editedWidget(), nullptr);
    QVERIFY(kit->zoom.isHidden());
    kit->press(Qt::Key_W); // a new confirmation starts
    QCOMPARE(selected.size(), 1);
    QCOMPARE(kit->zoom.editedWidget(), &menu);
}

void TestMenu::pressElsewhereDiscardsTheConfirmation()
{
    MenuWidget menu(PATH::menus_main_mode_menu, &kit->screen, QPoint(0, 0), &kit->zoom, nullptr, I18nString());
    menu.setActive();
    QSignalSpy selected(&menu, &MenuWidget::itemSelected);
    // A move and a press open the confirmation in the zoom, with its 5000 ms timer running.
    kit->press({Qt::Key_1, Qt::Key_W});
    QVERIFY(kit->zoom.editedWidget());
    QCOMPARE(kit->zoom.timer().interval(), 5000);
    QVERIFY(kit->zoom.timer().isActive());
    QVERIFY(expire(kit->zoom.timer())); // five seconds without a key
    QCOMPARE(kit->zoom.editedWidget(), nullptr);
    QVERIFY(kit->zoom.isHidden());
    kit->press(Qt::Key_W); // only magnifies again
    QCOMPARE(selected.size(), 0);
}

void TestMenu::subMenuAndBack()
{
    MenuWidget menu(PATH::menus_main, &kit->screen, QPoint(0, 0), &kit->zoom, nullptr, I18nString("Menu"));
    menu.setActive();
    QCOMPARE(paths(menu.visibleItems()), QStringList({"mode", "item"})); // sim and test are gated off
    QSignalSpy opened(&menu, &MenuWidget::subMenuOpened);
    QSignalSpy closed(&menu, &MenuWidget::subMenuClosed);
    QSignalSpy selected(&menu, &MenuWidget::itemSelected);
    // One move up to mode and a press open its sub-menu. The parent hides and the child shows,
    // with its cursor on its back item.
    kit->press({Qt::Key_1, Qt::Key_W});
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.at(0).at(0).value<BasicsPath>(), PATH::menus_main_mode_menu);
    MenuWidget* const child = menu.getChildMenu();
    QVERIFY(child);
    QVERIFY(menu.isHidden());
    QVERIFY(child->isVisible());
    QCOMPARE(current(*child), QStringLiteral("item"));
    // The current title is now the sub-menu's.
    QCOMPARE(menu.getCurrentTitle().qstring(), QStringLiteral("Modus"));
    QCOMPARE(kit->zoom.editedWidget(), nullptr); // a sub-menu item opens without confirmation

    // The sub-menu's selections reach the owner through the top menu, once.
    kit->press({Qt::Key_1, Qt::Key_W, Qt::Key_W});
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.at(0).at(0).value<BasicsPath>(), BasicsPath("menus/main/mode/menu/INHALATION"));

    // The QPointer shows when the child is actually deleted.
    QPointer<MenuWidget> watch(child);
    // Moving down to the child's back item and pressing closes the child and shows the parent
    // again, with its cursor on the back item.
    kit->press({Qt::Key_2, Qt::Key_W});
    QCOMPARE(closed.size(), 1);
    QCOMPARE(closed.at(0).at(0).value<BasicsPath>(), PATH::menus_main);
    QCOMPARE(menu.getChildMenu(), nullptr);
    QVERIFY(menu.isVisible());
    QCOMPARE(current(menu), QStringLiteral("item"));
    QVERIFY(watch); // not deleted under its own key handling
    QVERIFY(watch->isHidden());
    // The child is gone only once deferred deletes have run, so its deletion was deferred.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!watch);

    QSignalSpy done(&menu, &MenuWidget::closed);
    // Pressing the top menu's back item closes the top menu.
    kit->press(Qt::Key_W);
    QCOMPARE(done.size(), 1);
}

// The open sub-menu belongs to the menu's screen. The menu going ends a zoom edit on it at once and
// lets it go; the screen deleting it first leaves nothing for the menu to delete again.
void TestMenu::subMenuGoesWithItsMenu()
{
    // Creates a top menu on the heap, activates it and opens its mode sub-menu with one move up
    // and a press.
    const auto openSubMenu = [this] {
        auto* const menu
            = new MenuWidget(PATH::menus_main, &kit->screen, QPoint(0, 0), &kit->zoom, nullptr, I18nString());
        menu->setActive();
        kit->press({Qt::Key_1, Qt::Key_W});
        return menu;
    };
    MenuWidget* menu = openSubMenu();
    QPointer<MenuWidget> child(menu->getChildMenu());
    // The sub-menu's item goes into the zoom.
    kit->press({Qt::Key_1, Qt::Key_W}); // magnified in the zoom
    QVERIFY(child);
    QCOMPARE(kit->zoom.editedWidget(), static_cast<FieldWidget*>(child.data()));
    // Deleting the top menu ends the zoom edit at once and hides the child, whose deletion is left
    // deferred.
    delete menu;
    QCOMPARE(kit->zoom.editedWidget(), nullptr);
    QVERIFY(child && child->isHidden());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!child);

    menu = openSubMenu();
    child = menu->getChildMenu();
    // Second case: the child is deleted first, and deleting the menu afterwards must leave no menu
    // on the screen.
    delete child.data();
    delete menu;
    QCOMPARE(kit->screen.findChildren<MenuWidget*>().size(), 0);
}

void TestMenu::settingItemEditedInPlace()
{
    MenuWidget menu(BasicsPath("menus/operator/settings/menu"), &kit->screen, QPoint(0, 0), &kit->zoom, nullptr,
                    I18nString());
    menu.setActive();
    Setting& volume = (*kit)["audioVolume"];
    QCOMPARE(volume.get(), 50);
    const auto changes = countChanges(&volume, &BasicSetting::changed);
    // Moves the cursor straight to the volume item.
    QVERIFY(menu.setActiveItem(BasicsPath("menus/operator/settings/menu/audioVol")));
    QSignalSpy selected(&menu, &MenuWidget::itemSelected);
    // The press opens the zoom on the menu with the stored 50 pending.
    kit->press(Qt::Key_W);
    QCOMPARE(kit->zoom.editedWidget(), &menu);
    QCOMPARE(kit->zoom.pendingValue(), 50);
    kit->press(Qt::Key_2);
    // One turn takes the pending value from 50 to 100, the maximum, and the next turn leaves it
    // there.
    QCOMPARE(kit->zoom.pendingValue(), 100);
    QCOMPARE(volume.get(), 50);
    kit->press(Qt::Key_2); // held at the maximum
    QCOMPARE(kit->zoom.pendingValue(), 100);
    // The confirming press stores 100, emits one change and also reports the item as selected.
    kit->press(Qt::Key_W);
    QCOMPARE(volume.get(), 100);
    QCOMPARE(changes->count, 1);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(kit->zoom.editedWidget(), nullptr);
}

void TestMenu::checkBox()
{
    const BasicsPath cpr = PATH::menus_operator_preset_menu_cpr_menu;
    // The menu is not active yet, so the field can be checked directly first.
    MenuWidget menu(cpr, &kit->screen, QPoint(0, 0), &kit->zoom, nullptr, I18nString());
    MenuItem* const item = menu.findItem(cpr.join("alarm"));
    QVERIFY(item);
    auto* const field = dynamic_cast<EPField*>(item->field.get());
    QVERIFY(field);
    QVERIFY(field->isCheckbox());
    Setting& alarm = (*kit)["cprPMaxAlarm"];
    QCOMPARE(field->setting, &alarm);
    // cprPMaxAlarm starts ticked.
    QCOMPARE(alarm.get(), 1);
    QVERIFY(field->isSelectable());
    QCOMPARE(field->stepUp(1), 1); // not beyond checked
    QCOMPARE(field->stepDown(1), 0);
    QCOMPARE(field->stepUp(0), 1);

    // Ticked off through the zoom editor.
    menu.setActive();
    QVERIFY(menu.setActiveItem(item->path));
    // The press opens the zoom, Key_1 steps down to 0 and the next press stores it.
    kit->press({Qt::Key_W, Qt::Key_1, Qt::Key_W});
    QCOMPARE(alarm.get(), 0);
}

void TestMenu::valueListFollowsTheSetting()
{
    Setting& language = (*kit)["language"];
    QCOMPARE(language.getValuePath(), BasicsPath("settings/language/DEDE"));
    MenuWidget menu(PATH::menus_operator_settings_menu_lang_menu, &kit->screen, QPoint(0, 0), &kit->zoom, nullptr,
                    I18nString());
    QList<MenuItem*> values;
    // One ButtonField item per value in the language domain, in value-map order.
    for (const auto& entry : language.getDomain().valueMap()) {
        MenuItem* const item = menu.findItem(entry.second.path);
        QVERIFY(item);
        QVERIFY(dynamic_cast<ButtonField*>(item->field.get()));
        values.append(item);
    }
    QCOMPARE(values.size(), 9);
    // The current value's item has a filled circle and the others empty ones.
    QCOMPARE(values[0]->field->marker, int(Field::FilledCircle));
    QCOMPARE(values[1]->field->marker, int(Field::EmptyCircle));
    QCOMPARE(current(menu), QStringLiteral("DEDE"));
    QCOMPARE(static_cast<ButtonField*>(values[1]->field.get())->getText().qstring(), QStringLiteral("English"));

    // A value is chosen on the first press, without the zoom editor.
    menu.show();
    // The menu is shown so that it takes keys, because a hidden menu takes none, as
    // otherEncodersOnlyWhenAllowed checks.
    QSignalSpy selected(&menu, &MenuWidget::itemSelected);
    // One move down to English and a press change the setting at once, without the zoom and
    // without itemSelected.
    kit->press({Qt::Key_2, Qt::Key_W});
    QCOMPARE(language.getValuePath(), BasicsPath("settings/language/ENGB"));
    QCOMPARE(kit->zoom.editedWidget(), nullptr);
    QCOMPARE(selected.size(), 0);
    QCOMPARE(values[0]->field->marker, int(Field::EmptyCircle));
    QCOMPARE(values[1]->field->marker, int(Field::FilledCircle));
    QCOMPARE(global::basics->getTranslation(PATH::strings_dialog_cancel) != nullptr, true);

    // Changed elsewhere, the markers follow.
    language.setByPath(BasicsPath("settings/language/FRFR"));
    QCOMPARE(values[1]->field->marker, int(Field::EmptyCircle));
    QCOMPARE(values[2]->field->marker, int(Field::FilledCircle));
}

void TestMenu::hidingTheCurrentItemMovesTheCursor()
{
    const BasicsPath mode = PATH::menus_main_mode_menu;
    MenuWidget menu(mode, &kit->screen, QPoint(0, 0), nullptr, nullptr, I18nString());
    QVERIFY(menu.setActiveItem(mode.join("CPR")));
    // Hiding the current item moves the cursor to the next item down, and showing it again does
    // not move the cursor back.
    QVERIFY(menu.setItemVisible(mode.join("CPR"), false));
    QCOMPARE(current(menu), QStringLiteral("CPAP_ASB"));
    QVERIFY(!menu.isItemVisible(mode.join("CPR")));
    QVERIFY(menu.setItemVisible(mode.join("CPR"), true));
    QCOMPARE(current(menu), QStringLiteral("CPAP_ASB"));

    // At the end of the selectable items the cursor goes up instead.
    QVERIFY(menu.setActiveItem(mode.join("INHALATION")));
    // With the back item and INHALATION unselectable, nothing selectable is left below, so the
    // cursor moves up to DEMAND.
    QVERIFY(menu.setItemSelectable(BasicsPath(PATH::menus_backdummy_item), false));
    QVERIFY(menu.setItemSelectable(mode.join("INHALATION"), false));
    QCOMPARE(current(menu), QStringLiteral("DEMAND"));
    // An unselectable item cannot be made current.
    QVERIFY(!menu.setActiveItem(mode.join("INHALATION")));

    kit->io.clear();
    // The log is cleared first, so an unknown path returns false and leaves only the message
    // checked next.
    QVERIFY(!menu.setItemVisible(mode.join("nothing"), false));
    QCOMPARE(kit->io.messages(3), QByteArrayList{"\"Item menus/main/mode/menu/nothing not found\""});
    QVERIFY(menu.setItemVisible(mode.join("PCV"), false)); // already unavailable: nothing to do
}

void TestMenu::setActiveItemScrollsToTheItem()
{
    const BasicsPath mode = PATH::menus_main_mode_menu;
    MenuWidget menu(mode, &kit->screen, QPoint(0, 0), nullptr, nullptr, I18nString());
    // Making an item above the window current scrolls it into the top row; an item below it lands
    // in the bottom row.
    QVERIFY(menu.setActiveItem(mode.join("RSI")));
    QCOMPARE(current(menu), QStringLiteral("RSI"));
    QCOMPARE(menu.visibleItems().first()->path, mode.join("RSI"));
    QVERIFY(menu.setActiveItem(BasicsPath(PATH::menus_backdummy_item)));
    QCOMPARE(menu.visibleItems().last()->path, BasicsPath(PATH::menus_backdummy_item));
}

void TestMenu::singleSettingItemOpensTheZoom()
{
    MenuWidget menu(PATH::menus_softmenu, &kit->screen, QPoint(0, 0), &kit->zoom, nullptr, I18nString());
    QList<NameValue> names;
    // Hides every item tag of the soft menu except peep.
    global::basics->getTagList(PATH::menus_softmenu, names, "item");
    for (const NameValue& name : std::as_const(names)) {
        if (name.name != QLatin1String("peep"))
            menu.setItemVisible(PATH::menus_softmenu.join(BasicsPath(name.name)), false);
    }
    QCOMPARE(menu.visibleItems().size(), 1);
    menu.setActive();
    Setting& peep = (*kit)["peep"];
    const int before = peep.get();
    // With a single setting row, a turn opens the zoom instead of moving the cursor; the next turn
    // steps the value and a press stores it.
    kit->press(Qt::Key_2);
    QCOMPARE(kit->zoom.editedWidget(), &menu);
    QCOMPARE(peep.get(), before);
    kit->press(Qt::Key_2);
    QVERIFY(kit->zoom.pendingValue() > before);
    kit->press(Qt::Key_W);
    QVERIFY(peep.get() > before);
}

void TestMenu::otherEncodersOnlyWhenAllowed()
{
    MenuWidget menu(PATH::menus_main_mode_menu, &kit->screen, QPoint(0, 0), nullptr, nullptr, I18nString());
    menu.setActive();
    // Key_3, another encoder's turn, is not taken by default.
    QVERIFY(!kit->press(Qt::Key_3));
    QCOMPARE(current(menu), QStringLiteral("item"));
    menu.setAllEncoders(true);
    QSignalSpy keys(&menu, &MenuWidget::keyActivity);
    // With all encoders allowed, Key_5 moves up and Key_4 moves down, just as Key_1 and Key_2 do.
    QVERIFY(kit->press(Qt::Key_5));
    QCOMPARE(current(menu), QStringLiteral("INHALATION"));
    QVERIFY(kit->press(Qt::Key_4));
    QCOMPARE(current(menu), QStringLiteral("item"));
    QCOMPARE(keys.at(0).at(0).toInt(), int(Qt::Key_5));
    QVERIFY(!kit->press(Qt::Key_A)); // other keys pass on
    menu.hide();
    QVERIFY(!kit->press(Qt::Key_W)); // a hidden menu takes no key
}

void TestMenu::gatedItems()
{
    const BasicsPath mode = PATH::menus_main_mode_menu;
    MenuWidget menu(mode, &kit->screen, QPoint(0, 0), nullptr, nullptr, I18nString());
    MenuItem* const pcv = menu.findItem(mode.join("PCV"));
    QVERIFY(pcv && pcv->field->gate);
    // The comma expression sets optDevel and then checks the item; PCV is unavailable for both 0
    // and 2.
    for (const int gate : {0, 2})
        QVERIFY(((*kit)["optDevel"].set(gate), !pcv->field->isAvailable()));
    (*kit)["optDevel"].set(1);
    QVERIFY(pcv->field->isAvailable());
}

void TestMenu::titles()
{
    MenuWidget menu(PATH::menus_main, &kit->screen, QPoint(0, 0), nullptr, nullptr, I18nString("Menu"));
    const QList<I18nString> titles = menu.getMenuTitles();
    QStringList texts;
    for (const I18nString& title : titles)
        texts.append(title.qstring());
    // The titles of the menu and of each sub-menu, including sim and test, which are gated off in
    // the list.
    QCOMPARE(texts, QStringList({"Menu", "Modus", "Simulation", "test"}));
    QVERIFY(!menu.getTextLengthTests().empty());
}

void TestMenu::cursorMoveRepaintsTheOldFrame_data()
{
    QTest::addColumn<BasicsPath>("gid");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("key");
    const BasicsPath patients = PATH::menus_patsize;
    const BasicsPath modes = PATH::menus_main_mode_menu;
    // Each menu is moved up and down from a start item next to the row it moves to.
    QTest::newRow("up") << patients << patients.join("patSex").qstring() << int(Qt::Key_1);
    QTest::newRow("down") << patients << patients.join("patSize").qstring() << int(Qt::Key_2);
    QTest::newRow("up, scrolling menu") << modes << modes.join("DEMAND").qstring() << int(Qt::Key_1);
    QTest::newRow("down, scrolling menu") << modes << modes.join("CPR").qstring() << int(Qt::Key_2);
}

void TestMenu::cursorMoveRepaintsTheOldFrame()
{
    QFETCH(BasicsPath, gid);
    QFETCH(QString, start);
    QFETCH(int, key);
    MenuWidget menu(gid, &kit->screen, QPoint(0, 0), &kit->zoom, nullptr, I18nString());
    menu.setActive();
    QVERIFY(menu.setActiveItem(BasicsPath(start.toLatin1().constData())));
    // Pending paints run before the first grab.
    QCoreApplication::processEvents();
    // What the display shows after a full repaint, then after the move (only the areas repainted).
    QImage shown = menu.grab().toImage();
    QRegion painted;
    {
        // The recorder lives only for the move, so it holds just the regions repainted because of
        // it.
        const PaintRecorder recorder(&menu);
        kit->press(key);
        QCoreApplication::processEvents();
        painted = recorder.painted;
    }
    QVERIFY(current(menu) != BasicsPath(start.toLatin1().constData()).lastElement().qstring());
    QVERIFY(!painted.isEmpty());
    const QImage full = menu.grab().toImage();
    // Copies each repainted area from the fresh full grab onto the old image. Any spot of the old
    // frame outside those areas makes the two images differ.
    QPainter painter(&shown);
    for (const QRect& area : painted)
        painter.drawImage(area.topLeft(), full, area);
    painter.end();
    // No trace of the old frame is left.
    QCOMPARE(shown, full);
}

void TestMenu::editEndsWhenItsItemChanges_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("item hidden") << 0;
    QTest::newRow("item not selectable") << 1;
    QTest::newRow("cursor put on another item") << 2;
    QTest::newRow("menu hidden") << 3;
    QTest::newRow("menu deleted") << 4;
    QTest::newRow("field stands for another setting") << 5;
}

// A pending value belongs to the item it was opened on: when the menu changes under the edit, the edit
// ends and the next press stores nothing, in no setting.
void TestMenu::editEndsWhenItsItemChanges()
{
    QFETCH(int, change);
    auto menu = std::make_unique<MenuWidget>(PATH::menus_softmenu, &kit->screen, QPoint(0, 0), &kit->zoom, nullptr,
                                             I18nString());
    const BasicsPath pMax = PATH::menus_softmenu_pMax;
    const BasicsPath peep = PATH::menus_softmenu_peep;
    menu->setActive();
    QVERIFY(menu->setActiveItem(pMax));
    // The press and the turn open pMax in the zoom with a value pending.
    kit->press({Qt::Key_W, Qt::Key_2});
    QCOMPARE(kit->zoom.editedWidget(), menu.get());
    Field& field = *menu->findItem(pMax)->field;
    Setting* const edited = field.setting;
    // A snapshot of every setting's value, used to show that nothing was stored anywhere.
    QHash<const Setting*, int> before;
    for (const Setting* s : kit->manager->allSettings())
        before.insert(s, s->get());

    switch (change) {
    case 0: QVERIFY(menu->setItemVisible(pMax, false)); break;
    case 1: QVERIFY(menu->setItemSelectable(pMax, false)); break;
    case 2: QVERIFY(menu->setActiveItem(peep)); break;
    case 3: menu->hide(); break;
    case 4: menu.reset(); break;
    // The field is rebound to peep, which the zoom sees only at the next key.
    default: field.setting = &(*kit)["peep"]; break;
    }
    if (change != 5) { // a field bound anew is only seen at the next key
        QCOMPARE(kit->zoom.editedWidget(), nullptr);
        QVERIFY(kit->zoom.isHidden());
    }
    // The menu is reactivated and pressed, with a press that would otherwise confirm.
    if (menu) {
        menu->setActive();
        kit->press(Qt::Key_W);
    }
    for (const Setting* s : kit->manager->allSettings())
        QVERIFY2(s->get() == before.value(s), s->getGid().latin1().constData());
    if (change == 5) {
        QCOMPARE(kit->zoom.editedWidget(), nullptr);
        // The field's setting is restored before the menu is destroyed.
        field.setting = edited;
    }
}

// A plain item shown magnified is not confirmed once its gate has closed.
void TestMenu::confirmationEndsWhenTheGateCloses()
{
    (*kit)["optDevel"].set(1);
    const BasicsPath mode = PATH::menus_main_mode_menu;
    MenuWidget menu(mode, &kit->screen, QPoint(0, 0), &kit->zoom, nullptr, I18nString());
    QSignalSpy selected(&menu, &MenuWidget::itemSelected);
    menu.setActive();
    QVERIFY(menu.setActiveItem(mode.join("PCV")));
    kit->press(Qt::Key_W);
    QCOMPARE(kit->zoom.editedWidget(), &menu);
    (*kit)["optDevel"].set(0);
    // This press would confirm PCV, but with the gate closed it selects nothing and ends the edit.
    kit->press(Qt::Key_W);
    QCOMPARE(selected.count(), 0);
    QCOMPARE(kit->zoom.editedWidget(), nullptr);
}

void TestMenu::scrollArrowsShowTheHiddenRows_data()
{
    QTest::addColumn<QString>("gid");
    QTest::addColumn<QString>("parentGid"); // whose look a sub-menu takes
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("maxHeight");
    QTest::addColumn<int>("upMoves"); // from the back item, where a menu opens
    QTest::addColumn<bool>("above");
    QTest::addColumn<bool>("below");
    const QString modes = PATH::menus_main_mode_menu.qstring();
    const QString top = PATH::menus_operator.qstring();
    const QString languages = PATH::menus_operator_settings_menu_lang_menu.qstring();
    // Most rows use defaultMaxHeight. In the two-row case, the narrow menu's 7 + 2 * 31 + 7 = 76
    // fits within 80, but a third row would need 107.
    const int height = MenuWidget::defaultMaxHeight;
    // upMoves counts Key_1 presses from the back item, and above and below say whether rows are
    // hidden on that side at that point.
    QTest::newRow("narrow, opened") << modes << QString() << QString() << height << 0 << true << false;
    QTest::newRow("narrow, middle") << modes << QString() << QString() << height << 5 << true << true;
    QTest::newRow("narrow, top") << modes << QString() << QString() << height << 9 << false << true;
    QTest::newRow("narrow, two rows") << modes << QString() << QString() << 80 << 3 << true << true;
    QTest::newRow("wide, opened") << top << QString() << QString() << height << 0 << true << false;
    QTest::newRow("wide, middle") << top << QString() << QString() << height << 5 << true << true;
    QTest::newRow("wide, top") << top << QString() << QString() << height << 7 << false << true;
    QTest::newRow("values, French, opened") << languages << top << "FRFR" << height << 0 << true << false;
    QTest::newRow("values, French, middle") << languages << top << "FRFR" << height << 5 << true << true;
    QTest::newRow("values, French, top") << languages << top << "FRFR" << height << 9 << false << true;
    QTest::newRow("not scrolling") << PATH::menus_main.qstring() << QString() << QString() << height << 1 << false
                                   << false;
}

// Every scrolling list shows where more rows are, above and below, at every scroll position, clear
// of its rows: a row looks the same wherever it stands in the window.
void TestMenu::scrollArrowsShowTheHiddenRows()
{
    QFETCH(QString, gid);
    QFETCH(QString, parentGid);
    QFETCH(QString, language);
    QFETCH(int, maxHeight);
    QFETCH(int, upMoves);
    QFETCH(bool, above);
    QFETCH(bool, below);
    if (!language.isEmpty())
        (*kit)["language"].setByPath(BasicsPath("settings/language").join(BasicsPath(qPrintable(language))));
    std::unique_ptr<MenuWidget> parent;
    if (!parentGid.isEmpty())
        parent = std::make_unique<MenuWidget>(BasicsPath(parentGid), &kit->screen, QPoint(0, 0), nullptr, nullptr,
                                              I18nString());
    // The menu under test, limited to maxHeight and then scrolled by upMoves.
    MenuWidget menu(BasicsPath(gid), &kit->screen, QPoint(0, 0), nullptr, parent.get(), I18nString());
    menu.setMaxHeight(maxHeight);
    menu.setActive();
    for (int i = 0; i < upMoves; ++i)
        kit->press(Qt::Key_1);
    // Every row at once, none hidden: how each row looks.
    MenuWidget whole(BasicsPath(gid), &kit->screen, QPoint(0, 0), nullptr, parent.get(), I18nString());
    whole.setMaxHeight(INT_MAX);
    QVERIFY(!whole.isScrolling());

    const QList<MenuItem*> rows = menu.visibleItems();
    const QList<MenuItem*> all = whole.visibleItems();
    // Rows are hidden above exactly when the window's first row is not the full list's first row,
    // and below likewise for the last row.
    QCOMPARE(rows.first()->path != all.first()->path, above);
    QCOMPARE(rows.last()->path != all.last()->path, below);

    const QImage shown = menu.grab().toImage();
    const QImage plain = whole.grab().toImage();
    keepScreenshot(shown, QStringLiteral("menu-arrows-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    // The band above the first row runs from y 0 to one pixel beyond the frame's reach; the band
    // below the last row mirrors it.
    const int firstTop = rows.first()->pictureRect.top() - frameReach - 1;
    const int lastBottom = rows.last()->pictureRect.bottom() + frameReach + 1;
    for (const auto& [hidden, ink] : {std::pair(above, inkBetween(shown, 0, firstTop)),
                                      std::pair(below, inkBetween(shown, lastBottom, shown.height() - 1))}) {
        // Where rows are hidden the band holds a plain arrow, and where none are hidden nothing is
        // drawn there.
        if (hidden)
            QVERIFY2(ink.isPlain(), qPrintable(ink.describe()));
        else
            QCOMPARE(ink.pixels, 0);
    }

    // No arrow over a row's texts: each row (away from the cursor frames) as the whole list shows it.
    std::map<QString, QRect> plainRows;
    for (const MenuItem* item : all)
        plainRows[item->path.qstring()] = item->pictureRect;
    // Rows under either menu's cursor are skipped, because the frame changes how they look.
    const QString cursors[] = {menu.getCurrentItem()->path.qstring(), whole.getCurrentItem()->path.qstring()};
    for (const MenuItem* item : rows) {
        const QString path = item->path.qstring();
        if (path == cursors[0] || path == cursors[1])
            continue;
        // Inset by one pixel, each row must match the same row in the unscrolled list, so no arrow
        // lies over it.
        const QRect inner = item->pictureRect.adjusted(1, 1, -1, -1);
        QVERIFY2(shown.copy(inner) == plain.copy(plainRows.at(path).adjusted(1, 1, -1, -1)), qPrintable(path));
    }
}

QTEST_MAIN(TestMenu)
#include "tst_menu.moc"
