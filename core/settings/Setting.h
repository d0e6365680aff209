#pragma once

#include "core/settings/BasicSetting.h"
#include "core/settings/PatientPresets.h"
#include "core/settings/SettingLimits.h"
#include "core/settings/SValue.h"
#include "core/settings/SValueStep.h"
#include "core/texts/I18nString.h"

#include <cstdint>
#include <memory>
#include <optional>

// A setting as the screens and the service know it: a BasicSetting with a value set, unit, decimal
// scale, presets per ventilation mode and patient group, the value kept for the last patient and a
// limit-hint state (0 none, 1 warning, 2 limit).
class Setting : public BasicSetting
{
    Q_OBJECT

public:
    using PATIENT = PatientPresets::PATIENT;

    // The record of one persistent setting in "/settings.bin": 24 bytes, little-endian.
    struct BinaryRecord
    {
        static constexpr int size = 24;

        std::int32_t value = 0;
        bool loaded = false;
        std::int32_t infant = 0;
        std::int32_t child = 0;
        std::int32_t adult = 0;
        std::int32_t lastPatient = 0;

        void toBytes(unsigned char* out) const;
        static BinaryRecord fromBytes(const unsigned char* in);
    };

    explicit Setting(const BasicsPath& gid);

    bool set(int v) override { return BasicSetting::set(v); }
    int get() const override { return value; }
    int getDefault() const override { return defaultValue; }
    // p = -1 is the live value, otherwise that patient group's emergency preset.
    bool set(int v, PATIENT p);
    int get(PATIENT p) const;
    int getDefault(PATIENT p) const;

    int stepUp(int v) const override { return domain->stepUp(v); }
    int stepDown(int v) const override { return domain->stepDown(v); }
    bool isValid(int v) const override { return domain->isValid(v); }
    void getData(QDomElement& e) const override { getData(e, lastPatient); }
    // getData with `kept` written as the last patient's value.
    void getData(QDomElement& e, int kept) const;
    bool setData(const QDomElement& e) override;
    bool checkData(const QDomElement& e) const override;
    bool hasNamedValues() const override { return !domain->valueMap().empty(); }
    // The live value and emergency presets that setData would take from `e`, snapped into the range,
    // added to `values` by group; an attribute that does not parse is left out. Reports nothing.
    void addDataValues(const QDomElement& e, SettingLimits::Values& values) const;
    // The attribute of a document's element that holds the value of a group of SettingLimits::Values
    // ("value" for the live value).
    static const char* dataAttribute(int group);

    // Only for a stepped range.
    void registerStepFunction(SValueStep::StepFunction f);
    // Changes the stepped range (not minValue/maxValue) and sets the value.
    void setMinMaxStepValue(int min, int max, int step, int value);
    BasicsPath getValuePath() const;
    I18nString getValueText(int v) const;
    I18nString getValueText() const { return getValueText(value); }
    bool setByPath(const BasicsPath& p);
    // The value of the value map whose path is `p`; none when no value has it.
    std::optional<int> valueOfPath(const BasicsPath& p) const;
    void update(int min, int max);
    void setLimitHint(int state);

    // Presets (see PatientPresets).
    bool hasPresets() const { return !presets.isEmpty(); }
    int getPreset(PATIENT p, XE::VentilationMode m) const;
    bool isHidden(XE::VentilationMode m) const;
    // The modes that run a setting at a value of their own although they show it (CPR without PEEP):
    // the operator's value waits in the kept value there, as it does where a mode hides the setting,
    // and the caller sets the mode's own value. Null: no such mode.
    using ModeTest = bool (*)(XE::VentilationMode);
    void beginMode(PATIENT p, XE::VentilationMode m, ModeTest held = nullptr);
    void beginMode(PATIENT p, XE::VentilationMode m, int v);
    void changeMode(PATIENT p, XE::VentilationMode from, XE::VentilationMode to, ModeTest held = nullptr);
    void updateLastPatient(XE::VentilationMode m, bool force, ModeTest held = nullptr)
    {
        lastPatient = keptValue(m, force, held);
    }
    // The last patient's value that updateLastPatient(m, force, held) would keep.
    int keptValue(XE::VentilationMode m, bool force, ModeTest held = nullptr) const;
    void loadLastPatient(PATIENT p, XE::VentilationMode m, bool force, ModeTest held = nullptr);
    // A setting that mode m hides runs at m's own value for group p, which becomes the live value; a
    // setting that m shows keeps its value.
    void takeHiddenValue(PATIENT p, XE::VentilationMode m);

    // The record, with `kept` as the last patient's value.
    BinaryRecord getBinaryRecord(int kept) const;
    // False (with a value error) when a field is out of range.
    bool setBinaryRecord(const BinaryRecord& r);
    // Whether setBinaryRecord would accept r; checks only, reports nothing.
    bool acceptsBinaryRecord(const BinaryRecord& r) const;

    const I18nString& getUnit() const { return unit; }
    int getScale() const { return scale; }
    float getFactor() const { return factor; }
    PATIENT getEditPatient() const { return editPatient; }
    void setEditPatient(PATIENT p) { editPatient = p; }
    int getLimitHint() const { return limitHint; }
    int getLastPatient() const { return lastPatient; }
    // A valid value only; the live value is not touched.
    void setLastPatient(int v);
    const PatientPresets& getPresets() const { return presets; }
    PatientPresets& getPresets() { return presets; }
    const SValue& getDomain() const { return *domain; }
    const SValue::VAttr& getAttributes() const { return attributes; }

signals:
    void limitHintChanged(const Setting& setting);
    void presetChanged(const Setting& setting, int oldValue);

protected:
    bool parseAttribute(const NameValue& a) override;
    bool parseTag(const NameValue& tag) override;
    bool isConsistent() const;

private:
    // The base initialisation, then the value set, the kept value and the factory presets.
    bool init();
    void setLive(int v) { set(v, PatientPresets::LIVE); }
    void noEntry(PATIENT p, XE::VentilationMode m) const;
    // Mode m keeps the operator's value aside: `entry` (m's) is hidden, or m holds the setting.
    static bool keptAside(const PatientPresets::Entry& entry, XE::VentilationMode m, ModeTest held);

    PATIENT editPatient = PatientPresets::LIVE;
    int limitHint = 0;
    int lastPatient = 0;
    std::unique_ptr<SValue> domain;
    I18nString unit;
    float factor = 1.0f;
    int scale = 0;
    PatientPresets presets;
    SValue::VAttr attributes;
    int step = 1;
};
