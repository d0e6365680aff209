/*
 * Each set-point function zeroes the three other regulation set-points of its Regulation row as
 * live values, in the row's order. It then sets its own set-point and sends the row's controller
 * command, after a service-idle command when asked. startBleedTestVentilation ends any patient.
 * Inside one settings batch it then sends idle, writes the fixed test values, the I:E option and
 * trigger off, and starts ventilation.
 */
#include "service/procedures/ServiceSetpoints.h"

#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/settings/VentilationSettings.h"
#include "resources/Path.h"

namespace {

struct Regulation
{
    // Each row lists the three set-points other than its own, so after regulate only the chosen
    // one can be nonzero.
    const BasicsPath* cleared[3]; // set to 0 first, in this order
    const BasicsPath* setpoint;
    XE::Command command;
};

constexpr Regulation diffPressure{{&PATH::settings_pmc, &PATH::settings_iValve, &PATH::settings_flowSTP},
                                  &PATH::settings_dPressure, XE::SetDiffPressure};
constexpr Regulation flowSTP{{&PATH::settings_iValve, &PATH::settings_dPressure, &PATH::settings_pmc},
                             &PATH::settings_flowSTP, XE::SetFlow};
constexpr Regulation pmc{{&PATH::settings_iValve, &PATH::settings_dPressure, &PATH::settings_flowSTP},
                         &PATH::settings_pmc, XE::SetMixingChamberPressure};
constexpr Regulation valveCurrent{{&PATH::settings_dPressure, &PATH::settings_pmc, &PATH::settings_flowSTP},
                                  &PATH::settings_iValve, XE::SetValveCurrent};

struct FixedValue
{
    const BasicsPath* setting;
    int value;
};

// The four regulation set-points are zeroed here too, so no regulation value is left set during
// the test ventilation.
constexpr FixedValue bleedTestVentilation[] = {
    {&PATH::settings_iValve, 0},
    {&PATH::settings_dPressure, 0},
    {&PATH::settings_pmc, 0},
    {&PATH::settings_flowSTP, 0},
    {&PATH::settings_ventilationMode, int(XE::VentilationMode::PCV)},
    {&PATH::settings_patientType, 0},
    {&PATH::settings_airmix, 0},
    {&PATH::settings_pMax, 20},
    {&PATH::settings_pInsp, 20},
    {&PATH::settings_peep, 0},
    {&PATH::settings_freq, 20},
};

void setLive(const BasicsPath& path, int value)
{
    // A path with no setting is skipped without notice.
    if (Setting* const setting = global::settingManager->getSetting(path))
        setting->set(value, PatientPresets::LIVE);
}

void regulate(const Regulation& regulation, int value, bool enterTestMode)
{
    // The set-points are written between the optional service idle and the regulation command.
    if (enterTestMode)
        global::ioManager->sendXECommand(XE::ServiceIdle);
    for (const BasicsPath* path : regulation.cleared)
        setLive(*path, 0);
    setLive(*regulation.setpoint, value);
    global::ioManager->sendXECommand(regulation.command);
}

} // namespace

void ServiceSetpoints::setDiffPressure(int value)
{
    regulate(diffPressure, value, true);
}

void ServiceSetpoints::setFlowSTP(int value)
{
    regulate(flowSTP, value, true);
}

void ServiceSetpoints::setPMC(int value)
{
    regulate(pmc, value, true);
}

void ServiceSetpoints::setValveCurrent(int value)
{
    // Only valve current looks at the device mode; the other three always send service idle first.
    regulate(valveCurrent, value, global::ioManager->status.deviceMode != XE::ServiceAndTest);
}

void ServiceSetpoints::startBleedTestVentilation()
{
    // The patient, if one is ventilated, ends before the test's setpoints replace the live values,
    // which are set as one: the test runs on them as they stand.
    VentilationSettings& rules = global::settingManager->ventilation();
    rules.endPatientForService();
    // The batch lives until the function returns, so every write below and the StartVentilation
    // command fall inside it.
    const VentilationSettings::Batch batch(rules, VentilationSettings::Batch::Kind::AsSet);
    global::ioManager->sendXECommand(XE::Idle);
    for (const FixedValue& fixed : bleedTestVentilation)
        setLive(*fixed.setting, fixed.value);
    if (Setting* const i2e = global::settingManager->getSetting(PATH::settings_i2e))
        i2e->setByPath(PATH::settings_i2e_20);
    setLive(PATH::settings_triggerOn, 0);
    global::ioManager->sendXECommand(XE::StartVentilation);
}
