#pragma once

#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"

// The setting "settings/`name`" of `manager`; the manager reports one that does not exist.
inline Setting& settingNamed(const SettingManager& manager, const char* name)
{
    return *manager.getSetting(BasicsPath(QByteArray(QByteArray("settings/") + name).constData()));
}
