#pragma once

#include "core/io/Global.h"
#include "core/io/XE.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/texts/BasicsPath.h"
#include "resources/Path.h"

// The live settings as the views read them: every path used here is in the catalogue, so a missing
// one is the setting manager's error-level report.
inline Setting& liveSetting(const BasicsPath& path)
{
    return *global::settingManager->getSetting(path);
}

inline XE::VentilationMode liveMode()
{
    return XE::VentilationMode(liveSetting(PATH::settings_ventilationMode).get());
}

inline bool isCprModeValue(int mode)
{
    return mode >= XE::CPR100 && mode <= XE::CPR302;
}

inline bool isRsiModeValue(int mode)
{
    return mode >= XE::RSI_DEMAND && mode <= XE::RSI_MANUAL;
}
