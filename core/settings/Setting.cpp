/*
 * Implements a setting whose values come from one of two domains: a map of named values built from
 * "value" tags, or, when no value tag has created that map, a stepped range. It keeps three kinds
 * of value: the live value, the emergency presets of each patient group in PatientPresets, and
 * lastPatient, which holds the operator's value while a mode hides or holds the setting. The mode
 * methods (beginMode, changeMode, updateLastPatient, loadLastPatient) move values between the live
 * value and lastPatient. The flag presets.loaded tells whether the kept value is the patient's, or
 * whether the next mode that shows the setting brings its own preset. The same state is written
 * and read in two forms: a 24-byte BinaryRecord and XML attributes.
 */
#include "core/settings/Setting.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/settings/SValueMap.h"

#include <QDomElement>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

// These two arrays are parallel: index i pairs a patient group with its attribute name, and
// getData, setData and dataAttribute depend on that shared order.
constexpr PatientPresets::PATIENT patients[] = {PatientPresets::INFANT, PatientPresets::CHILD,
                                                PatientPresets::ADULT};
constexpr const char* emergencyNames[] = {"emergency_infant", "emergency_child", "emergency_adult"};

} // namespace

// Writes exactly `size` bytes to out: value at offset 0, the loaded flag at byte 4, then infant,
// child, adult and lastPatient at offsets 8, 12, 16 and 20. The memset leaves bytes 5 to 7 as zero
// padding.
void Setting::BinaryRecord::toBytes(unsigned char* out) const
{
    std::memset(out, 0, size);
    qToLittleEndian<std::int32_t>(value, out);
    out[4] = loaded ? 1 : 0;
    qToLittleEndian<std::int32_t>(infant, out + 8);
    qToLittleEndian<std::int32_t>(child, out + 12);
    qToLittleEndian<std::int32_t>(adult, out + 16);
    qToLittleEndian<std::int32_t>(lastPatient, out + 20);
}

// The inverse of toBytes. Any nonzero byte 4 counts as loaded, and the padding bytes are ignored.
// The caller must supply at least `size` readable bytes.
Setting::BinaryRecord Setting::BinaryRecord::fromBytes(const unsigned char* in)
{
    BinaryRecord r;
    r.value = qFromLittleEndian<std::int32_t>(in);
    r.loaded = in[4] != 0;
    r.infant = qFromLittleEndian<std::int32_t>(in + 8);
    r.child = qFromLittleEndian<std::int32_t>(in + 12);
    r.adult = qFromLittleEndian<std::int32_t>(in + 16);
    r.lastPatient = qFromLittleEndian<std::int32_t>(in + 20);
    return r;
}

Setting::Setting(const BasicsPath& gid)
    : BasicSetting(gid, false)
{
    // A failed init is only flagged here, and the object is still constructed.
    CRVX_UNEXPECTED(!init());
}

// The domain is created before lastPatient is copied and before the factory presets are stored, so
// both of those see the parsed state. isConsistent runs even when the base init has failed.
bool Setting::init()
{
    const bool ok = BasicSetting::init();
    // This is the fallback when no value tag has created a value map. It uses the step and
    // attributes that parseAttribute has read.
    if (!domain)
        domain = std::make_unique<SValueStep>(*this, step, attributes);
    lastPatient = value;
    presets.storeFactoryCopy();
    return ok && isConsistent();
}

// A number that fails to parse is still stored as toInt's result of 0, and is then reported by the
// warning below. For scale the factor is 10 raised to scale: scale 1 gives 10, and scale -1 gives
// 0.1.
bool Setting::parseAttribute(const NameValue& a)
{
    bool ok = true;
    if (a.name == QLatin1String("text")) {
        attributes.label = a.value;
    } else if (a.name == QLatin1String("unit")) {
        unit = a.value;
    } else if (a.name == QLatin1String("scale")) {
        scale = a.value.qstring().toInt(&ok, 10);
        factor = std::pow(10.0f, float(scale));
    } else if (a.name == QLatin1String("step")) {
        step = a.value.qstring().toInt(&ok, 10);
    } else {
        return BasicSetting::parseAttribute(a);
    }
    if (!ok)
        CRVX_LOG(Diagnostics::Warning, "failed to parse attribute '%s' [%s]", qPrintable(a.name),
                 gid.latin1().constData());
    return ok;
}

// A tag whose value is "preset" adds a preset at the path gid/name. A tag whose value is "value"
// adds an entry to the value map, and any other kind of tag goes to the base. After each value
// entry, minValue and maxValue follow the map's whole range.
bool Setting::parseTag(const NameValue& tag)
{
    const QString kind = tag.value.qstring();
    const BasicsPath path = gid.join(BasicsPath(tag.name));
    if (kind == QLatin1String("preset"))
        return presets.addFromTag(path);
    if (kind != QLatin1String("value"))
        return BasicSetting::parseTag(tag);
    if (!domain)
        domain = std::make_unique<SValueMap>();
    // When the domain is already a stepped range the cast fails, so the value tag is rejected.
    auto* const svm = dynamic_cast<SValueMap*>(domain.get());
    CRVX_ASSERT(Diagnostics::Error, svm);
    if (!svm)
        return false;
    const bool ok = svm->addFromTag(path, attributes);
    update(svm->getMin(), svm->getMax());
    return ok;
}

// The setting is consistent only when a domain exists and lastPatient lies within it.
// valueError(-1) reports the problem without naming a specific value.
bool Setting::isConsistent() const
{
    if (!BasicSetting::isConsistent())
        return false;
    if (domain && domain->isValid(lastPatient))
        return true;
    CRVX_LOG(Diagnostics::Warning, "inconsistency detected [%s]", gid.latin1().constData());
    valueError(-1);
    return false;
}

// This changes only minValue and maxValue; the domain that isValid consults is left unchanged.
void Setting::update(int min, int max)
{
    minValue = min;
    maxValue = max;
}

// A live value goes straight to the base. An emergency preset must be valid, and presetChanged
// carries the old value only when the value actually changes; setting the same value again returns
// true without emitting a signal.
bool Setting::set(int v, PATIENT p)
{
    if (p == PatientPresets::LIVE)
        return BasicSetting::set(v);
    if (!isValid(v)) {
        valueError(v);
        return false;
    }
    if (!presets.hasEmergencyPreset()) {
        CRVX_LOG(Diagnostics::Error, "setting has no emergency preset [%s]", gid.latin1().constData());
        return false;
    }
    const int old = presets.getEmergencyPreset(p);
    if (v != old) {
        presets.setEmergencyPreset(p, v);
        emit presetChanged(*this, old);
    }
    return true;
}

// An invalid stored preset is reported and still returned. Without emergency presets the result is
// the live default.
int Setting::get(PATIENT p) const
{
    if (p == PatientPresets::LIVE)
        return value;
    if (!presets.hasEmergencyPreset()) {
        CRVX_LOG(Diagnostics::Error, "setting has no emergency preset [%s]", gid.latin1().constData());
        return getDefault(PatientPresets::LIVE);
    }
    const int v = presets.getEmergencyPreset(p);
    if (!isValid(v))
        valueError(v);
    return v;
}

// This reads the factory copy that init stored, so changes made through set(v, p) do not alter the
// value returned here.
int Setting::getDefault(PATIENT p) const
{
    if (p == PatientPresets::LIVE)
        return defaultValue;
    CRVX_ASSERT(Diagnostics::Error, presets.hasEmergencyPreset());
    const int v = presets.getFactoryPreset(p);
    if (!isValid(v))
        valueError(v);
    return v;
}

// This applies only to a stepped range. With a value map the assert fires and nothing changes.
void Setting::registerStepFunction(SValueStep::StepFunction f)
{
    auto* const svs = dynamic_cast<SValueStep*>(domain.get());
    CRVX_ASSERT(Diagnostics::Error, svs);
    if (svs)
        svs->setStepFunction(f);
}

// The domain is changed first, so that setLive checks v against the new range.
void Setting::setMinMaxStepValue(int min, int max, int newStep, int v)
{
    auto* const svs = dynamic_cast<SValueStep*>(domain.get());
    CRVX_ASSERT(Diagnostics::Error, svs);
    if (!svs)
        return;
    svs->setMinMaxStep(min, max, newStep);
    setLive(v);
}

// For a stepped range every value has the same attributes, so all values share one path.
BasicsPath Setting::getValuePath() const
{
    return domain->getAttributes(value).path;
}

I18nString Setting::getValueText(int v) const
{
    const SValue::VAttr& a = domain->getAttributes(v);
    // Falls back to the label when the value has no text of its own.
    return a.text.qstring().isEmpty() ? a.label : a.text;
}

bool Setting::setByPath(const BasicsPath& p)
{
    // When the path is already the current value's path, this returns true without calling set.
    if (p == getValuePath())
        return true;
    if (const std::optional<int> v = valueOfPath(p)) {
        setLive(*v);
        return true;
    }
    valueError(-1);
    return false;
}

std::optional<int> Setting::valueOfPath(const BasicsPath& p) const
{
    // A linear search that returns the first value whose path matches.
    for (const auto& entry : domain->valueMap()) {
        if (entry.second.path == p)
            return entry.first;
    }
    return std::nullopt;
}

void Setting::setLimitHint(int state)
{
    // The signal is emitted only when the state actually changes.
    if (state == limitHint)
        return;
    limitHint = state;
    emit limitHintChanged(*this);
}

// ---- presets ----------------------------------------------------------------------------------

void Setting::noEntry(PATIENT p, XE::VentilationMode m) const
{
    CRVX_LOG(Diagnostics::Error, "no entry found for patient=%d, mode=%d [%s]", int(p), int(m),
             gid.latin1().constData());
}

// A missing entry and a hidden entry both give the live default, after being logged.
int Setting::getPreset(PATIENT p, XE::VentilationMode m) const
{
    CRVX_ASSERT(Diagnostics::Error, hasPresets());
    const PatientPresets::Entry* const entry = presets.entryFor(m);
    if (!entry) {
        noEntry(p, m);
        return getDefault(PatientPresets::LIVE);
    }
    if (entry->hidden) {
        CRVX_LOG(Diagnostics::Error, "hidden for mode=%d [%s]", int(m), gid.latin1().constData());
        return getDefault(PatientPresets::LIVE);
    }
    return entry->value(p);
}

bool Setting::isHidden(XE::VentilationMode m) const
{
    const PatientPresets::Entry* const entry = presets.entryFor(m);
    return entry && entry->hidden;
}

bool Setting::keptAside(const PatientPresets::Entry& entry, XE::VentilationMode m, ModeTest held)
{
    return entry.hidden || (held && held(m));
}

// The flag is cleared first, so a missing entry leaves it false. When the mode shows and does not
// hold the setting, the live preset becomes the patient's own and loaded is set to true.
void Setting::beginMode(PATIENT p, XE::VentilationMode m, ModeTest held)
{
    if (!hasPresets())
        return;
    presets.loaded = false;
    const PatientPresets::Entry* const entry = presets.entryFor(m);
    if (!entry) {
        noEntry(p, m);
        setLive(getDefault(PatientPresets::LIVE));
        return;
    }
    setLive(entry->value(p));
    presets.loaded = !keptAside(*entry, m, held);
}

// An invalid v is reported and still used. In a mode that hides the setting, the live value stays
// at the hidden mode's preset; v waits in lastPatient with loaded set to true, so the next mode
// that shows the setting restores v.
void Setting::beginMode(PATIENT p, XE::VentilationMode m, int v)
{
    CRVX_ASSERT(Diagnostics::Error, hasPresets());
    if (!isValid(v))
        valueError(v);
    beginMode(p, m);
    if (isHidden(m)) {
        // Restored when a mode shows the setting.
        presets.loaded = true;
        lastPatient = v;
    } else {
        setLive(v);
    }
}

// If either entry is missing, the log names the mode that has no entry. Consider a move from a
// shown mode with live value 20 to a mode that hides the setting: lastPatient becomes 20 and the
// live value becomes the hiding mode's preset. Going back later restores 20, because loaded is
// set. A move into a mode that only holds the setting leaves the live value for the caller to set.
// A move between two shown modes changes nothing.
void Setting::changeMode(PATIENT p, XE::VentilationMode from, XE::VentilationMode to, ModeTest held)
{
    if (!hasPresets())
        return;
    const PatientPresets::Entry* const e = presets.entryFor(from);
    const PatientPresets::Entry* const f = presets.entryFor(to);
    if (!e || !f) {
        noEntry(p, e ? to : from);
        setLive(getDefault(PatientPresets::LIVE));
        return;
    }
    const bool asideFrom = keptAside(*e, from, held);
    if (keptAside(*f, to, held)) {
        if (!asideFrom)
            lastPatient = value; // kept while the mode runs a value of its own
        if (f->hidden)
            setLive(f->value(p));
    } else if (asideFrom) {
        // When loaded is false there is no patient value waiting, so the shown mode's preset is
        // taken and the flag is set.
        if (!presets.loaded) {
            setLive(f->value(p));
            presets.loaded = true;
        } else {
            setLive(lastPatient);
        }
    }
}

// The result is the live value when force is set, or when the mode neither hides nor holds the
// setting. Otherwise the live value belongs to the mode, and the result is the value already kept.
int Setting::keptValue(XE::VentilationMode m, bool force, ModeTest held) const
{
    if (force)
        return value;
    if (!hasPresets())
        return lastPatient;
    const PatientPresets::Entry* const entry = presets.entryFor(m);
    if (!entry) {
        CRVX_LOG(Diagnostics::Error, "no entry found for mode=%d [%s]", int(m), gid.latin1().constData());
        return lastPatient;
    }
    return keptAside(*entry, m, held) ? lastPatient : value;
}

void Setting::loadLastPatient(PATIENT p, XE::VentilationMode m, bool force, ModeTest held)
{
    // Forcing restores the kept value whatever the mode's entry says.
    if (force) {
        setLive(lastPatient);
        return;
    }
    if (!hasPresets())
        return;
    const PatientPresets::Entry* const entry = presets.entryFor(m);
    if (!entry) {
        noEntry(p, m);
        setLive(getDefault(PatientPresets::LIVE));
    } else if (entry->hidden) {
        setLive(entry->value(p));
    } else if (!(held && held(m))) {
        setLive(lastPatient);
    }
    // In a mode that holds the setting the live value stays: it is the mode's own, stored with the
    // patient, while the kept value waits for the mode after it.
}

void Setting::takeHiddenValue(PATIENT p, XE::VentilationMode m)
{
    const PatientPresets::Entry* const entry = presets.entryFor(m);
    // Without an entry, or when the mode shows the setting, nothing changes.
    if (entry && entry->hidden)
        setLive(entry->value(p));
}

// ---- settings files ---------------------------------------------------------------------------

Setting::BinaryRecord Setting::getBinaryRecord(int kept) const
{
    // lastPatient is taken from `kept`, not from the member. The loaded flag and the three presets
    // come from the emergency record.
    const PatientPresets::EmergencyRecord emergency = presets.getEmergencyRecord();
    BinaryRecord r;
    r.value = value;
    r.loaded = emergency.loaded;
    r.infant = emergency.infant;
    r.child = emergency.child;
    r.adult = emergency.adult;
    r.lastPatient = kept;
    return r;
}

bool Setting::acceptsBinaryRecord(const BinaryRecord& r) const
{
    // The preset fields are checked only when the setting has emergency presets, which matches the
    // checks that setBinaryRecord performs.
    const bool presetsOk = !presets.hasEmergencyPreset()
                           || (isValid(r.infant) && isValid(r.child) && isValid(r.adult));
    return isValid(r.value) && presetsOk && isValid(r.lastPatient);
}

// Each part is applied on its own, so the valid parts are taken even when another part fails and
// the result is false.
bool Setting::setBinaryRecord(const BinaryRecord& r)
{
    bool ok = true;
    if (isValid(r.value)) {
        setSilently(r.value);
    } else {
        valueError(r.value);
        ok = false;
    }
    if (presets.hasEmergencyPreset()) {
        if (isValid(r.infant) && isValid(r.child) && isValid(r.adult)) {
            presets.setEmergencyRecord(PatientPresets::EmergencyRecord{r.loaded, r.infant, r.child, r.adult});
        } else {
            valueError(-1);
            ok = false;
        }
    } else {
        // The flag still tells whether the kept value is the patient's (pInsp kept while IPPV hides
        // it) or the next mode that shows the setting brings its preset.
        presets.loaded = r.loaded;
    }
    if (isValid(r.lastPatient)) {
        lastPatient = r.lastPatient;
    } else {
        valueError(r.lastPatient);
        ok = false;
    }
    return ok;
}

void Setting::getData(QDomElement& e, int kept) const
{
    // Each attribute is added after the base's attributes, and each CRVX_UNEXPECTED flags a name
    // that the base has already written. preset_loaded and the three presets are written only when
    // the setting has emergency presets.
    BasicSetting::getData(e);
    CRVX_UNEXPECTED(e.hasAttribute("last_patient"));
    e.setAttribute("last_patient", kept);
    if (!presets.hasEmergencyPreset())
        return;
    for (int i = 0; i < 3; ++i) {
        CRVX_UNEXPECTED(e.hasAttribute(emergencyNames[i]));
        e.setAttribute(emergencyNames[i], presets.getEmergencyPreset(patients[i]));
    }
    CRVX_UNEXPECTED(e.hasAttribute("preset_loaded"));
    e.setAttribute("preset_loaded", presets.loaded ? 1 : 0);
}

bool Setting::checkData(const QDomElement& e) const
{
    // Every check is evaluated before the `&&`, so all failures are reported rather than only the
    // first.
    bool parsed = BasicSetting::checkData(e);
    parsed = checkXml(e, "last_patient") && parsed;
    if (!presets.hasEmergencyPreset())
        return parsed;
    for (const char* name : emergencyNames)
        parsed = checkXml(e, name) && parsed;
    int loaded = 0;
    // The flag is parsed into a local value only to check it; nothing is stored.
    return parseXml(e, "preset_loaded", loaded, false) && parsed;
}

void Setting::addDataValues(const QDomElement& e, SettingLimits::Values& values) const
{
    // A value is stored under the key (gid, group) and snapped with nearestValid. For the live
    // group, dataAttribute gives "value".
    const auto add = [&](int group) {
        bool ok = false;
        const int v = e.attribute(dataAttribute(group)).toInt(&ok, 10);
        if (ok)
            values[{getGid().latin1(), group}] = nearestValid(v);
    };
    add(PatientPresets::LIVE);
    if (!presets.hasEmergencyPreset())
        return;
    for (const PATIENT p : patients)
        add(p);
}

const char* Setting::dataAttribute(int group)
{
    // Any group not found in patients, including LIVE, maps to "value".
    for (int i = 0; i < 3; ++i) {
        if (patients[i] == group)
            return emergencyNames[i];
    }
    return "value";
}

void Setting::setLastPatient(int v)
{
    if (isValid(v))
        lastPatient = v;
    else
        valueError(v);
}

bool Setting::setData(const QDomElement& e)
{
    // lastPatient is replaced only when its attribute parses. Otherwise the old value stays and
    // the result is false.
    bool result = BasicSetting::setData(e);
    int kept = lastPatient;
    if (parseXml(e, "last_patient", kept, true))
        lastPatient = kept;
    else
        result = false;
    if (!presets.hasEmergencyPreset())
        return result;

    // All three presets and the flag are parsed before any of them is applied. A failure returns
    // false with the presets unchanged, although the base data and lastPatient have already been
    // taken.
    int emergency[3] = {0, 0, 0};
    int loaded = 0;
    bool parsed = true;
    for (int i = 0; i < 3; ++i)
        parsed = parseXml(e, emergencyNames[i], emergency[i], true) && parsed;
    parsed = parseXml(e, "preset_loaded", loaded, false) && parsed;
    if (!parsed)
        return false;
    presets.loaded = loaded != 0;
    // editPatient is switched to each group while that group's preset is set, and is restored
    // afterwards. The result of set is not used, so an invalid preset is reported by set but does
    // not make setData return false.
    const PATIENT edited = editPatient;
    for (int i = 0; i < 3; ++i) {
        editPatient = patients[i];
        set(emergency[i], patients[i]);
    }
    editPatient = edited;
    return result;
}
