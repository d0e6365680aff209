#pragma once

#include "core/texts/BasicsPath.h"
#include "core/texts/I18nString.h"
#include "core/texts/TLTTest.h"
#include "core/texts/mkList.h"
#include "ui/kit/FieldWidget.h"
#include "ui/kit/ItemImage.h"

#include <QList>
#include <QPointer>

#include <memory>
#include <vector>

class BasicSetting;
class MenuItem;
class Setting;

// A list the operator moves through with the right encoder (all three where `allEncoders` is set),
// read from a menu entry of the repository: items, their pictures, the settings they edit and the
// settings that gate them. It scrolls when not all rows fit, opens sub-menus in place and reports
// what was chosen; the owning screen decides what an item does.
class MenuWidget : public FieldWidget
{
    Q_OBJECT

public:
    static constexpr int defaultMaxHeight = 200;

    MenuWidget(const BasicsPath& gid, QWidget* parent, const QPoint& pos, ZoomWidget* zoom,
               const MenuWidget* parentMenu, const I18nString& title);
    ~MenuWidget() override;

    // Cursor to the back item, menu raised, the innermost open menu shown.
    void setActive();
    bool setActiveItem(const BasicsPath& path);
    bool setItemVisible(const BasicsPath& path, bool visible);
    bool setItemSelectable(const BasicsPath& path, bool selectable);
    bool isItemVisible(const BasicsPath& path) const;
    void hideAll();
    void showCurrentMenu();
    I18nString getCurrentTitle() const;
    QList<I18nString> getMenuTitles() const;
    void updateItem(MenuItem* item);
    // The press on the current item.
    void buttonPressEvent();
    mkList<TLT::Test> getTextLengthTests() const;

    void setAllEncoders(bool all) { allEncoders = all; }
    // Rows that do not fit `height` pixels scroll.
    void setMaxHeight(int height);
    // Rows that would reach above `top` of the parent widget, which has its size by now, scroll.
    void fitBelow(int top);
    const ItemImage& getImage() const { return image; }
    const BasicsPath& getGid() const { return gid; }
    MenuWidget* getChildMenu() const { return childMenu; }
    MenuItem* getCurrentItem() const;
    MenuItem* findItem(const BasicsPath& path) const;
    // The rows shown, in order.
    QList<MenuItem*> visibleItems() const;
    bool isScrolling() const { return scrolling; }
    // Whether rows lie beyond the top or the bottom edge of the window; an arrow then says so.
    bool hidesRowsAbove() const { return firstItem > 0; }
    bool hidesRowsBelow() const { return lastItem < accessibleItems.size(); }

signals:
    void itemSelected(const BasicsPath& gid);
    void subMenuOpened(const BasicsPath& gid);
    void subMenuClosed(const BasicsPath& gid);
    void closed();
    void keyActivity(int key);

public slots:
    void childClosed();
    void updateSettingMarker();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool readFromBasics(const BasicsPath& gid);
    void addValueItems();
    void prepareScrolling();
    void adjustGeometry();
    // The strips a scrolling menu keeps above and below its rows for its scroll arrows.
    int topStrip() const;
    int bottomStrip() const;
    void cursorDown();
    void cursorUp();
    void setCurrent(int index);
    // The cursor leaves the current item: an edit on it ends.
    void releaseCurrent() const;
    // Moves the cursor off the current item (down, else up) before it stops being selectable.
    void moveCursorAway();
    // Hides the open sub-menu and lets it go after the current event.
    void endChildMenu();
    void handleKey(int key);
    int indexOf(const MenuItem* item) const { return accessibleItems.indexOf(const_cast<MenuItem*>(item)); }
    QRect cursorRect() const;

    std::vector<std::unique_ptr<MenuItem>> items;
    QList<MenuItem*> accessibleItems;
    int firstItem = 0;
    int lastItem = 0;
    int currentItem = 0;
    ItemImage image;
    Setting* fromSetting = nullptr;
    // The open sub-menu: a child of this menu's parent widget, which owns it.
    QPointer<MenuWidget> childMenu;
    BasicsPath gid;
    bool hasBack = true;
    bool allEncoders = false;
    int maxHeight = defaultMaxHeight;
    int visibleCount = 0;
    bool scrolling = false;
    QPoint cornerDistance; // of the bottom-right corner from the parent's
    I18nString title;
};
