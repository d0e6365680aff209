/*
 * Holds one setting's preset values for each ventilation mode, read from tag attributes, and reads
 * and writes the emergency presets kept in the IPPV entry. addFromTag fills the table. entryFor
 * looks a mode up with ALL_MODES as the fallback, and each emergency accessor goes through it for
 * IPPV. The writers copy the found entry and store the copy under IPPV. storeFactoryCopy keeps one
 * such copy for getFactoryPreset.
 */
#include "core/settings/PatientPresets.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/texts/Basics.h"

// LIVE, and any value outside INFANT..ADULT, falls through to the assertion and yields 0.
int PatientPresets::Entry::value(PATIENT p) const
{
    switch (p) {
    case INFANT: return infant;
    case CHILD: return child;
    case ADULT: return adult;
    default: break;
    }
    CRVX_ASSERT(Diagnostics::Error, p >= INFANT && p <= ADULT);
    return 0;
}

// For LIVE or an out-of-range value, only the assertion fires and nothing is stored.
void PatientPresets::Entry::setValue(PATIENT p, int v)
{
    switch (p) {
    case INFANT: infant = v; return;
    case CHILD: child = v; return;
    case ADULT: adult = v; return;
    default: break;
    }
    CRVX_ASSERT(Diagnostics::Error, p >= INFANT && p <= ADULT);
}

bool PatientPresets::addFromTag(const BasicsPath& path)
{
    QList<NameValue> attributes;
    if (!global::basics || !global::basics->getTagAttributes(path, attributes)) {
        CRVX_LOG(Diagnostics::Warning, "failed to read attributes [%s]", path.latin1().constData());
        return false;
    }
    Entry entry;
    XE::VentilationMode mode = XE::VentilationMode::UNKNOWN_MODE;
    bool result = true;
    for (const NameValue& attribute : attributes) {
        const QString& name = attribute.name;
        const QString& text = attribute.value.qstring();
        bool ok = true;
        // gid is accepted and ignored.
        if (name == QLatin1String("gid"))
            continue;
        if (name == QLatin1String("lid")) {
            // An unrecognised mode name leaves the mode at UNKNOWN_MODE, so the entry is dropped
            // below.
            mode = modeFromName(text.toLatin1().constData());
            ok = mode != XE::VentilationMode::UNKNOWN_MODE;
        } else if (name == QLatin1String("h")) {
            // The presence of the attribute alone hides the setting; its value is not read.
            entry.hidden = true;
        } else if (name == QLatin1String("i")) {
            entry.infant = text.toInt(&ok, 10);
        } else if (name == QLatin1String("c")) {
            entry.child = text.toInt(&ok, 10);
        } else if (name == QLatin1String("a")) {
            entry.adult = text.toInt(&ok, 10);
        } else {
            // An unknown attribute makes the result false but does not stop the entry from being
            // stored.
            ok = false;
        }
        if (!ok) {
            CRVX_LOG(Diagnostics::Warning, "failed to parse attribute '%s' [%s]", qPrintable(name),
                     path.latin1().constData());
            result = false;
        }
    }
    // Example: a known lid with i="5" and a="x" stores infant 5 and adult 0, and returns false.
    // Without a usable lid nothing is stored, and a repeated mode replaces its earlier entry.
    if (mode != XE::VentilationMode::UNKNOWN_MODE)
        table[mode] = entry;
    return result;
}

const PatientPresets::Entry* PatientPresets::entryFor(XE::VentilationMode m) const
{
    auto found = table.find(m);
    if (found == table.end())
        found = table.find(XE::VentilationMode::ALL_MODES);
    return found == table.end() ? nullptr : &found->second;
}

bool PatientPresets::hasEmergencyPreset() const
{
    const Entry* const entry = entryFor(XE::VentilationMode::IPPV);
    // A hidden IPPV entry counts as no emergency preset here, though getEmergencyPreset still
    // reads its values.
    return entry && !entry->hidden;
}

int PatientPresets::getEmergencyPreset(PATIENT p) const
{
    const Entry* const entry = entryFor(XE::VentilationMode::IPPV);
    if (!entry) {
        CRVX_LOG(Diagnostics::Error, "no emergency presets found");
        return 0;
    }
    return entry->value(p);
}

void PatientPresets::setEmergencyPreset(PATIENT p, int v)
{
    const Entry* const entry = entryFor(XE::VentilationMode::IPPV);
    if (!entry) {
        CRVX_LOG(Diagnostics::Error, "no emergency presets found");
        return;
    }
    // Stored under IPPV, so an ALL_MODES entry keeps serving the other modes unchanged.
    Entry changed = *entry;
    changed.setValue(p, v);
    table[XE::VentilationMode::IPPV] = changed;
}

PatientPresets::EmergencyRecord PatientPresets::getEmergencyRecord() const
{
    EmergencyRecord record;
    // loaded is copied even when the values stay 0 because the entry is missing or hidden.
    record.loaded = loaded;
    if (hasEmergencyPreset()) {
        const Entry* const entry = entryFor(XE::VentilationMode::IPPV);
        record.infant = entry->infant;
        record.child = entry->child;
        record.adult = entry->adult;
    }
    return record;
}

void PatientPresets::setEmergencyRecord(const EmergencyRecord& record)
{
    // loaded is taken in every case; the values are taken only when a visible emergency entry
    // exists.
    loaded = record.loaded;
    if (!hasEmergencyPreset())
        return;
    Entry changed = *entryFor(XE::VentilationMode::IPPV);
    changed.infant = record.infant;
    changed.child = record.child;
    changed.adult = record.adult;
    table[XE::VentilationMode::IPPV] = changed;
}

void PatientPresets::storeFactoryCopy()
{
    // Without any entry, factory keeps its previous values, which are zeros at first.
    if (const Entry* const entry = entryFor(XE::VentilationMode::IPPV))
        factory = *entry;
}
