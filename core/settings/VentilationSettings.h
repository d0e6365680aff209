#pragma once

#include "core/io/XE.h"
#include "core/settings/PatientPresets.h"

#include <QObject>

class BasicSetting;
class BasicsPath;
class Setting;
class SettingManager;
struct VentilatorStatus;

// The one home of the rules that tie the live settings together when ventilation starts or changes,
// whichever way it changes (panel, service line, document, start-up, previous patient): a new
// patient takes its presets, a mode change carries the values over, CPR brings its own pressure
// limit, PEEP and frequency while the operator's PEEP comes back after it, a new patient group
// restarts on its presets, the simulated lung follows the tidal volume, and the live values always
// satisfy the relations the encoders keep (SettingLimits). The setting manager owns the one
// instance; the screens call it as the operator acts and tell it while a patient is ventilated.
class VentilationSettings : public QObject
{
    Q_OBJECT

public:
    explicit VentilationSettings(SettingManager& settings);

    // Values set together as one (a document, a settings file, a service procedure's setpoints, the
    // start of a patient): a mode or group change among them is not carried out on its own.
    class Batch
    {
    public:
        explicit Batch(VentilationSettings& rules);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        VentilationSettings& rules;
    };

    // Starts a new patient of group `patient` in `mode` with the presets.
    void beginPatient(PatientPresets::PATIENT patient, XE::VentilationMode mode);
    // Starts a new patient of a body length (cm) and sex: the group the length falls in, on its presets,
    // with the tidal volume (vtKg per kg) and frequency of the ideal body weight. A volume outside the
    // range of vt is reported and starts at the range's end.
    void beginPatientOfLength(int cm, bool male, XE::VentilationMode mode);
    // Carries the live values over after the mode setting changed from `from` to `to` while a patient
    // is ventilated.
    void changeVentilationMode(XE::VentilationMode from, XE::VentilationMode to);
    // Keeps the live values as the last patient's (power-off, device error, end of ventilation).
    void storeLastPatient();
    void restoreLastPatient();
    // Whether a patient's values were ever stored, so that there is a previous patient to restore.
    bool lastPatientStored() const;
    // The mode that the value of a mode choice (cprMode, rsiMode, rsiModeAll) names; UNKNOWN_MODE for
    // any other setting.
    XE::VentilationMode modeOfChoice(const Setting& choice) const;
    // The mode an item of the mode menu starts: CPR as the CPR key does (cprModeToStart), RSI on the
    // patient's demand, every other item its own; UNKNOWN_MODE for a path that names no mode.
    XE::VentilationMode modeOfMenuItem(const BasicsPath& item) const;
    // The CPR mode the CPR key starts: the selected one with the trigger accessory, else CPR100.
    XE::VentilationMode cprModeToStart() const;
    // The trigger accessory is enabled (optQXT) and connected as `status` reports it. The modes that
    // wait for it and their fallbacks without it are XE::withoutTriggerAccessory.
    bool triggerAccessoryConnected(const VentilatorStatus& status) const;
    // The live mode is a CPR mode; `loadPresets`: the IPPV presets of the patient group first.
    void enterCprSettings(bool loadPresets);
    // The frequency that fits the CPR pause in the modes with pauses (15:2, 30:2).
    void updateCprFrequency();
    void toggleAirmix();
    // Compliance and resistance of the simulated lung for tidal volume `vt`, when simulating.
    void updateSimLung(int vt);

    // A patient is ventilated (true) from the ventilation screen's switch to its main view until the
    // screen leaves that view (false): the screen's transitions set it, not a view's lifetime.
    void setPatientVentilated(bool ventilated);
    bool isPatientVentilated() const { return patientVentilated; }
    // A service procedure is about to run the controller on setpoints of its own: a ventilated patient
    // is ended first (serviceTakesOver), so that the patient's values, not the procedure's, are kept.
    void endPatientForService();

signals:
    // The ventilation screen ends the patient it ventilates, keeping the values as the last patient's.
    void serviceTakesOver();

private slots:
    void ventilationModeChanged(const BasicSetting& mode, int oldMode);
    void patientTypeChanged(const BasicSetting& type, int oldType);

private:
    Setting& setting(const BasicsPath& gid);
    const Setting& setting(const BasicsPath& gid) const;
    PatientPresets::PATIENT livePatient() const;
    // The choices that name the live mode (CPR and RSI modes) follow it.
    void selectModeChoices(XE::VentilationMode mode);
    // The live values moved into the relations the encoders keep, each move reported.
    void settleLive();

    SettingManager& settings;
    bool patientVentilated = false;
    int batchDepth = 0;
};
