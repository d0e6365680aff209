#pragma once

#include "core/io/XE.h"
#include "core/settings/PatientPresets.h"

class IoManager;
class Setting;
class SettingManager;

// The rules that tie the live settings together when ventilation starts or changes: a new patient
// takes its presets, a mode change carries the values over, CPR brings its own pressure limit, PEEP
// and frequency while the operator's come back after it, and the simulated lung follows the tidal
// volume. The screens call these as the operator acts; the I/O manager supplies the device's state
// (trigger accessory, simulation).
class VentilationSettings
{
public:
    VentilationSettings(SettingManager& settings, const IoManager& io);

    // Starts a new patient of group `patient` in `mode` with the presets.
    void beginPatient(PatientPresets::PATIENT patient, XE::VentilationMode mode) const;
    // Carries the live values over after the mode setting changed from `from` to `to`.
    void changeVentilationMode(XE::VentilationMode from, XE::VentilationMode to) const;
    // Keeps the live values as the last patient's (power-off, device error).
    void storeLastPatient() const;
    void restoreLastPatient() const;
    // Whether a patient's values were ever stored, so that there is a previous patient to restore.
    bool lastPatientStored() const;
    // The CPR mode the CPR key starts: the selected one with the trigger accessory, else CPR100.
    XE::VentilationMode cprModeToStart() const;
    // The live mode is a CPR mode; `loadPresets`: the IPPV presets of the patient group first.
    void enterCprSettings(bool loadPresets) const;
    // The frequency that fits the CPR pause in the modes with pauses (15:2, 30:2).
    void updateCprFrequency() const;
    void toggleAirmix() const;
    // Compliance and resistance of the simulated lung for tidal volume `vt`, when simulating.
    void updateSimLung(int vt) const;

private:
    Setting& setting(const char* gid) const;
    PatientPresets::PATIENT livePatient() const;

    SettingManager& settings;
    const IoManager& io;
};
