/*
 * Implements a value set as an ordered map from value to attributes, filled one entry at a time by
 * addFromTag. Bounds, steps and validity all come from the order of the map's keys.
 */
#include "core/settings/SValueMap.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/texts/Basics.h"

int SValueMap::getMin() const
{
    // An empty map reports 0 for both bounds.
    return map.empty() ? 0 : map.begin()->first;
}

int SValueMap::getMax() const
{
    return map.empty() ? 0 : map.rbegin()->first;
}

int SValueMap::stepUp(int v) const
{
    CRVX_ASSERT(Diagnostics::Error, !map.empty());
    if (map.empty())
        return v;
    // Example with keys 10, 20 and 30: 15 steps to 20, while 30 or 99 gives 30. Past the last key,
    // either branch yields the largest key.
    const auto above = map.upper_bound(v);
    if (above != map.end())
        return above->first;
    return map.count(v) ? v : map.rbegin()->first;
}

int SValueMap::stepDown(int v) const
{
    CRVX_ASSERT(Diagnostics::Error, !map.empty());
    if (map.empty())
        return v;
    // Gives the largest key below v, else the smallest key: 25 gives 20, 20 gives 10, and 5 gives
    // 10.
    const auto atOrAbove = map.lower_bound(v);
    if (atOrAbove != map.begin())
        return std::prev(atOrAbove)->first;
    return map.begin()->first;
}

bool SValueMap::hasPath(const BasicsPath& p) const
{
    // A linear scan over all values.
    for (const auto& value : map) {
        if (value.second.path == p)
            return true;
    }
    return false;
}

const SValue::VAttr& SValueMap::getAttributes(int v) const
{
    // A static empty entry, so the returned reference stays valid for unknown values.
    static const VAttr none;
    const auto found = map.find(v);
    if (found == map.end()) {
        CRVX_LOG(Diagnostics::Warning, "no attributes for %d", v);
        return none;
    }
    return found->second;
}

bool SValueMap::addFromTag(const BasicsPath& path, const VAttr& templ)
{
    QList<NameValue> attributes;
    if (!global::basics || !global::basics->getTagAttributes(path, attributes)) {
        CRVX_LOG(Diagnostics::Warning, "failed to read attributes [%s]", path.latin1().constData());
        return false;
    }
    VAttr value = templ;
    value.path = path;
    bool haveKey = false;
    int key = 0;
    bool result = true;
    for (const NameValue& attribute : attributes) {
        const QString& name = attribute.name;
        bool ok = true;
        if (name == QLatin1String("lid") || name == QLatin1String("gid"))
            continue;
        if (name == QLatin1String("text")) {
            value.text = attribute.value;
        } else if (name == QLatin1String("img")) {
            value.img = attribute.value.qstring();
            // An empty picture name counts as a parse failure.
            ok = !value.img.isEmpty();
        } else if (name == QLatin1String("IMG")) {
            value.IMG = attribute.value.qstring();
            ok = !value.IMG.isEmpty();
        } else if (name == QLatin1String("val")) {
            key = attribute.value.qstring().toInt(&ok, 10);
            // A later val that does not parse clears haveKey again, and the value is then not
            // added.
            haveKey = ok;
        } else {
            ok = false;
        }
        if (!ok) {
            CRVX_LOG(Diagnostics::Warning, "failed to parse attribute '%s' [%s]", qPrintable(name),
                     path.latin1().constData());
            result = false;
        }
    }
    if (!haveKey) {
        CRVX_LOG(Diagnostics::Warning, "no value attribute found [%s]", path.latin1().constData());
        return false;
    }
    // emplace leaves an existing value's first entry in place.
    map.emplace(key, value);
    return result;
}
