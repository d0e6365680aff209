#pragma once

#include "core/texts/BasicsPath.h"
#include "core/texts/I18nString.h"

#include <QString>

#include <map>

// The value set of a setting: its range, how it steps and the attributes of each value.
class SValue
{
public:
    // One value's attributes. The pictures are kept by their names in the picture store (":value_airmix");
    // the screens resolve them when they draw.
    struct VAttr
    {
        BasicsPath path; // the value entry's path; empty for a stepped range
        I18nString label; // the setting's text
        I18nString text;  // the value's own text
        QString img;      // small picture, empty when none
        QString IMG;      // large picture, empty when none
    };

    using ValueMap = std::map<int, VAttr>;

    virtual ~SValue() = default;
    virtual int getMin() const = 0;
    virtual int getMax() const = 0;
    virtual int stepUp(int v) const = 0;
    virtual int stepDown(int v) const = 0;
    virtual bool hasPath(const BasicsPath& p) const = 0;
    virtual bool isValid(int v) const = 0;
    virtual const VAttr& getAttributes(int v) const = 0;
    // Empty for a stepped range.
    virtual const ValueMap& valueMap() const = 0;

    // lo..hi, computed wide so that values near the int limits cannot overflow on the way.
    static int clamp(long long v, int lo, int hi);
};
