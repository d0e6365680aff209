/*
 * Each singleton pointer, crvx included, starts out null until its owner sets it.
 */
#include "core/io/Global.h"

namespace global {
IoManager* ioManager = nullptr;
SettingManager* settingManager = nullptr;
Basics* basics = nullptr;
Corvex* crvx = nullptr;
} // namespace global
