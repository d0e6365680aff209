/*
 * Reads a menu item's repository attributes into a look, setting pointers and a text, and then
 * builds the item's field. The field is an EPField when an edit or checkbox setting is named;
 * otherwise it is a ButtonField with the optional view setting. An "opt" setting becomes the
 * field's gate. Exactly one "menu" child makes the item open that sub-menu.
 */
#include "ui/kit/MenuItem.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "resources/Path.h"
#include "ui/kit/ButtonField.h"
#include "ui/kit/EPField.h"
#include "ui/kit/MenuWidget.h"
#include "ui/kit/Resource.h"

namespace {

Setting* settingNamed(const NameValue& attribute)
{
    return global::settingManager->getSetting(PATH::settings.join(BasicsPath(attribute.value.qstring())));
}

} // namespace

MenuItem::MenuItem(const BasicsPath& path, MenuWidget* menu)
    : path(path)
    , menu(menu)
{
}

MenuItem::MenuItem(const BasicsPath& path, MenuWidget* menu, std::unique_ptr<Field> field)
    : field(std::move(field))
    , path(path)
    , menu(menu)
{
}

MenuItem::~MenuItem() = default;

bool MenuItem::readFromBasics()
{
    QList<NameValue> attributes;
    if (!global::basics->getTagAttributes(path, attributes))
        return false;
    // Starts from the menu's look, so img and big_img override single pictures for this item only.
    ItemImage look = menu->getImage();
    Setting* edit = nullptr;
    Setting* checkbox = nullptr;
    Setting* view = nullptr;
    BasicSetting* gate = nullptr;
    bool ok = true;
    for (const NameValue& attribute : std::as_const(attributes)) {
        const QString& name = attribute.name;
        // These keys are accepted here without any effect, and they are not reported as unknown.
        if (name == QLatin1String("lid") || name == QLatin1String("gid") || name == QLatin1String("center"))
            continue;
        if (name == QLatin1String("img"))
            look.normal = Resource::getQuiloImage(attribute.value.qstring());
        else if (name == QLatin1String("big_img"))
            look.zoom = Resource::getQuiloImage(attribute.value.qstring());
        else if (name == QLatin1String("edit"))
            edit = settingNamed(attribute);
        else if (name == QLatin1String("checkbox"))
            checkbox = settingNamed(attribute);
        else if (name == QLatin1String("view"))
            view = settingNamed(attribute);
        else if (name == QLatin1String("opt"))
            gate = settingNamed(attribute);
        else if (name == QLatin1String("text"))
            text = attribute.value;
        else {
            // An unknown key is logged and makes the result false, but reading goes on and the
            // field is still built.
            CRVX_LOG(Diagnostics::Info, "unknown key: %s", qPrintable(name));
            ok = false;
        }
    }
    QList<NameValue> menus;
    // No "menu" child, or more than one, leaves subMenu empty, so the item opens no sub-menu.
    if (global::basics->getTagList(path, menus, "menu") && menus.size() == 1)
        subMenu = path.join(BasicsPath(menus.first().name));
    // Either setting is enough for an EPField; when both are named, the EPField constructor picks
    // which one the field uses.
    if (edit || checkbox)
        field = std::make_unique<EPField>(edit, checkbox, gate, look);
    else
        field = std::make_unique<ButtonField>(path, view, look, gate);
    CRVX_ASSERT(Diagnostics::Error, field);
    return ok;
}
