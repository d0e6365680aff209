/*
 * A menu placed in a corner of its parent screen and built from a repository entry. It holds the
 * entry's items, optional value items from a setting's domain and a closing back item.
 * prepareScrolling collects the available items and shrinks the visible window until it fits
 * maxHeight. adjustGeometry lays out that window and anchors the widget cornerDistance from the
 * parent's bottom-right corner. Keys reach the menu through a filter on the parent; they move the
 * cursor, step an open zoom editor or press the current item. currentItem, firstItem and lastItem
 * index accessibleItems, so prepareScrolling must run again whenever availability changes.
 */
#include "ui/kit/MenuWidget.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "resources/Path.h"
#include "ui/kit/ButtonField.h"
#include "ui/kit/EPField.h"
#include "ui/kit/MenuItem.h"
#include "ui/kit/Resource.h"
#include "ui/kit/ZoomWidget.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

// Vertical space added below each row picture, so it is part of every row's height.
constexpr int rowSpacing = 3;
constexpr int sideMargin = 3;
// Width of the cursor frame's pen; cursorRect widens repaints by this much.
constexpr int cursorPenWidth = 3;
constexpr qreal cursorRadius = 3;
// Used when the entry gives no txtXOffs; the values match the offsets of the default wide and
// narrow looks.
constexpr int wideTextOffset = 25;
constexpr int narrowTextOffset = 3;

// The keys of the other two encoders act like the right one's where a menu allows it.
int rightEncoderKey(int key, bool allEncoders)
{
    // Keys 1, 2 and W map to themselves. The middle and left encoders' keys (3/4/E and 5/6/T) map
    // onto them only with allEncoders, and 0 means the menu ignores the key. For example, key 5
    // gives Key_1 with allEncoders and 0 without it.
    switch (key) {
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_W:
        return key;
    case Qt::Key_3:
    case Qt::Key_5:
        return allEncoders ? Qt::Key_1 : 0;
    case Qt::Key_4:
    case Qt::Key_6:
        return allEncoders ? Qt::Key_2 : 0;
    case Qt::Key_E:
    case Qt::Key_T:
        return allEncoders ? Qt::Key_W : 0;
    default:
        return 0;
    }
}

} // namespace

MenuWidget::MenuWidget(const BasicsPath& gid, QWidget* parent, const QPoint& pos, ZoomWidget* zoom,
                       const MenuWidget* parentMenu, const I18nString& title)
    : FieldWidget(parent, zoom)
    , image(parentMenu ? parentMenu->image : ItemImage::narrowLook())
    , gid(gid)
    , cornerDistance(pos)
    , title(title)
{
    // Starts hidden; setActive or showCurrentMenu shows it.
    QWidget::setVisible(false);
    // A sub-menu takes its parent's height limit and encoder mapping; its look comes from the
    // parent in the initializer.
    if (parentMenu) {
        maxHeight = parentMenu->maxHeight;
        allEncoders = parentMenu->allEncoders;
    }
    // The items must exist before prepareScrolling builds the window from them.
    CRVX_UNEXPECTED(!readFromBasics (gid));
    // The zoom editor's own itemSelected is not relayed: the menu reports a confirmed item itself,
    // once (a second report would open the chosen page twice).
    prepareScrolling();
    // A value menu opens with the cursor on the setting's current value.
    if (fromSetting)
        setActiveItem(fromSetting->getValuePath());
    if (parent)
        parent->installEventFilter(this);
    else
        CRVX_LOG(Diagnostics::Warning, "no parent to handle events!");
}

MenuWidget::~MenuWidget()
{
    if (zoom)
        zoom->release(this);
    endChildMenu(); // the sub-menu first, then the items
    items.clear();
}

bool MenuWidget::readFromBasics(const BasicsPath& path)
{
    QList<NameValue> nvl_attributes;
    QList<NameValue> nvl_items;
    const BasicsPath& gid = path;
    CRVX_ASSERT(Diagnostics::Error, global::basics->getTagAttributes (gid, nvl_attributes));
    CRVX_ASSERT(Diagnostics::Error, global::basics->getTagList(gid, nvl_items, "item"));
    bool ok = true;
    // The width starts from the inherited look; a "wide" key can switch it on but never off.
    bool wide = image.wide;
    // -1 marks txtXOffs as not given. A negative value in the entry also counts as not given, and
    // a value that is not a number reads as 0.
    int txtXOffs = -1;
    QString normal;
    QString zoomed;
    for (const NameValue& attribute : std::as_const(nvl_attributes)) {
        const QString& name = attribute.name;
        if (name == QLatin1String("lid") || name == QLatin1String("gid"))
            continue;
        if (name == QLatin1String("txtXOffs"))
            txtXOffs = attribute.value.qstring().toInt();
        else if (name == QLatin1String("fromSetting"))
            fromSetting
                = global::settingManager->getSetting(PATH::settings.join(BasicsPath(attribute.value.qstring())));
        else if (name == QLatin1String("noback"))
            hasBack = false;
        else if (name == QLatin1String("img"))
            normal = attribute.value.qstring();
        else if (name == QLatin1String("big_img"))
            zoomed = attribute.value.qstring();
        else if (name == QLatin1String("text"))
            title = attribute.value;
        else if (name == QLatin1String("wide"))
            wide = true;
        else {
            CRVX_LOG(Diagnostics::Info, "unknown key: %s", qPrintable(name));
            ok = false;
        }
    }
    // Changing the width swaps in the whole default look, which drops pictures inherited from the
    // parent menu; img and big_img then override single pictures.
    if (wide != image.wide)
        image = wide ? ItemImage::wideLook() : ItemImage::narrowLook();
    if (!normal.isEmpty())
        image.normal = Resource::getQuiloImage(normal);
    if (!zoomed.isEmpty())
        image.zoom = Resource::getQuiloImage(zoomed);
    // Example: a wide menu without txtXOffs gets 25 and a narrow one gets 3; txtXOffs=10 gives 10
    // in either case.
    image.txtXOffs = txtXOffs >= 0 ? txtXOffs : (wide ? wideTextOffset : narrowTextOffset);

    const auto repaint = [this] { update(); };
    for (const NameValue& child : std::as_const(nvl_items)) {
        auto item = std::make_unique<MenuItem>(gid.join(BasicsPath(child.name)), this);
        bool itemOk = true;
        // Keeps the item's result in itemOk so that it feeds the menu's overall result below.
        const auto readFromBasics = [&item, &itemOk] { return itemOk = item->readFromBasics(); };
        CRVX_UNEXPECTED(!readFromBasics());
        ok = ok && itemOk;
        CRVX_ASSERT(Diagnostics::Error, item->field);
        // An item without a field never enters items, so none of the later code meets a null
        // field.
        if (!item->field)
            continue;
        // Only fields bound to a setting trigger repaints, and each change repaints the whole
        // menu.
        if (Setting* const setting = item->field->setting) {
            CRVX_CALL(Diagnostics::Error, connect(setting, &BasicSetting::changed, this, repaint));
            CRVX_CALL(Diagnostics::Error, connect(setting, &Setting::limitHintChanged, this, repaint));
            CRVX_CALL(Diagnostics::Error, connect(setting, &Setting::presetChanged, this, repaint));
        }
        items.push_back(std::move(item));
    }
    // Value items follow the entry's own items and come before the back item.
    if (fromSetting)
        addValueItems();
    // The back item is always last unless the entry says noback.
    if (hasBack) {
        auto back = std::make_unique<MenuItem>(BasicsPath(PATH::menus_backdummy_item), this);
        back->readFromBasics();
        items.push_back(std::move(back));
    }
    return ok;
}

void MenuWidget::addValueItems()
{
    const SValue::ValueMap& values = fromSetting->getDomain().valueMap();
    if (values.empty()) {
        CRVX_LOG(Diagnostics::Error, "no values found for Setting '%s' [%s]",
                 fromSetting->getGid().latin1().constData(), gid.latin1().constData());
        return;
    }
    const BasicsPath current = fromSetting->getValuePath();
    // Items follow the iteration order of the domain's value map.
    for (const auto& value : values) {
        const BasicsPath& path = value.second.path;
        auto field = std::make_unique<ButtonField>(path, nullptr, image, nullptr);
        // The filled circle marks the value path the setting holds now.
        field->marker = path == current ? Field::FilledCircle : Field::EmptyCircle;
        items.push_back(std::make_unique<MenuItem>(path, this, std::move(field)));
    }
    // updateSettingMarker moves the circle when the setting changes, including changes made
    // elsewhere.
    CRVX_CALL(Diagnostics::Error, connect(fromSetting, &BasicSetting::changed, this, &MenuWidget::updateSettingMarker));
}

void MenuWidget::setMaxHeight(int height)
{
    maxHeight = height;
    prepareScrolling();
}

// Sets the room between `top` and the menu's bottom offset. Example: parent height 480,
// cornerDistance y 10 and top 100 give a maxHeight of 370.
void MenuWidget::fitBelow(int top)
{
    const QWidget* const parent = parentWidget();
    CRVX_ASSERT(Diagnostics::Error, parent);
    if (parent)
        setMaxHeight(parent->height() - cornerDistance.y() - top);
}

void MenuWidget::prepareScrolling()
{
    accessibleItems.clear();
    for (const auto& item : items) {
        if (item->field && item->field->isAvailable())
            accessibleItems.append(item.get());
    }
    CRVX_ASSERT(Diagnostics::Error, accessibleItems.size() > 0);
    // Resets the window to end at the last available item, with the cursor on that item.
    firstItem = 0;
    lastItem = int(accessibleItems.size());
    currentItem = lastItem - 1;
    visibleCount = lastItem;
    scrolling = false;
    const QuiloImage* const picture = image.normal;
    // Example: a 30-pixel row picture gives 33-pixel rows; with no normal picture each row is only
    // the spacing.
    const int rowHeight = (picture ? (picture->check(), picture->pixmap.height()) : 0) + rowSpacing;
    // Once the rows scroll, the arrow strips take their share of the height too.
    while (topStrip() + rowHeight * visibleCount + bottomStrip() > maxHeight && visibleCount > 1) {
        --visibleCount;
        scrolling = true;
        ++firstItem;
        CRVX_ASSERT(Diagnostics::Error, firstItem != lastItem);
    }
    adjustGeometry();
}

int MenuWidget::topStrip() const
{
    return scrolling ? Resource::scrollArrow(true, image.wide).pixmap.height() : 0;
}

int MenuWidget::bottomStrip() const
{
    return scrolling ? Resource::scrollArrow(false, image.wide).pixmap.height() : 0;
}

void MenuWidget::adjustGeometry()
{
    // Without a normal picture the menu is neither sized nor laid out.
    if (!image.normal)
        return;
    image.normal->check();
    const QSize picture = image.normal->pixmap.size();
    const int rowHeight = picture.height() + rowSpacing;
    const int top = topStrip();
    // Example: a 104-pixel picture makes the menu 110 pixels wide.
    setFixedSize(picture.width() + 2 * sideMargin, top + rowHeight * visibleCount + bottomStrip());
    // Rows outside the window keep empty rectangles, which paintEvent and the cursor frame use to
    // skip them.
    for (const auto& item : items)
        item->rowRect = item->pictureRect = QRect();
    for (int row = 0; row < visibleCount && firstItem + row < accessibleItems.size(); ++row) {
        MenuItem* const item = accessibleItems[firstItem + row];
        item->rowRect = QRect(0, top + row * rowHeight, width(), rowHeight);
        const QSize own = item->field->rect(false).size();
        // The picture is centred in its row, and an odd pixel goes above it. Example: a 33-pixel
        // row with a 30-pixel picture leaves 2 pixels above and 1 below.
        item->pictureRect = QRect(QPoint((width() - own.width()) / 2, item->rowRect.top() + (rowHeight - own.height() + 1) / 2), own);
    }
    // Example: parent 800x480, cornerDistance (10,10) and size 110x119 put the menu at (680,351).
    if (QWidget* const parent = parentWidget())
        move(parent->width() - cornerDistance.x() - width(), parent->height() - cornerDistance.y() - height());
    update();
}

MenuItem* MenuWidget::getCurrentItem() const
{
    return currentItem >= 0 && currentItem < accessibleItems.size() ? accessibleItems[currentItem] : nullptr;
}

MenuItem* MenuWidget::findItem(const BasicsPath& path) const
{
    for (const auto& item : items) {
        if (item->path == path)
            return item.get();
    }
    return nullptr;
}

QList<MenuItem*> MenuWidget::visibleItems() const
{
    return accessibleItems.mid(firstItem, lastItem - firstItem);
}

QRect MenuWidget::cursorRect() const
{
    const MenuItem* const item = getCurrentItem();
    if (!item)
        return QRect();
    // The frame's pen reaches past the picture (half its width beyond the half-pixel outline), at the
    // bottom one line into the next row: the whole frame is repainted, not only the row.
    const int reach = cursorPenWidth;
    return item->rowRect.united(item->pictureRect.adjusted(-reach, -reach, reach, reach));
}

void MenuWidget::setCurrent(int index)
{
    // Leaving an item ends a zoom edit on it. The old cursor area is repainted before the index
    // changes and the new one after.
    if (index != currentItem)
        releaseCurrent();
    update(cursorRect());
    currentItem = index;
    update(cursorRect());
}

void MenuWidget::cursorDown()
{
    int next = currentItem + 1;
    // Unselectable items are skipped; when none follows, the cursor stays where it is.
    while (next < accessibleItems.size() && !accessibleItems[next]->field->isSelectable())
        ++next;
    if (next >= accessibleItems.size())
        return;
    if (!scrolling) {
        setCurrent(next);
        return;
    }
    // Moves one row at a time. Example: window 0 to 4 with the cursor on 2 and 3 wanted: the
    // window shifts to 1 to 5 and the cursor lands on 3.
    while (currentItem < next) {
        // The cursor stays one row above the bottom edge while more rows follow.
        if (lastItem == accessibleItems.size() || currentItem != lastItem - 2) {
            setCurrent(currentItem + 1);
            continue;
        }
        ++firstItem;
        ++lastItem;
        ++currentItem;
        adjustGeometry();
    }
}

void MenuWidget::cursorUp()
{
    int previous = currentItem - 1;
    while (previous >= 0 && !accessibleItems[previous]->field->isSelectable())
        --previous;
    if (previous < 0)
        return;
    if (!scrolling) {
        setCurrent(previous);
        return;
    }
    while (currentItem > previous) {
        // Mirrors cursorDown: while rows remain above, the cursor stays one row below the top edge
        // and the window scrolls instead.
        if (firstItem == 0 || currentItem != firstItem + 1) {
            setCurrent(currentItem - 1);
            continue;
        }
        --firstItem;
        --lastItem;
        --currentItem;
        adjustGeometry();
    }
}

void MenuWidget::setActive()
{
    // A menu with a back item is entered with the cursor on it.
    if (hasBack)
        CRVX_UNEXPECTED(!setActiveItem(BasicsPath(PATH::menus_backdummy_item)));
    raise();
    showCurrentMenu();
    update(cursorRect());
}

bool MenuWidget::setActiveItem(const BasicsPath& path)
{
    int index = -1;
    for (int i = 0; i < accessibleItems.size() && index < 0; ++i) {
        if (accessibleItems[i]->path == path)
            index = i;
    }
    if (index < 0) {
        CRVX_LOG(Diagnostics::Warning, "item %s not found", path.latin1().constData());
        return false;
    }
    if (!accessibleItems[index]->field->isSelectable()) {
        CRVX_LOG(Diagnostics::Warning, "item %s is not selectable", path.latin1().constData());
        return false;
    }
    // A target already inside the window only moves the cursor.
    if (index >= firstItem && index < lastItem) {
        setCurrent(index);
        return true;
    }
    // Otherwise the window is reset to the end of the list and the cursor walks up to the target,
    // scrolling as cursorUp does.
    releaseCurrent();
    lastItem = int(accessibleItems.size());
    firstItem = lastItem - visibleCount;
    currentItem = lastItem - 1;
    adjustGeometry();
    while (currentItem > index) {
        const int before = currentItem;
        cursorUp();
        // Stops when cursorUp no longer moves the cursor, so the loop always ends.
        if (currentItem == before)
            break;
    }
    return true;
}

void MenuWidget::releaseCurrent() const
{
    if (const MenuItem* const item = getCurrentItem())
        releaseZoom(item->field.get());
}

void MenuWidget::moveCursorAway()
{
    // Tries the next selectable item below first, then the one above; with neither, the cursor
    // stays.
    const int before = currentItem;
    cursorDown();
    if (currentItem == before)
        cursorUp();
}

bool MenuWidget::setItemSelectable(const BasicsPath& path, bool selectable)
{
    MenuItem* const item = findItem(path);
    if (!item) {
        CRVX_LOG(Diagnostics::Warning, "Item %s not found", path.latin1().constData());
        return false;
    }
    // Nothing changes, so nothing is released or repainted.
    if (item->field->selectable == selectable)
        return true;
    item->field->selectable = selectable;
    if (!selectable)
        releaseZoom(item->field.get());
    if (!selectable && item == getCurrentItem())
        moveCursorAway();
    update();
    return true;
}

bool MenuWidget::setItemVisible(const BasicsPath& path, bool visible)
{
    MenuItem* const item = findItem(path);
    if (!item) {
        CRVX_LOG(Diagnostics::Warning, "Item %s not found", path.latin1().constData());
        return false;
    }
    // Compared with availability, which also depends on the gate.
    if (visible == item->field->isAvailable())
        return true;
    item->field->visible = visible;
    if (!visible)
        releaseZoom(item->field.get());
    if (!visible && item == getCurrentItem())
        moveCursorAway();
    // prepareScrolling moves the cursor to the last item, so the current path is saved and
    // restored if that item is still available.
    const MenuItem* const current = getCurrentItem();
    const BasicsPath currentPath = current ? current->path : BasicsPath();
    prepareScrolling();
    if (!currentPath.isEmpty() && findItem(currentPath) && findItem(currentPath)->field->isAvailable())
        setActiveItem(currentPath);
    update();
    return true;
}

bool MenuWidget::isItemVisible(const BasicsPath& path) const
{
    const MenuItem* const item = findItem(path);
    if (!item) {
        CRVX_LOG(Diagnostics::Warning, "Item %s not found", path.latin1().constData());
        return false;
    }
    return item->field->isAvailable();
}

void MenuWidget::hideAll()
{
    // Hides the whole chain of open sub-menus under this one as well.
    if (childMenu)
        childMenu->hideAll();
    hide();
}

void MenuWidget::showCurrentMenu()
{
    // Only the deepest open menu is shown; its ancestors stay as hideAll left them.
    if (childMenu) {
        childMenu->showCurrentMenu();
        return;
    }
    show();
    raise();
}

I18nString MenuWidget::getCurrentTitle() const
{
    return childMenu ? childMenu->getCurrentTitle() : title;
}

QList<I18nString> MenuWidget::getMenuTitles() const
{
    QList<I18nString> titles{title};
    for (const auto& item : items) {
        if (item->subMenu.isEmpty())
            continue;
        // Builds a temporary sub-menu, without a zoom editor, only to read its titles; this walks
        // the whole menu tree.
        const MenuWidget sub(item->subMenu, parentWidget(), cornerDistance, nullptr, this, item->text);
        titles.append(sub.getMenuTitles());
    }
    return titles;
}

mkList<TLT::Test> MenuWidget::getTextLengthTests() const
{
    mkList<TLT::Test> tests;
    for (const auto& item : items) {
        tests.append(item->field->getTextLengthTests());
        if (item->subMenu.isEmpty())
            continue;
        // Same temporary construction, so the tests cover every nested menu as well.
        const MenuWidget sub(item->subMenu, parentWidget(), cornerDistance, nullptr, this, item->text);
        tests.append(sub.getTextLengthTests());
    }
    return tests;
}

void MenuWidget::updateItem(MenuItem* item)
{
    if (item)
        update(item->rowRect);
}

void MenuWidget::updateSettingMarker()
{
    if (!fromSetting) {
        CRVX_LOG(Diagnostics::Warning, "no setting assigned");
        return;
    }
    const BasicsPath current = fromSetting->getValuePath();
    for (MenuItem* item : std::as_const(accessibleItems)) {
        Field& field = *item->field;
        // Only value items carry circle markers; other markers are left alone.
        if (field.marker != Field::FilledCircle && field.marker != Field::EmptyCircle)
            continue;
        const int marker = item->path == current ? Field::FilledCircle : Field::EmptyCircle;
        if (marker != field.marker) {
            field.marker = marker;
            update(item->rowRect);
        }
    }
}

void MenuWidget::buttonPressEvent()
{
    MenuItem* const item = getCurrentItem();
    if (!item)
        return;
    // The back item closes this menu, and the parent reacts in childClosed.
    if (item->path == PATH::menus_backdummy_item) {
        emit closed();
        return;
    }
    if (item->subMenu.isEmpty()) {
        // In a value menu a value item sets the setting; the circle follows through the setting's
        // changed signal.
        if (fromSetting && fromSetting->getDomain().hasPath(item->path)) {
            fromSetting->setByPath(item->path);
            return;
        }
        // Without a zoom editor the first press selects; with one the first press magnifies the item
        // and the second confirms it (the editor then reports the press as not taken).
        if (!buttonPress(item->field.get(), item->pictureRect))
            emit itemSelected(item->path);
        return;
    }
    // This menu and its chain are hidden first; the child takes its look, height limit and encoder
    // mapping from this menu.
    hideAll();
    auto* const child = new MenuWidget(item->subMenu, parentWidget(), cornerDistance, zoom, this, item->text);
    childMenu = child;
    child->setActive();
    // Signals from deeper menus reach this menu's listeners through these relays; the child's
    // closed goes to childClosed instead.
    CRVX_CALL(Diagnostics::Error, connect(child, &MenuWidget::itemSelected, this, &MenuWidget::itemSelected));
    CRVX_CALL(Diagnostics::Error, connect(child, &MenuWidget::subMenuOpened, this, &MenuWidget::subMenuOpened));
    CRVX_CALL(Diagnostics::Error, connect(child, &MenuWidget::subMenuClosed, this, &MenuWidget::subMenuClosed));
    CRVX_CALL(Diagnostics::Error, connect(child, &MenuWidget::keyActivity, this, &MenuWidget::keyActivity));
    CRVX_CALL(Diagnostics::Error, connect(child, &MenuWidget::closed, this, &MenuWidget::childClosed));
    emit subMenuOpened(item->subMenu);
}

void MenuWidget::childClosed()
{
    // Called from the sub-menu's own key handling: it goes away once that has returned.
    endChildMenu();
    setActive();
    // Reports this menu's gid as the menu now shown.
    emit subMenuClosed(gid);
}

void MenuWidget::endChildMenu()
{
    // Hiding ends a zoom edit on the sub-menu at once; its parent widget deletes it if the event loop
    // does not come first.
    MenuWidget* const child = childMenu;
    childMenu = nullptr;
    if (child) {
        child->hideAll();
        child->deleteLater();
    }
}

void MenuWidget::handleKey(int key)
{
    MenuItem* const item = getCurrentItem();
    Field* const field = item ? item->field.get() : nullptr;
    switch (key) {
    case Qt::Key_1:
    case Qt::Key_2: {
        const bool up = key == Qt::Key_2;
        // An open zoom editor takes turns as value steps on the current field.
        if (isZoomOpen()) {
            if (up)
                stepUp(field);
            else
                stepDown(field);
        } else if (accessibleItems.size() > 1) {
            if (up)
                cursorDown();
            else
                cursorUp();
        } else if (dynamic_cast<EPField*>(field)) {
            buttonPressEvent();
        }
        break;
    }
    case Qt::Key_W:
        buttonPressEvent();
        break;
    default:
        break;
    }
}

bool MenuWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Every menu in a chain filters the same parent, so hidden menus ignore keys and only the
    // shown one reacts.
    if (event->type() != QEvent::KeyPress || !isVisible())
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const int action = rightEncoderKey(key, allEncoders);
    // Keys this menu does not map go on to other filters and to the parent.
    if (!action)
        return false;
    // keyActivity carries the raw key, before mapping.
    emit keyActivity(key);
    handleKey(action);
    return true;
}

void MenuWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), global::resource->bgColor);
    for (MenuItem* item : visibleItems()) {
        // Rows outside the repaint area are skipped, and so are rows outside the window, whose
        // rectangles are empty.
        if (!item->pictureRect.intersects(event->rect()))
            continue;
        const Field& field = *item->field;
        item->field->paint(&painter, item->pictureRect.topLeft(), false, field.setting ? field.setting->get() : 0);
    }
    if (hidesRowsAbove())
        painter.drawPixmap(sideMargin, 0, Resource::scrollArrow(true, image.wide).pixmap);
    if (hidesRowsBelow())
        painter.drawPixmap(sideMargin, height() - bottomStrip(), Resource::scrollArrow(false, image.wide).pixmap);
    const MenuItem* const current = getCurrentItem();
    // No frame is drawn with fewer than two items or while the current row lies outside the
    // window.
    if (accessibleItems.size() >= 2 && current && !current->pictureRect.isEmpty()) {
        QPen pen(Qt::blue, cursorPenWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.setRenderHint(QPainter::Antialiasing);
        // Widening the rectangle by half a pixel puts the frame around the picture's edge pixels
        // rather than on them.
        painter.drawRoundedRect(QRectF(current->pictureRect).adjusted(-0.5, -0.5, 0.5, 0.5), cursorRadius, cursorRadius);
    }
}
