#include "core/settings/VentilationSettings.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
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

// The setting that the CPR modes show but run at a value of their own (enterCprSettings): the
// operator's value waits for the mode after CPR, as that of a hidden setting does. The pressure limit
// after CPR is the patient group's preset instead (changeVentilationMode).
constexpr const char* cprHeldSettings[] = {"settings/peep"};

Setting::ModeTest heldIn(const Setting& s)
{
    const QByteArray gid = s.getGid().latin1();
    for (const char* held : cprHeldSettings) {
        if (gid == held)
            return XE::isCprMode;
    }
    return nullptr;
}

struct ModeChoice
{
    const char* setting;
    const char* value;
    XE::VentilationMode mode;
};

// The choices of the soft menu that name the live mode.
constexpr ModeChoice modeChoices[] = {
    {"settings/cprMode", "settings/cprMode/100", XE::VentilationMode::CPR100},
    {"settings/cprMode", "settings/cprMode/152", XE::VentilationMode::CPR152},
    {"settings/cprMode", "settings/cprMode/302", XE::VentilationMode::CPR302},
    {"settings/rsiMode", "settings/rsiMode/DEMAND", XE::VentilationMode::RSI_DEMAND},
    {"settings/rsiMode", "settings/rsiMode/CONT", XE::VentilationMode::RSI_CONT},
    {"settings/rsiModeAll", "settings/rsiModeAll/DEMAND", XE::VentilationMode::RSI_DEMAND},
    {"settings/rsiModeAll", "settings/rsiModeAll/CONT", XE::VentilationMode::RSI_CONT},
    {"settings/rsiModeAll", "settings/rsiModeAll/MANUAL", XE::VentilationMode::RSI_MANUAL},
};

} // namespace

VentilationSettings::Batch::Batch(const VentilationSettings& rules)
    : rules(rules)
{
    ++rules.batchDepth;
}

VentilationSettings::Batch::~Batch()
{
    --rules.batchDepth;
}

VentilationSettings::VentilationSettings(SettingManager& settings)
    : settings(settings)
{
    CRVX_CALL(Diagnostics::Error, connect(&setting("settings/ventilationMode"), &BasicSetting::changed, this,
                                          &VentilationSettings::ventilationModeChanged));
    CRVX_CALL(Diagnostics::Error, connect(&setting("settings/patientType"), &BasicSetting::changed, this,
                                          &VentilationSettings::patientTypeChanged));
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
    const IoManager* const io = global::ioManager;
    const bool accessory = setting("settings/optQXT").get() == 1 && io
        && (io->status.quiloTriggerStatus & VentilatorStatus::triggerConnected);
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
    const Batch batch(*this);
    setting("settings/patientType").set(patient);
    setting("settings/ventilationMode").set(int(mode));
    for (Setting* s : settings.allSettings())
        s->beginMode(patient, mode, heldIn(*s));
    if (XE::isCprMode(mode))
        enterCprSettings(true);
    updateSimLung(setting("settings/vt").get());
    selectModeChoices(mode);
    settleLive();
}

void VentilationSettings::beginPatientOfSize(PatientPresets::PATIENT patient, XE::VentilationMode mode, int vt,
                                             int freq) const
{
    beginPatient(patient, mode);
    setting("settings/vt").beginMode(patient, mode, vt);
    setting("settings/freq").beginMode(patient, mode, freq);
    // CPR 15:2 and 30:2 keep the patient's frequency for later and breathe at their own.
    updateCprFrequency();
    updateSimLung(vt);
    settleLive();
}

void VentilationSettings::changeVentilationMode(XE::VentilationMode from, XE::VentilationMode to) const
{
    Setting& vt = setting("settings/vt");
    const PatientPresets::PATIENT patient = livePatient();
    const bool vtLoaded = vt.hasPresets() && vt.getPresets().loaded;
    if (XE::isCprMode(from) && !XE::isCprMode(to))
        setting("settings/pMax").beginMode(patient, XE::VentilationMode::IPPV);
    for (Setting* s : settings.allSettings())
        s->changeMode(patient, from, to, heldIn(*s));
    if (!XE::isCprMode(from) && XE::isCprMode(to))
        enterCprSettings(false);
    else if (XE::isCprMode(from) && XE::isCprMode(to))
        updateCprFrequency();
    SettingLimits::logMoves(SettingLimits::adjustOnModeChange(from, to));
    if (!vtLoaded)
        updateSimLung(vt.get());
    selectModeChoices(to);
    settleLive();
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
    const Batch batch(*this);
    setting("settings/ventilationMode").loadLastPatient(PatientPresets::LIVE, XE::VentilationMode::UNKNOWN_MODE, true);
    setting("settings/patientType").loadLastPatient(PatientPresets::LIVE, XE::VentilationMode::UNKNOWN_MODE, true);
    const PatientPresets::PATIENT patient = livePatient();
    const XE::VentilationMode mode = liveVentilationMode(settings);
    for (Setting* s : settings.allSettings())
        s->loadLastPatient(patient, mode, false, heldIn(*s));
    updateCprFrequency();
    // The lung is not kept across power cycles: it is set up again as starting the patient sets it.
    updateSimLung(setting("settings/vt").get());
    selectModeChoices(mode);
    // The kept values may come from a document or an older file: the patient never breathes outside
    // what the encoders allow.
    settleLive();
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
    if (!global::ioManager || !global::ioManager->hasSimulationFlag())
        return;
    Setting& compliance = setting("settings/patsimC");
    const int c = clampTo(compliance, roundHalfUp(float(vt) / compliancePerVt));
    compliance.set(c);
    Setting& resistance = setting("settings/patsimR");
    resistance.set(clampTo(resistance, roundHalfUp(float(resistanceTimesCompliance) / float(c))));
}

void VentilationSettings::setPatientVentilated(bool ventilated)
{
    patientVentilated = ventilated;
}

void VentilationSettings::endPatientForService()
{
    if (patientVentilated)
        emit serviceTakesOver();
}

void VentilationSettings::ventilationModeChanged(const BasicSetting& mode, int oldMode)
{
    if (batchDepth > 0)
        return;
    const auto from = XE::VentilationMode(oldMode);
    const auto to = XE::VentilationMode(mode.get());
    if (patientVentilated) {
        changeVentilationMode(from, to);
        return;
    }
    // No patient: the next start sets the values anew; meanwhile they still keep their relations.
    selectModeChoices(to);
    settleLive();
}

void VentilationSettings::patientTypeChanged(const BasicSetting& type, int)
{
    if (batchDepth > 0 || !patientVentilated)
        return;
    // Another group is another patient: ventilation restarts in IPPV on the group's presets, as the
    // patient choice of the ventilation view restarts it.
    const int group = type.get();
    if (group >= PatientPresets::INFANT && group <= PatientPresets::ADULT)
        beginPatient(PatientPresets::PATIENT(group), XE::VentilationMode::IPPV);
}

void VentilationSettings::selectModeChoices(XE::VentilationMode mode) const
{
    for (const ModeChoice& choice : modeChoices) {
        if (choice.mode == mode)
            setting(choice.setting).setByPath(BasicsPath(choice.value));
    }
}

void VentilationSettings::settleLive() const
{
    SettingLimits::settleSettings();
}
