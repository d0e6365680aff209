#pragma once

#include "core/io/Global.h"
#include "core/io/IoManager.h"
#include "core/io/XE.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/settings/VentilationSettings.h"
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
    return liveVentilationMode(*global::settingManager);
}

// The ventilation rules over the live settings and the device's state.
inline VentilationSettings ventilationSettings()
{
    return VentilationSettings(*global::settingManager, *global::ioManager);
}
