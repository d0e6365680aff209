#include "core/settings/VentilationSettings.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingLimits.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"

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
constexpr const BasicsPath* cprHeldSettings[] = {&PATH::settings_peep};

Setting::ModeTest heldIn(const Setting& s)
{
    const BasicsPath& gid = s.getGid();
    for (const BasicsPath* held : cprHeldSettings) {
        if (gid == *held)
            return XE::isCprMode;
    }
    return nullptr;
}

struct ModeChoice
{
    const BasicsPath& setting;
    const BasicsPath& value;
    XE::VentilationMode mode;
};

// The choices of the soft menu that name a mode: each follows the live mode and, within the live
// mode's kind, sets it.
constexpr ModeChoice modeChoices[] = {
    {PATH::settings_cprMode, PATH::settings_cprMode_100, XE::VentilationMode::CPR100},
    {PATH::settings_cprMode, PATH::settings_cprMode_152, XE::VentilationMode::CPR152},
    {PATH::settings_cprMode, PATH::settings_cprMode_302, XE::VentilationMode::CPR302},
    {PATH::settings_rsiMode, PATH::settings_rsiMode_DEMAND, XE::VentilationMode::RSI_DEMAND},
    {PATH::settings_rsiMode, PATH::settings_rsiMode_CONT, XE::VentilationMode::RSI_CONT},
    {PATH::settings_rsiModeAll, PATH::settings_rsiModeAll_DEMAND, XE::VentilationMode::RSI_DEMAND},
    {PATH::settings_rsiModeAll, PATH::settings_rsiModeAll_CONT, XE::VentilationMode::RSI_CONT},
    {PATH::settings_rsiModeAll, PATH::settings_rsiModeAll_MANUAL, XE::VentilationMode::RSI_MANUAL},
};

struct ModeItem
{
    const BasicsPath& item;
    XE::VentilationMode mode;
};

// The items of the mode menu that name one mode; CPR and RSI name a family (modeOfMenuItem).
constexpr ModeItem modeItems[] = {
    {PATH::menus_main_mode_menu_IPPV, XE::VentilationMode::IPPV},
    {PATH::menus_main_mode_menu_BiLevel, XE::VentilationMode::BiLevel},
    {PATH::menus_main_mode_menu_CPAP_ASB, XE::VentilationMode::CPAP_ASB},
    {PATH::menus_main_mode_menu_PCV, XE::VentilationMode::PCV},
    {PATH::menus_main_mode_menu_SIMV, XE::VentilationMode::SIMV},
    {PATH::menus_main_mode_menu_SIPPV, XE::VentilationMode::SIPPV},
    {PATH::menus_main_mode_menu_PRVC, XE::VentilationMode::PRVC},
    {PATH::menus_main_mode_menu_INHALATION, XE::VentilationMode::INHALATION},
    {PATH::menus_main_mode_menu_DEMAND, XE::VentilationMode::DEMAND},
};

// The patient groups by body length: below the first border an infant, below the second a child.
constexpr int infantBelowCm = 85;
constexpr int childBelowCm = 155;

PatientPresets::PATIENT groupOfLength(int cm)
{
    if (cm < infantBelowCm)
        return PatientPresets::INFANT;
    return cm < childBelowCm ? PatientPresets::CHILD : PatientPresets::ADULT;
}

// The tidal volume of `perKg` ml per kg of ideal body weight, within the range of vt; a volume outside
// it is reported.
int volumeOfWeight(const Setting& vt, int perKg, int ibw)
{
    const int volume = perKg * ibw;
    if (volume < vt.getMinValue()) {
        CRVX_LOG(Diagnostics::Warning, "Vt too low: %d", volume);
        return vt.getMinValue();
    }
    if (volume > vt.getMaxValue()) {
        CRVX_LOG(Diagnostics::Warning, "Vt too high: %d", volume);
        return vt.getMaxValue();
    }
    return volume;
}

} // namespace

VentilationSettings::Batch::Batch(VentilationSettings& rules, Kind kind)
    : rules(rules)
    , kind(kind)
{
    rules.openBatch(kind);
}

VentilationSettings::Batch::~Batch()
{
    rules.closeBatch(kind);
}

VentilationSettings::VentilationSettings(SettingManager& settings)
    : settings(settings)
{
    CRVX_CALL(Diagnostics::Error, connect(&setting(PATH::settings_ventilationMode), &BasicSetting::changed, this,
                                          &VentilationSettings::ventilationModeChanged));
    CRVX_CALL(Diagnostics::Error, connect(&setting(PATH::settings_patientType), &BasicSetting::changed, this,
                                          &VentilationSettings::patientTypeChanged));
    QList<const Setting*> choices;
    for (const ModeChoice& row : modeChoices) {
        const Setting& choice = setting(row.setting);
        if (choices.contains(&choice))
            continue;
        choices.append(&choice);
        CRVX_CALL(Diagnostics::Error,
                  connect(&choice, &BasicSetting::changed, this, &VentilationSettings::modeChoiceChanged));
    }
}

Setting& VentilationSettings::setting(const BasicsPath& gid)
{
    // Every path used here is in the catalogue: a missing one is the setting manager's error report.
    return *settings.getSetting(gid);
}

const Setting& VentilationSettings::setting(const BasicsPath& gid) const
{
    return *settings.getSetting(gid);
}

PatientPresets::PATIENT VentilationSettings::livePatient() const
{
    return PatientPresets::PATIENT(setting(PATH::settings_patientType).get());
}

XE::VentilationMode VentilationSettings::modeOfChoice(const Setting& choice) const
{
    return modeNamed(choice, choice.get());
}

XE::VentilationMode VentilationSettings::modeNamed(const Setting& choice, int v) const
{
    const SValue::ValueMap& values = choice.getDomain().valueMap();
    const auto value = values.find(v);
    if (value == values.cend())
        return XE::VentilationMode::UNKNOWN_MODE;
    for (const ModeChoice& row : modeChoices) {
        if (choice.getGid() == row.setting && value->second.path == row.value)
            return row.mode;
    }
    return XE::VentilationMode::UNKNOWN_MODE;
}

XE::VentilationMode VentilationSettings::modeOfMenuItem(const BasicsPath& item) const
{
    if (item == PATH::menus_main_mode_menu_CPR)
        return cprModeToStart();
    if (item == PATH::menus_main_mode_menu_RSI)
        return XE::VentilationMode::RSI_DEMAND;
    for (const ModeItem& row : modeItems) {
        if (row.item == item)
            return row.mode;
    }
    return XE::VentilationMode::UNKNOWN_MODE;
}

bool VentilationSettings::triggerAccessoryConnected(const VentilatorStatus& status) const
{
    return setting(PATH::settings_optQXT).get() == 1 && (status.quiloTriggerStatus & VentilatorStatus::triggerConnected);
}

bool VentilationSettings::triggerAccessoryReady() const
{
    const IoManager* const io = global::ioManager;
    return io && triggerAccessoryConnected(io->status);
}

bool VentilationSettings::offersValue(const Setting& s, int v) const
{
    XE::VentilationMode named = XE::VentilationMode::UNKNOWN_MODE;
    if (s.getGid() == PATH::settings_ventilationMode) {
        named = XE::VentilationMode(v);
    } else if (isModeChoice(s)) {
        named = modeNamed(s, v);
        if (!XE::isSameKind(named, liveVentilationMode(settings)))
            return false;
    }
    return !XE::needsTriggerAccessory(named) || triggerAccessoryReady();
}

bool VentilationSettings::isModeChoice(const Setting& s)
{
    for (const ModeChoice& row : modeChoices) {
        if (s.getGid() == row.setting)
            return true;
    }
    return false;
}

XE::VentilationMode VentilationSettings::cprModeToStart() const
{
    if (!triggerAccessoryReady())
        return XE::VentilationMode::CPR100;
    const BasicsPath start = setting(PATH::settings_cprModeStart).getValuePath();
    if (start == PATH::settings_cprModeStart_302)
        return XE::VentilationMode::CPR302;
    if (start == PATH::settings_cprModeStart_152)
        return XE::VentilationMode::CPR152;
    return XE::VentilationMode::CPR100;
}

void VentilationSettings::toggleCpr()
{
    Setting& mode = setting(PATH::settings_ventilationMode);
    const XE::VentilationMode live = liveVentilationMode(settings);
    mode.set(int(XE::isCprMode(live) ? modeBeforeCpr : cprModeToStart()));
}

void VentilationSettings::toggleAirmix()
{
    Setting& airmix = setting(PATH::settings_airmix);
    if (airmix.isHidden(liveVentilationMode(settings)) || setting(PATH::settings_airmixBlocked).get() != 0)
        return;
    airmix.set(airmix.get() == 0 ? 1 : 0);
}

void VentilationSettings::beginPatient(PatientPresets::PATIENT patient, XE::VentilationMode mode)
{
    const Batch batch(*this, Batch::Kind::AsSet);
    setting(PATH::settings_patientType).set(patient);
    setting(PATH::settings_ventilationMode).set(int(mode));
    for (Setting* s : settings.allSettings())
        s->beginMode(patient, mode, heldIn(*s));
    if (XE::isCprMode(mode))
        enterCprSettings(true);
    updateSimLung(setting(PATH::settings_vt).get());
    settleLive();
}

void VentilationSettings::beginPatientOfLength(int cm, bool male, XE::VentilationMode mode)
{
    const PatientPresets::PATIENT patient = groupOfLength(cm);
    beginPatient(patient, mode);
    const SettingLimits::IbwF ibwF = SettingLimits::getIbwF(cm, male);
    Setting& vt = setting(PATH::settings_vt);
    const int volume = volumeOfWeight(vt, setting(PATH::settings_vtKg).get(), ibwF.ibw);
    vt.beginMode(patient, mode, volume);
    setting(PATH::settings_freq).beginMode(patient, mode, ibwF.freq);
    // CPR 15:2 and 30:2 keep the patient's frequency for later and breathe at their own.
    updateCprFrequency();
    updateSimLung(volume);
    settleLive();
}

void VentilationSettings::changeVentilationMode(XE::VentilationMode from, XE::VentilationMode to)
{
    const bool lungFollows = carryOver(from, to);
    // The encoders' order decides which value yields (a setting back in view before the others, PEEP
    // before the pressure support); the settling after it is every path's last step, a guard here.
    SettingLimits::logMoves(SettingLimits::adjustOnModeChange(from, to));
    if (lungFollows)
        updateSimLung(setting(PATH::settings_vt).get());
    selectModeChoices(to);
    settleLive();
}

bool VentilationSettings::carryOver(XE::VentilationMode from, XE::VentilationMode to)
{
    const Setting& vt = setting(PATH::settings_vt);
    const PatientPresets::PATIENT patient = livePatient();
    const bool vtLoaded = vt.hasPresets() && vt.getPresets().loaded;
    if (XE::isCprMode(from) && !XE::isCprMode(to))
        setting(PATH::settings_pMax).beginMode(patient, XE::VentilationMode::IPPV);
    for (Setting* s : settings.allSettings())
        s->changeMode(patient, from, to, heldIn(*s));
    if (!XE::isCprMode(from) && XE::isCprMode(to))
        enterCprSettings(false);
    else if (XE::isCprMode(from) && XE::isCprMode(to))
        updateCprFrequency();
    return !vtLoaded;
}

void VentilationSettings::enterCprSettings(bool loadPresets)
{
    const XE::VentilationMode mode = liveVentilationMode(settings);
    const PatientPresets::PATIENT patient = livePatient();
    setting(PATH::settings_cprTick).set(setting(PATH::settings_cprTickStart).get());
    if (loadPresets) {
        for (Setting* s : settings.allSettings()) {
            if (s->hasPresets() && !s->isHidden(mode))
                s->set(s->getPreset(patient, XE::VentilationMode::IPPV));
        }
    }
    setting(PATH::settings_pMax).set(setting(PATH::settings_pMaxCpr).getPreset(patient, XE::VentilationMode::IPPV));
    setting(PATH::settings_peep).set(0);
    updateCprFrequency();
}

void VentilationSettings::updateCprFrequency()
{
    const XE::VentilationMode mode = liveVentilationMode(settings);
    if (mode != XE::VentilationMode::CPR152 && mode != XE::VentilationMode::CPR302)
        return;
    // Single precision and truncated: a pause of 4 s gives 24 breaths per minute.
    const float perMinute = 90.0f / float(setting(PATH::settings_cprPause).get()) * 1.1f;
    setting(PATH::settings_freq).set(int(perMinute));
}

int VentilationSettings::keptValue(const Setting& s) const
{
    // The mode and the group are kept whichever mode hides the others.
    const bool always = s.getGid() == PATH::settings_ventilationMode || s.getGid() == PATH::settings_patientType;
    return s.keptValue(liveVentilationMode(settings), always, heldIn(s));
}

void VentilationSettings::storeLastPatient()
{
    for (Setting* s : settings.allSettings())
        s->setLastPatient(keptValue(*s));
}

int VentilationSettings::recordedLastPatient(const Setting& s) const
{
    return patientVentilated ? keptValue(s) : s.getLastPatient();
}

void VentilationSettings::restoreLastPatient()
{
    const Batch batch(*this, Batch::Kind::AsSet);
    setting(PATH::settings_ventilationMode)
        .loadLastPatient(PatientPresets::LIVE, XE::VentilationMode::UNKNOWN_MODE, true);
    setting(PATH::settings_patientType).loadLastPatient(PatientPresets::LIVE, XE::VentilationMode::UNKNOWN_MODE, true);
    const PatientPresets::PATIENT patient = livePatient();
    const XE::VentilationMode mode = liveVentilationMode(settings);
    for (Setting* s : settings.allSettings())
        s->loadLastPatient(patient, mode, false, heldIn(*s));
    updateCprFrequency();
    // The lung is not kept across power cycles: it is set up again as starting the patient sets it.
    updateSimLung(setting(PATH::settings_vt).get());
    // The kept values may come from a document or an older file: the patient never breathes outside
    // what the encoders allow.
    settleLive();
}

bool VentilationSettings::lastPatientStored() const
{
    // Beginning a patient marks the presets it loaded. The marks reach the settings files only together
    // with the last patient's values: a store writes both, and while a patient is ventilated the files
    // get that patient's values (recordedLastPatient). Without a mark no patient was stored, and the
    // last patient's values are only the settings' defaults (patient and values not matching).
    for (const Setting* s : settings.allSettings()) {
        if (s->hasPresets() && s->getPresets().loaded)
            return true;
    }
    return false;
}

void VentilationSettings::updateSimLung(int vt)
{
    if (!global::ioManager || !global::ioManager->hasSimulationFlag())
        return;
    Setting& compliance = setting(PATH::settings_patsimC);
    const int c = clampTo(compliance, roundHalfUp(float(vt) / compliancePerVt));
    compliance.set(c);
    Setting& resistance = setting(PATH::settings_patsimR);
    resistance.set(clampTo(resistance, roundHalfUp(float(resistanceTimesCompliance) / float(c))));
}

void VentilationSettings::setPatientVentilated(bool ventilated)
{
    const bool starts = ventilated && !patientVentilated;
    patientVentilated = ventilated;
    // Whatever the settings file holds while a patient is ventilated holds him as the previous patient:
    // written at his start, it lets a switch-on after lost power resume him rather than the one before.
    if (starts)
        settings.trySaveBinary(nullptr);
}

void VentilationSettings::endPatientForService()
{
    if (patientVentilated)
        emit serviceTakesOver();
}

void VentilationSettings::ventilationModeChanged(const BasicSetting& mode, int oldMode)
{
    const auto from = XE::VentilationMode(oldMode);
    const auto to = XE::VentilationMode(mode.get());
    // What the CPR key goes back to, whoever entered CPR.
    if (!XE::isCprMode(from) && XE::isCprMode(to))
        modeBeforeCpr = from;
    if (asSetDepth > 0)
        return;
    if (batchDepth > 0) {
        // One configuration: the patient is in the new mode before the batch's further values, which
        // belong to it; what follows from them comes when the batch ends.
        if (patientVentilated && carryOver(from, to))
            updateSimLung(setting(PATH::settings_vt).get());
        return;
    }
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
    if (asSetDepth > 0 || !patientVentilated)
        return;
    // Another group is another patient: ventilation restarts in IPPV on the group's presets, as the
    // patient choice of the ventilation view restarts it.
    const int group = type.get();
    if (group >= PatientPresets::INFANT && group <= PatientPresets::ADULT)
        beginPatient(PatientPresets::PATIENT(group), XE::VentilationMode::IPPV);
}

void VentilationSettings::modeChoiceChanged(const BasicSetting& choice, int)
{
    // A batch's mode selects its choices when the batch ends.
    if (batchDepth == 0)
        followChoice(setting(choice.getGid()));
}

void VentilationSettings::followChoice(const Setting& choice)
{
    const XE::VentilationMode live = liveVentilationMode(settings);
    const XE::VentilationMode chosen = modeOfChoice(choice);
    if (chosen != live && XE::isSameKind(chosen, live))
        setting(PATH::settings_ventilationMode).set(int(chosen));
}

void VentilationSettings::openBatch(Batch::Kind kind)
{
    if (batchDepth == 0) {
        batchKind = kind;
        batchFrom = liveVentilationMode(settings);
        batchGroup = livePatient();
    }
    ++batchDepth;
    if (kind == Batch::Kind::AsSet)
        ++asSetDepth;
}

void VentilationSettings::closeBatch(Batch::Kind kind)
{
    if (kind == Batch::Kind::AsSet)
        --asSetDepth;
    if (--batchDepth > 0)
        return;
    const XE::VentilationMode mode = liveVentilationMode(settings);
    const PatientPresets::PATIENT patient = livePatient();
    selectModeChoices(mode);
    // What a single change of the mode or group would bring a ventilated patient, once for the batch's
    // net change: the batch set its values in the new mode (ventilationModeChanged), but those the mode
    // hides are the mode's own, as they are after `setconfig ventilationMode`; a value replaced so is
    // reported. A configuration's own values were settled before they were set (so what the device
    // holds comes back as it was): only what the new mode brings is settled here.
    if (batchKind == Batch::Kind::Configuration && patientVentilated && (mode != batchFrom || patient != batchGroup)) {
        for (Setting* s : settings.allSettings())
            takeModesOwnValue(*s, patient, mode);
        updateCprFrequency();
        settleLive();
    }
}

void VentilationSettings::takeModesOwnValue(Setting& s, PatientPresets::PATIENT patient, XE::VentilationMode mode)
{
    const int given = s.get();
    s.takeHiddenValue(patient, mode);
    if (s.get() != given) {
        CRVX_LOG(Diagnostics::Warning, "'%s' is hidden by the mode, which runs its own value (value %d), applied as %d",
                 s.getGid().latin1().constData(), given, s.get());
    }
}

void VentilationSettings::selectModeChoices(XE::VentilationMode mode)
{
    for (const ModeChoice& choice : modeChoices) {
        if (choice.mode == mode)
            setting(choice.setting).setByPath(choice.value);
    }
}

void VentilationSettings::settleLive()
{
    SettingLimits::settleSettings();
}
