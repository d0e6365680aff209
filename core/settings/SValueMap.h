#pragma once

#include "core/settings/SValue.h"

// A set of named values, ordered by value; stepping moves to the neighbouring value.
class SValueMap : public SValue
{
public:
    int getMin() const override;
    int getMax() const override;
    int stepUp(int v) const override;
    int stepDown(int v) const override;
    bool hasPath(const BasicsPath& p) const override;
    bool isValid(int v) const override { return map.count(v) != 0; }
    const VAttr& getAttributes(int v) const override;
    const ValueMap& valueMap() const override { return map; }

    // Adds the value entry at `path`, starting from `templ`; a value already present keeps its first entry.
    bool addFromTag(const BasicsPath& path, const VAttr& templ);

private:
    ValueMap map;
};
