/*
 * Translates ventilation modes to their names and back through one table, and reads the live mode
 * from the process's setting manager for the CPR and RSI checks. Both name lookups walk modeNames
 * in order, so a mode left out of the table prints as "!" or "?" and its name parses as
 * UNKNOWN_MODE.
 */
#include "core/io/XE.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"

#include <cstring>
#include <iterator>

namespace {

struct ModeName
{
    XE::VentilationMode mode;
    const char* name;
};

using Mode = XE::VentilationMode;

constexpr ModeName modeNames[] = {
    {Mode::SPV, "SPV"}, {Mode::SVV, "SVV"},
    {Mode::IPPV, "IPPV"}, {Mode::BiLevel, "BiLevel"},
    {Mode::CPAP_ASB, "CPAP_ASB"}, {Mode::PCV, "PCV"},
    {Mode::SIMV, "SIMV"}, {Mode::SIPPV, "SIPPV"},
    {Mode::PRVC, "PRVC"}, {Mode::APCV, "APCV"},
    {Mode::CPR100, "CPR100"}, {Mode::CPR152, "CPR152"},
    {Mode::CPR302, "CPR302"}, {Mode::INHALATION, "INHALATION"},
    {Mode::RSI_DEMAND, "RSI_DEMAND"}, {Mode::RSI_CONT, "RSI_CONT"},
    {Mode::RSI_MANUAL, "RSI_MANUAL"}, {Mode::DEMAND, "DEMAND"},
};

// Numbers that name no mode of their own but are known to the controller.
constexpr int reservedModes[] = {3, 10, 12, int(Mode::ALL_MODES), int(Mode::UNKNOWN_MODE)};

// The live mode of the process's setting manager.
XE::VentilationMode globalLiveMode()
{
    const SettingManager* const manager = global::settingManager;
    // Without a manager the check is reported, and UNKNOWN_MODE makes isCprMode and isRsiMode both
    // false.
    CRVX_ASSERT(Diagnostics::Error, manager);
    return manager ? liveVentilationMode(*manager) : XE::VentilationMode::UNKNOWN_MODE;
}

} // namespace

const char* modeName(XE::VentilationMode mode)
{
    for (const ModeName& entry : modeNames) {
        if (entry.mode == mode)
            return entry.name;
    }
    // Reached only when no table entry matched: 10 or ALL_MODES (-1) give "!", while 50 gives "?".
    for (const int reserved : reservedModes) {
        if (reserved == int(mode))
            return "!";
    }
    return "?";
}

XE::VentilationMode modeFromName(const char* name)
{
    if (!name)
        return XE::VentilationMode::UNKNOWN_MODE;
    // ALL_MODES is not in modeNames, so it is matched here by hand.
    if (std::strcmp(name, "ALL_MODES") == 0)
        return XE::VentilationMode::ALL_MODES;
    for (const ModeName& entry : modeNames) {
        if (std::strcmp(entry.name, name) == 0)
            return entry.mode;
    }
    return XE::VentilationMode::UNKNOWN_MODE;
}

XE::VentilationMode liveVentilationMode(const SettingManager& settings)
{
    const Setting* const mode = settings.getSetting(PATH::settings_ventilationMode);
    // The stored number becomes the mode unchecked; a number outside the enum passes through as it
    // stands.
    return mode ? XE::VentilationMode(mode->get()) : XE::VentilationMode::UNKNOWN_MODE;
}

bool isCprMode()
{
    return XE::isCprMode(globalLiveMode());
}

bool isRsiMode()
{
    return XE::isRsiMode(globalLiveMode());
}
