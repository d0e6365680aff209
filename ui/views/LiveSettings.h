#pragma once

#include "core/io/IoManager.h"
#include "core/io/XE.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/settings/VentilationSettings.h"
#include "core/texts/BasicsPath.h"
#include "resources/Path.h"
#include "ui/ScreenContext.h"

// The live settings as the views read them: every path used here is in the catalogue, so a missing
// one is the setting manager's error-level report. The live mode has its own reader beside its type,
// liveVentilationMode (core/io/XE.h).
inline Setting& liveSetting(const SettingManager& settings, const BasicsPath& path)
{
    return *settings.getSetting(path);
}

// The ventilation rules over the live settings, which every way of changing them goes through.
inline VentilationSettings& ventilationSettings(const ScreenContext& context)
{
    return context.settings.ventilation();
}
