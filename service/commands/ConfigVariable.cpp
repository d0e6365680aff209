/*
 * Maps service-line variable names onto the settings under the settings path, lists those names,
 * and names a setting's current value.
 */
#include "service/commands/ConfigVariable.h"

#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"

Setting* ConfigVariable::find(const QString& name)
{
    // Longer names cannot be a setting, and a look-up path must stay short.
    if (!global::settingManager || name.isEmpty() || name.size() >= BasicsPath::SIZE / 2)
        return nullptr;
    return global::settingManager->getSetting(PATH::settings.join(BasicsPath(name)), false);
}

QString ConfigVariable::list()
{
    QString names;
    if (global::settingManager) {
        for (const Setting* setting : global::settingManager->allSettings())
            names += setting->getGid().lastElement().qstring() + ' ';
    }
    // Drops the trailing space. With no settings or no manager, the list is just " deviceId" with
    // a leading space.
    names.chop(1);
    return names + QStringLiteral(" deviceId");
}

QString ConfigVariable::valueName(const Setting& setting)
{
    return setting.getValuePath().lastElement().qstring();
}
