/*
 * Implements one integer setting. init reads its repository entry's attributes (value, limits,
 * flags) and then its children, and finally checks that the value and default lie within the
 * limits. set changes the live value and emits changed. The XML methods write and read one element
 * of the settings files, snapping values that are out of range. Subclasses may override
 * parseAttribute and parseTag to accept more of the entry, and isValid and hasNamedValues to
 * change what counts as a value.
 */
#include "core/settings/BasicSetting.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/settings/SValue.h"
#include "core/texts/Basics.h"

#include <QDomElement>

#include <cstdlib>

namespace {

// Base 10 only, so "0x10" fails. On failure `out` is left as it was.
bool parseInt(const QString& text, int& out)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (ok)
        out = v;
    return ok;
}

} // namespace

BasicSetting::BasicSetting(const BasicsPath& gid, bool runInit)
    : gid(gid)
{
    // A failed init is reported, yet the object is still built with whatever was parsed.
    if (runInit)
        CRVX_UNEXPECTED(!init());
}

bool BasicSetting::init()
{
    QList<NameValue> attributes;
    // Without the global repository both reads fail and are reported, and ok stays false.
    bool ret = global::basics && global::basics->getTagAttributes(gid, attributes);
    CRVX_UNEXPECTED(!ret);
    bool ok = ret;
    // The loop stops at the first attribute that fails. "lid" is ignored, and "gid" must equal
    // this setting's path.
    for (auto iter = attributes.cbegin(); ok && iter != attributes.cend(); ++iter) {
        if (iter->name == QLatin1String("lid"))
            continue;
        if (iter->name == QLatin1String("gid")) {
            CRVX_ASSERT(Diagnostics::Error, iter->value.qstring() == gid.qstring());
            continue;
        }
        ok = parseAttribute(*iter);
    }

    QList<NameValue> children;
    ret = global::basics && global::basics->getTagList(gid, children);
    CRVX_UNEXPECTED(!ret);
    ok = ok && ret;
    // Children are parsed only when every attribute parsed; one failure skips them all.
    for (auto iter = children.cbegin(); ok && iter != children.cend(); ++iter)
        ok = parseTag(*iter);
    // isConsistent runs first, so a violated limit is reported even when parsing failed.
    return isConsistent() && ok;
}

bool BasicSetting::parseAttribute(const NameValue& a)
{
    const QString& text = a.value.qstring();
    bool ok = true;
    if (a.name == QLatin1String("val")) {
        ok = parseInt(text, value);
        // "val" sets both the live value and the default. The limits are checked only after all
        // attributes, so their order in the entry does not matter.
        defaultValue = value;
    } else if (a.name == QLatin1String("min")) {
        ok = parseInt(text, minValue);
    } else if (a.name == QLatin1String("max")) {
        ok = parseInt(text, maxValue);
    } else if (a.name == QLatin1String("pers")) {
        // "pers" and "local" are flags: their presence sets them and their text is not read.
        persistent = true;
    } else if (a.name == QLatin1String("local")) {
        local = true;
    } else {
        // Any other attribute name fails init.
        ok = false;
    }
    if (!ok)
        CRVX_LOG(Diagnostics::Warning, "failed to parse attribute '%s' [%s]", qPrintable(a.name),
                 gid.latin1().constData());
    return ok;
}

bool BasicSetting::parseTag(const NameValue& tag)
{
    CRVX_LOG(Diagnostics::Warning, "unknown tag %s [%s]", qPrintable(tag.value.qstring()), gid.latin1().constData());
    return false;
}

bool BasicSetting::isConsistent() const
{
    // Limits 5 to 10 with val 3 fail here, as does a default outside the limits.
    if (minValue <= value && value <= maxValue && minValue <= defaultValue && defaultValue <= maxValue)
        return true;
    CRVX_LOG(Diagnostics::Warning, "inconsistency detected [%s]", gid.latin1().constData());
    CRVX_LOG(Diagnostics::Warning, "value %d  defaultValue %d  minValue %d  maxValue %d", value, defaultValue,
             minValue, maxValue);
    // -1 marks that the inconsistency came from the limits and not from a requested value.
    valueError(-1);
    return false;
}

bool BasicSetting::set(int v)
{
    if (!isValid(v)) {
        valueError(v);
        return false;
    }
    // An unchanged value counts as success but emits no signal.
    if (v == value)
        return true;
    const int old = value;
    value = v;
    emit changed(*this, old);
    return true;
}

int BasicSetting::stepUp(int v) const
{
    // Widening to long long keeps INT_MAX + 1 from overflowing before the clamp.
    return SValue::clamp(static_cast<long long>(v) + 1, minValue, maxValue);
}

int BasicSetting::stepDown(int v) const
{
    return SValue::clamp(static_cast<long long>(v) - 1, minValue, maxValue);
}

int BasicSetting::nearestValid(int v) const
{
    if (isValid(v))
        return v;
    const int up = stepUp(v);
    const int down = stepDown(v);
    // With limits 0 to 10 and v = 12, both steps clamp to 10. The comparison is strict, so a tie
    // goes to down.
    return std::llabs(static_cast<long long>(v) - up) < std::llabs(static_cast<long long>(v) - down) ? up : down;
}

bool BasicSetting::parseXml(const QDomElement& e, const QString& name, int& out, bool snap) const
{
    if (!readXml(e, name, out, snap))
        return false;
    // Without snap the value is returned as read, even when out of range.
    if (snap && !isValid(out)) {
        const int snapped = nearestValid(out);
        CRVX_LOG(Diagnostics::Warning, "adjusting value from %d to %d [%s, %s]", out, snapped, gid.latin1().constData(),
                 qPrintable(name));
        out = snapped;
    }
    return true;
}

bool BasicSetting::checkXml(const QDomElement& e, const QString& name) const
{
    int v = 0;
    // v is scratch. isValue is true, so a value-map refusal fails the check, but a value out of
    // range does not.
    return readXml(e, name, v, true);
}

bool BasicSetting::readXml(const QDomElement& e, const QString& name, int& out, bool isValue) const
{
    const QString text = e.attribute(name);
    if (!parseInt(text, out)) {
        CRVX_LOG(Diagnostics::Warning, "failed to parse attribute '%s=\"%s\"' [%s]", qPrintable(name),
                 qUtf8Printable(Diagnostics::printable(text)), gid.latin1().constData());
        return false;
    }
    // Only a value map refuses here. A plain setting's out-of-range value passes and is snapped by
    // parseXml.
    if (isValue && hasNamedValues() && !isValid(out)) {
        CRVX_LOG(Diagnostics::Warning, "failed to parse attribute '%s=\"%s\"' [%s]: no such value", qPrintable(name),
                 qUtf8Printable(Diagnostics::printable(text)), gid.latin1().constData());
        return false;
    }
    return true;
}

void BasicSetting::valueError(int v) const
{
    CRVX_LOG(Diagnostics::Error, "value error detected %d [%s]", v, gid.latin1().constData());
}

void BasicSetting::getData(QDomElement& e) const
{
    // The element should be fresh. An attribute already there is reported and then overwritten.
    CRVX_UNEXPECTED(e.hasAttribute("gid"));
    e.setAttribute("gid", gid.qstring());
    CRVX_UNEXPECTED(e.hasAttribute("value"));
    e.setAttribute("value", value);
}

bool BasicSetting::checkData(const QDomElement& e) const
{
    return checkXml(e, "value");
}

bool BasicSetting::setData(const QDomElement& e)
{
    CRVX_ASSERT(Diagnostics::Error, e.attribute("gid") == gid.qstring());
    int v = value;
    if (!parseXml(e, "value", v, true))
        return false;
    // The value was snapped into the range, so a refusal here is a broken invariant.
    const bool accepted = set(v);
    // The failure is reported as an assertion, but false is still returned to the caller.
    if (!accepted)
        Diagnostics::assertionFailed(Diagnostics::Error, Q_FUNC_INFO, __LINE__, "set(v)");
    return accepted;
}
