#include "service/procedures/ServiceSetpoints.h"

#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/settings/VentilationSettings.h"

namespace {

struct Regulation
{
    const char* cleared[3]; // set to 0 first, in this order
    const char* setpoint;
    XE::Command command;
};

constexpr Regulation diffPressure{{"settings/pmc", "settings/iValve", "settings/flowSTP"}, "settings/dPressure", XE::SetDiffPressure};
constexpr Regulation flowSTP{{"settings/iValve", "settings/dPressure", "settings/pmc"}, "settings/flowSTP", XE::SetFlow};
constexpr Regulation pmc{{"settings/iValve", "settings/dPressure", "settings/flowSTP"}, "settings/pmc", XE::SetMixingChamberPressure};
constexpr Regulation valveCurrent{{"settings/dPressure", "settings/pmc", "settings/flowSTP"}, "settings/iValve", XE::SetValveCurrent};

struct FixedValue
{
    const char* setting;
    int value;
};

constexpr FixedValue bleedTestVentilation[] = {
    {"settings/iValve", 0},   {"settings/dPressure", 0}, {"settings/pmc", 0},  {"settings/flowSTP", 0},
    {"settings/ventilationMode", int(XE::VentilationMode::PCV)}, {"settings/patientType", 0}, {"settings/airmix", 0},
    {"settings/pMax", 20},    {"settings/pInsp", 20},    {"settings/peep", 0}, {"settings/freq", 20},
};
const char* const bleedTestI2e = "settings/i2e/20";

void setLive(const char* path, int value)
{
    if (Setting* const setting = global::settingManager->getSetting(path))
        setting->set(value, PatientPresets::LIVE);
}

void regulate(const Regulation& regulation, int value, bool enterTestMode)
{
    if (enterTestMode)
        global::ioManager->sendXECommand(XE::ServiceIdle);
    for (const char* path : regulation.cleared)
        setLive(path, 0);
    setLive(regulation.setpoint, value);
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
    regulate(valveCurrent, value, global::ioManager->status.deviceMode != XE::ServiceAndTest);
}

void ServiceSetpoints::startBleedTestVentilation()
{
    // The patient, if one is ventilated, ends before the test's setpoints replace the live values,
    // which are set as one: the test runs on them as they stand.
    VentilationSettings& rules = global::settingManager->ventilation();
    rules.endPatientForService();
    const VentilationSettings::Batch batch(rules);
    global::ioManager->sendXECommand(XE::Idle);
    for (const FixedValue& fixed : bleedTestVentilation)
        setLive(fixed.setting, fixed.value);
    if (Setting* const i2e = global::settingManager->getSetting("settings/i2e"))
        i2e->setByPath(bleedTestI2e);
    setLive("settings/triggerOn", 0);
    global::ioManager->sendXECommand(XE::StartVentilation);
}
