#pragma once

#include "core/texts/BasicsPath.h"
#include "core/texts/I18nString.h"

#include <QRect>

#include <memory>

class Field;
class MenuWidget;

// One entry of a menu: its field, its repository path and, for a sub-menu item, the sub-menu's path.
class MenuItem
{
public:
    MenuItem(const BasicsPath& path, MenuWidget* menu);
    // A prepared item (the value entries of a setting list).
    MenuItem(const BasicsPath& path, MenuWidget* menu, std::unique_ptr<Field> field);
    ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    // Reads the item entry and builds its field.
    bool readFromBasics();

    std::unique_ptr<Field> field;
    BasicsPath path;
    BasicsPath subMenu; // empty when the item opens none
    MenuWidget* menu;
    QRect rowRect;
    QRect pictureRect;
    I18nString text;
};
