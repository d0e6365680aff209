#pragma once

#include "core/io/XE.h"
#include "core/texts/BasicsPath.h"

#include <map>

// The presets of one setting per ventilation mode (ALL_MODES is the fallback entry) and patient
// group, with the modes in which the setting is hidden. The emergency presets are the IPPV entry's
// values: those of a quick start without patient set-up, which the operator may change.
class PatientPresets
{
public:
    // -1 addresses the live value wherever a PATIENT is taken.
    enum PATIENT { LIVE = -1, INFANT = 0, CHILD = 1, ADULT = 2 };

    struct Entry
    {
        int infant = 0;
        int child = 0;
        int adult = 0;
        bool hidden = false;

        int value(PATIENT p) const;
        void setValue(PATIENT p, int v);
    };

    // The presets' part of a setting's binary record.
    struct EmergencyRecord
    {
        bool loaded = false;
        int infant = 0;
        int child = 0;
        int adult = 0;
    };

    bool addFromTag(const BasicsPath& path);
    bool isEmpty() const { return table.empty(); }
    // The entry of mode m, else the ALL_MODES entry, else null.
    const Entry* entryFor(XE::VentilationMode m) const;

    bool hasEmergencyPreset() const;
    int getEmergencyPreset(PATIENT p) const;
    void setEmergencyPreset(PATIENT p, int v);
    EmergencyRecord getEmergencyRecord() const;
    void setEmergencyRecord(const EmergencyRecord& record);
    void storeFactoryCopy();
    int getFactoryPreset(PATIENT p) const { return factory.value(p); }

    // True when the live value belongs to the current patient.
    bool loaded = false;

private:
    std::map<XE::VentilationMode, Entry> table;
    Entry factory;
};
