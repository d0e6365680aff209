#pragma once

#include "core/io/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"

// The setting the alarms read or switch; null while no setting manager exists (alarms built only for
// their text-length tests).
inline Setting* liveSetting(const char* gid)
{
    return global::settingManager ? global::settingManager->getSetting(BasicsPath(gid)) : nullptr;
}
