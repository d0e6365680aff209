#pragma once

#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"

// A setting by its path; null while no setting manager exists (alarms built only for their
// text-length tests, before switch-on).
inline Setting* findSetting(const BasicsPath& gid)
{
    return global::settingManager ? global::settingManager->getSetting(gid) : nullptr;
}
