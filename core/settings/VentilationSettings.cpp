#include "core/settings/VentilationSettings.h"

#include "core/io/IoManager.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingLimits.h"
#include "core/settings/SettingManager.h"

#include <QtGlobal>

#include <cmath>

namespace {

constexpr int compliancePerVt = 9; // ml of tidal volume per ml/hPa of simulated compliance
constexpr int resistanceTimesCompliance = 250;

int roundHalfUp(float v)
{
    return int(std::floor(v + 0.5f));
}

int clampTo(const Setting& s, int v)
{
    return qBound(s.getMinValue(), v, s.getMaxValue());
}

// The settings that the CPR modes show but run at values of their own (enterCprSettings): the
// operator's values wait for the mode after CPR, as those of a hidden setting do.
constexpr const char* cprHeldSettings[] = {"settings/peep", "settings/pMax"};

Setting::ModeTest heldIn(const Setting& s)
{
    const QByteArray gid = s.getGid().latin1();
    for (const char* held : cprHeldSettings) {
        if (gid == held)
            return XE::isCprMode;
    }
    return nullptr;
}

} // namespace

VentilationSettings::VentilationSettings(SettingManager& settings, const IoManager& io)
    : settings(settings)
    , io(io)
{
}

Setting& VentilationSettings::setting(const char* gid) const
{
    // Every path used here is in the catalogue: a missing one is the setting manager's error report.
    return *settings.getSetting(gid);
}

PatientPresets::PATIENT VentilationSettings::livePatient() const
{
    return PatientPresets::PATIENT(setting("settings/patientType").get());
}

XE::VentilationMode VentilationSettings::cprModeToStart() const
{
    const bool accessory = setting("settings/optQXT").get() == 1
        && (io.status.quiloTriggerStatus & VentilatorStatus::triggerConnected);
    if (!accessory)
        return XE::VentilationMode::CPR100;
    const BasicsPath start = setting("settings/cprModeStart").getValuePath();
    if (start == BasicsPath("settings/cprModeStart/302"))
        return XE::VentilationMode::CPR302;
    if (start == BasicsPath("settings/cprModeStart/152"))
        return XE::VentilationMode::CPR152;
    return XE::VentilationMode::CPR100;
}

void VentilationSettings::toggleAirmix() const
{
    Setting& airmix = setting("settings/airmix");
    if (airmix.isHidden(liveVentilationMode(settings)) || setting("settings/airmixBlocked").get() != 0)
        return;
    airmix.set(airmix.get() == 0 ? 1 : 0);
}

void VentilationSettings::beginPatient(PatientPresets::PATIENT patient, XE::VentilationMode mode) const
{
    setting("settings/patientType").set(patient);
    setting("settings/ventilationMode").set(int(mode));
    for (Setting* s : settings.allSettings())
        s->beginMode(patient, mode, heldIn(*s));
    if (XE::isCprMode(mode))
        enterCprSettings(true);
    updateSimLung(setting("settings/vt").get());
}

void VentilationSettings::changeVentilationMode(XE::VentilationMode from, XE::VentilationMode to) const
{
    const Setting& vt = setting("settings/vt");
    const PatientPresets::PATIENT patient = livePatient();
    const bool vtLoaded = vt.hasPresets() && vt.getPresets().loaded;
    for (Setting* s : settings.allSettings())
        s->changeMode(patient, from, to, heldIn(*s));
    if (!XE::isCprMode(from) && XE::isCprMode(to))
        enterCprSettings(false);
    else if (XE::isCprMode(from) && XE::isCprMode(to))
        updateCprFrequency();
    SettingLimits::adjustOnModeChange(from, to);
    if (!vtLoaded)
        updateSimLung(vt.get());
}

void VentilationSettings::enterCprSettings(bool loadPresets) const
{
    const XE::VentilationMode mode = liveVentilationMode(settings);
    const PatientPresets::PATIENT patient = livePatient();
    setting("settings/cprTick").set(setting("settings/cprTickStart").get());
    if (loadPresets) {
        for (Setting* s : settings.allSettings()) {
            if (s->hasPresets() && !s->isHidden(mode))
                s->set(s->getPreset(patient, XE::VentilationMode::IPPV));
        }
    }
    setting("settings/pMax").set(setting("settings/pMaxCpr").getPreset(patient, XE::VentilationMode::IPPV));
    setting("settings/peep").set(0);
    updateCprFrequency();
}

void VentilationSettings::updateCprFrequency() const
{
    const XE::VentilationMode mode = liveVentilationMode(settings);
    if (mode != XE::VentilationMode::CPR152 && mode != XE::VentilationMode::CPR302)
        return;
    // Single precision and truncated: a pause of 4 s gives 24 breaths per minute.
    const float perMinute = 90.0f / float(setting("settings/cprPause").get()) * 1.1f;
    setting("settings/freq").set(int(perMinute));
}

void VentilationSettings::storeLastPatient() const
{
    const XE::VentilationMode mode = liveVentilationMode(settings);
    for (Setting* s : settings.allSettings())
        s->updateLastPatient(mode, false, heldIn(*s));
    setting("settings/ventilationMode").updateLastPatient(mode, true);
    setting("settings/patientType").updateLastPatient(mode, true);
}

void VentilationSettings::restoreLastPatient() const
{
    setting("settings/ventilationMode").loadLastPatient(PatientPresets::LIVE, XE::VentilationMode::UNKNOWN_MODE, true);
    setting("settings/patientType").loadLastPatient(PatientPresets::LIVE, XE::VentilationMode::UNKNOWN_MODE, true);
    const PatientPresets::PATIENT patient = livePatient();
    const XE::VentilationMode mode = liveVentilationMode(settings);
    for (Setting* s : settings.allSettings())
        s->loadLastPatient(patient, mode, false, heldIn(*s));
    updateCprFrequency();
    // The lung is not kept across power cycles: it is set up again as starting the patient sets it.
    updateSimLung(setting("settings/vt").get());
}

bool VentilationSettings::lastPatientStored() const
{
    // Beginning a patient marks the presets it loaded, the mark is kept in the settings files, and the
    // patient's ventilation lasts until its values are stored: without a mark, nothing was stored yet
    // and the last-patient values are only the settings' defaults (patient and values not matching).
    for (const Setting* s : settings.allSettings()) {
        if (s->hasPresets() && s->getPresets().loaded)
            return true;
    }
    return false;
}

void VentilationSettings::updateSimLung(int vt) const
{
    if (!io.hasSimulationFlag())
        return;
    Setting& compliance = setting("settings/patsimC");
    const int c = clampTo(compliance, roundHalfUp(float(vt) / compliancePerVt));
    compliance.set(c);
    Setting& resistance = setting("settings/patsimR");
    resistance.set(clampTo(resistance, roundHalfUp(float(resistanceTimesCompliance) / float(c))));
}
