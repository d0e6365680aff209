/*
 * Each singleton pointer starts out null until its owner sets it.
 */
#include "core/diagnostics/Global.h"

namespace global {
IoManager* ioManager = nullptr;
SettingManager* settingManager = nullptr;
Basics* basics = nullptr;
} // namespace global
