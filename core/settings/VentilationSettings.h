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

    // Values set together as one. The outermost open batch decides what follows from them.
    class Batch
    {
    public:
        enum class Kind {
            // One configuration (a document, the factory defaults), taken as one change: a group or
            // mode change in it carries a ventilated patient over as it is set, so that the values
            // the batch sets after it are set in the new group and mode. When the batch ends, the
            // mode's choices follow the mode; for a ventilated patient whose mode or group it changed,
            // the values the new mode hides are its own (each value so replaced is reported), and the
            // CPR frequency and the relations follow, once. (A document's own values are settled before
            // they are set.)
            Configuration,
            // Values that stand as they are set (a settings file as saved, a service procedure's
            // setpoints, the rules' own work): only the mode's choices follow the mode.
            AsSet,
        };

        Batch(VentilationSettings& rules, Kind kind);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        VentilationSettings& rules;
        const Kind kind;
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
    // Starts the last patient again: its group and mode, its values, and the values of its mode. A
    // value that contradicts the others is settled as the encoders would set it, with a report.
    void restoreLastPatient();
    // Whether a patient's values were stored, so that there is a previous patient to restore.
    bool lastPatientStored() const;
    // The last patient's value of `s` that the settings files and documents hold: while a patient is
    // ventilated, the value storeLastPatient would keep for it now, so that whatever the device writes
    // is one whole patient (the ventilated one) together with its marks; otherwise the stored value.
    int recordedLastPatient(const Setting& s) const;
    // The mode that the value of a mode choice (cprMode, rsiMode, rsiModeAll) names; UNKNOWN_MODE for
    // any other setting.
    XE::VentilationMode modeOfChoice(const Setting& choice) const;
    // The mode an item of the mode menu starts: CPR as the CPR key does (cprModeToStart), RSI on the
    // patient's demand, every other item its own; UNKNOWN_MODE for a path that names no mode.
    XE::VentilationMode modeOfMenuItem(const BasicsPath& item) const;
    // Whether `v` may be set on `s` now, as the panel offers it: a mode that waits for the trigger
    // accessory (the mode itself or a choice naming it) only while the accessory is connected; a mode
    // choice only while a mode of its kind (CPR, RSI) runs, and there a choice sets the mode it names.
    // Any other value: true.
    bool offersValue(const Setting& s, int v) const;
    // The mode `choice` names becomes the live mode when it is of the live mode's kind, as choosing it
    // in the soft menu does (also a value it held already: rsiMode keeps DEMAND in RSI manual); nothing
    // for any other setting. Every change of a choice outside a batch runs it.
    void followChoice(const Setting& choice);
    // The CPR mode the CPR key starts: the selected one with the trigger accessory, else CPR100.
    XE::VentilationMode cprModeToStart() const;
    // The CPR key: into CPR (cprModeToStart) from any other mode, out of CPR into the mode the mode
    // setting held before CPR, whichever way CPR was entered.
    void toggleCpr();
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
    // screen leaves that view (false): the screen's transitions set it, not a view's lifetime. A start
    // writes the settings file, which from then on holds this patient as the previous one.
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
    void modeChoiceChanged(const BasicSetting& choice, int oldValue);

private:
    Setting& setting(const BasicsPath& gid);
    const Setting& setting(const BasicsPath& gid) const;
    PatientPresets::PATIENT livePatient() const;
    // The trigger accessory is enabled and connected now.
    bool triggerAccessoryReady() const;
    static bool isModeChoice(const Setting& s);
    // The mode that value `v` of `choice` names; UNKNOWN_MODE when it names none.
    XE::VentilationMode modeNamed(const Setting& choice, int v) const;
    // The values of a ventilated patient carried from mode `from` into `to`, as a change of the mode
    // carries them before the relations are settled; true when the patient's tidal volume was not
    // his own yet (the simulated lung then follows the one he gets).
    bool carryOver(XE::VentilationMode from, XE::VentilationMode to);
    void openBatch(Batch::Kind kind);
    void closeBatch(Batch::Kind kind);
    // The value storeLastPatient keeps for `s` in the live mode.
    int keptValue(const Setting& s) const;
    // `s` runs the value of its own that `mode` gives it for `patient` where the mode hides it.
    static void takeModesOwnValue(Setting& s, PatientPresets::PATIENT patient, XE::VentilationMode mode);
    // The choices that name the live mode (CPR and RSI modes) follow it.
    void selectModeChoices(XE::VentilationMode mode);
    // The live values moved into the relations the encoders keep, each move reported.
    void settleLive();

    SettingManager& settings;
    bool patientVentilated = false;
    XE::VentilationMode modeBeforeCpr = XE::VentilationMode::IPPV;
    int batchDepth = 0;
    int asSetDepth = 0; // batches of Kind::AsSet among the open ones
    Batch::Kind batchKind = Batch::Kind::AsSet; // the outermost open batch's
    // The mode and patient group the outermost open batch began with.
    XE::VentilationMode batchFrom = XE::VentilationMode::UNKNOWN_MODE;
    PatientPresets::PATIENT batchGroup = PatientPresets::LIVE;
};
