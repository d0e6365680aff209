/*
 * Validates a parsed XML source tree for the bxmlc tool against a built-in schema table, sending
 * errors and warnings with file and line to a Report. check() is the entry point. It first indexes
 * every setting by lid, then walks the tree recursively, building each element's path from lids or
 * element names joined by '/'. During the walk it checks placement, attributes, text and
 * references, and collects path entries and texts. Afterwards it checks the order of the root's
 * children, the required paths, setting counts and values, language codes, and that all paths give
 * distinct constant names. expectCounts supplies the counts that checkSettings compares against.
 */
#include "tools/bxmlc/BasicsChecker.h"

#include "core/texts/BasicsPath.h"
#include "tools/bxmlc/Report.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <optional>

namespace {

// The schema: where each element may stand and which attributes it may and must carry.
struct Rule
{
    // All four fields are space-separated word lists. "parents" names the elements this one may
    // stand in. "allowed" lists the permitted attributes, and "required" lists those that must be
    // present.
    const char* element;
    const char* parents;
    const char* allowed;
    const char* required;
};

// "menu" may stand in "menus" or in an "item", which makes it a sub-menu. "txt" may stand in any
// of five elements. "global" has no parents and is accepted only as the root.
constexpr Rule rules[] = {
    {"global", "", "", ""},
    {"strings", "global", "", ""},
    {"sgroup", "strings", "lid", "lid"},
    {"string", "sgroup", "lid", "lid"},
    {"menus", "global", "", ""},
    {"menu", "menus item", "lid wide noback txtXOffs text fromSetting img big_img", ""},
    {"item", "menu", "lid img big_img edit center opt text view checkbox", ""},
    {"encoderfields", "global", "lid", "lid"},
    {"edit", "encoderfields", "lid setting", "lid setting"},
    {"settings", "global", "", ""},
    {"setting", "settings", "lid val min max step scale unit text pers local", "lid"},
    {"value", "setting", "lid val text img IMG opt", "val"},
    {"preset", "setting", "lid i c a h", "lid i c a"},
    {"txt", "string menu item setting value", "", ""},
};

// Present with an empty value or absent.
constexpr const char* flagAttributes = "wide noback pers local center h";
// Each of these must parse as a base-10 integer.
constexpr const char* integerAttributes = "txtXOffs val min max step scale i c a";
constexpr const char* pictureAttributes = "img IMG big_img";
// Attributes that name a setting by its lid under "settings".
constexpr const char* settingAttributes = "edit checkbox view opt setting";
// The children of the root, in this order: element name and lid.
constexpr const char* globalOrder[][2] = {
    {"strings", nullptr},       {"menus", nullptr},        {"encoderfields", "efMain"},
    {"encoderfields", "efCFlow"}, {"encoderfields", "efFlowCal"}, {"settings", nullptr},
};
// Paths the device code builds its own look-ups on.
constexpr const char* requiredPaths[] = {"menus/backdummy/item", "settings/language", "settings/ventilationMode"};
// A preset lid that is accepted besides the names of the ventilation modes.
constexpr const char* allModes = "ALL_MODES";
// Names the generated header uses besides the element constants.
constexpr const char* reservedNames[] = {"global", "allPaths", "allPathsCount"};

// Empty parts are skipped, so an empty list string gives an empty list.
QStringList words(const char* list)
{
    return QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Linear search of the table. Unknown element names give null.
const Rule* ruleFor(const QString& name)
{
    for (const Rule& rule : rules) {
        if (name == QLatin1String(rule.element))
            return &rule;
    }
    return nullptr;
}

bool isTxt(const SourceElement& e)
{
    return e.name == QLatin1String("txt");
}

// The path component is the lid if there is one, otherwise the element name. A sub-menu without a
// lid therefore gives "menu".
QString componentOf(const SourceElement& e)
{
    const QString* lid = e.attribute(QStringLiteral("lid"));
    return lid ? *lid : e.name;
}

// Gives nullopt when the attribute is absent or does not parse. Parsing goes through int, so text
// outside the int range counts as not an integer.
std::optional<qint64> integer(const SourceElement& e, const char* name)
{
    const QString* text = e.attribute(QLatin1String(name));
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->toInt(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The fallback applies both when the attribute is absent and when it does not parse.
qint64 integerOr(const SourceElement& e, const char* name, qint64 fallback)
{
    return integer(e, name).value_or(fallback);
}

} // namespace

BasicsChecker::BasicsChecker(const QString& file, const SourceElement& root, const QSet<QString>& pictures,
                             Report& report)
    : file(file), root(root), pictures(pictures), report(report)
{
}

void BasicsChecker::expectCounts(int settings, int persistent)
{
    settingCount = settings;
    persistentCount = persistent;
}

// Prefixes the message with the element's tag, including the lid when there is one, e.g. <setting
// lid="x">.
void BasicsChecker::error(const SourceElement& element, const QString& text)
{
    const QString* lid = element.attribute(QStringLiteral("lid"));
    const QString name = lid ? QStringLiteral("<%1 lid=\"%2\">").arg(element.name, *lid)
                             : QStringLiteral("<%1>").arg(element.name);
    report.error(file, element.line, name + QStringLiteral(": ") + text);
}

void BasicsChecker::error(int line, const QString& text)
{
    report.error(file, line, text);
}

void BasicsChecker::check()
{
    // Without a <global> root no other check runs.
    if (root.name != QLatin1String("global")) {
        error(root, QStringLiteral("the document element must be <global>"));
        return;
    }
    // Settings are indexed before the walk because menus and edits refer to settings that come
    // later in the document. If two settings share a lid, the later one wins the index.
    for (const SourceElement& setting : root.children) {
        if (setting.name != QLatin1String("settings"))
            continue;
        for (const SourceElement& s : setting.children) {
            if (s.name == QLatin1String("setting") && s.attribute(QStringLiteral("lid")))
                settingsByName.insert(*s.attribute(QStringLiteral("lid")), &s);
        }
    }
    // The root gets a null parent and an empty path, so it adds no entry of its own.
    walk(root, nullptr, QString());
    checkGlobalOrder();
    // Searches the entries collected by walk, so this must run after it.
    for (const char* required : requiredPaths) {
        const QString path = QLatin1String(required);
        const bool found = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.path == path; });
        if (!found)
            error(root.line, QStringLiteral("required element \"%1\" is missing").arg(path));
    }
    checkSettings();
    collectLanguages();
    checkPathNames();
}

void BasicsChecker::walk(const SourceElement& element, const SourceElement* parent, const QString& path)
{
    checkElement(element, parent);
    // Paths must stay below BasicsPath::SIZE, which leaves at most SIZE - 1 characters.
    if (parent) {
        entries.push_back({path, element.line});
        if (path.size() >= BasicsPath::SIZE)
            error(element, QStringLiteral("path \"%1\" has %2 characters, at most %3 are allowed")
                               .arg(path).arg(path.size()).arg(BasicsPath::SIZE - 1));
    }
    checkChildren(element, path);
    for (const SourceElement& child : element.children) {
        // <txt> children are checked but not walked, so they add no path entry.
        if (isTxt(child)) {
            checkElement(child, &element);
            continue;
        }
        const QString component = componentOf(child);
        // For example, an <sgroup lid="x"> under "strings" gets the path "strings/x".
        walk(child, &element, path.isEmpty() ? component : path + QLatin1Char('/') + component);
    }
}

void BasicsChecker::checkElement(const SourceElement& element, const SourceElement* parent)
{
    const Rule* rule = ruleFor(element.name);
    if (!rule) {
        error(element, QStringLiteral("unknown element"));
        return;
    }
    const QString parentName = parent ? parent->name : QString();
    // The root has an empty parent name, which no parents list contains, so <global> is let
    // through explicitly.
    if (!words(rule->parents).contains(parentName) && !(parent == nullptr && element.name == QLatin1String("global")))
        error(element, QStringLiteral("may not stand in <%1>").arg(parentName));
    // Only reached when a rule exists, which checkAttributes relies on.
    checkAttributes(element);
    if (isTxt(element)) {
        if (!element.children.empty())
            error(element, QStringLiteral("a <txt> holds text only, no elements"));
        // Text that is only white space is an error. Leading or trailing white space only earns a
        // warning.
        if (element.text.trimmed().isEmpty())
            error(element, QStringLiteral("empty text"));
        else if (element.text != element.text.trimmed())
            report.warning(file, element.line, QStringLiteral("<txt>: text begins or ends with white space"));
    } else if (!element.text.trimmed().isEmpty()) {
        error(element, QStringLiteral("text \"%1\" outside a <txt>").arg(element.text.trimmed()));
    }
    if (element.name == QLatin1String("menu"))
        checkMenu(element, parent);
    checkReferences(element);
}

void BasicsChecker::checkAttributes(const SourceElement& element)
{
    const Rule* rule = ruleFor(element.name);
    const QStringList allowed = words(rule->allowed);
    // Each attribute gets at most one error, tried in this order: not allowed, flag with a value,
    // non-integer.
    for (const auto& [name, value] : element.attributes) {
        if (!allowed.contains(name))
            error(element, QStringLiteral("attribute \"%1\" is not allowed here").arg(name));
        else if (words(flagAttributes).contains(name) && !value.isEmpty())
            error(element, QStringLiteral("flag \"%1\" takes an empty value, not \"%2\"").arg(name, value));
        else if (words(integerAttributes).contains(name) && !integer(element, name.toLatin1().constData()))
            error(element, QStringLiteral("attribute \"%1\" is not an integer: \"%2\"").arg(name, value));
    }
    for (const QString& name : words(rule->required)) {
        if (!element.attribute(name))
            error(element, QStringLiteral("attribute \"%1\" is missing").arg(name));
    }
}

void BasicsChecker::checkChildren(const SourceElement& element, const QString& path)
{
    // This pattern allows a leading digit. checkPathNames applies the stricter rule to whole
    // constant names.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z0-9_]+$"));
    QHash<QString, int> seen; // component -> line
    int txtCount = 0;
    for (const SourceElement& child : element.children) {
        if (isTxt(child)) {
            // Only the first <txt> is recorded against the path. Any further one is an error.
            if (++txtCount == 1)
                texts.push_back({path, child.line, child.text});
            else
                error(child, QStringLiteral("a second <txt> in \"%1\"").arg(path));
            continue;
        }
        const QString component = componentOf(child);
        if (!identifier.match(component).hasMatch())
            error(child, QStringLiteral("\"%1\" is no identifier (letters, digits, \"_\")").arg(component));
        // A repeated component is reported with the line of its first use.
        if (seen.contains(component))
            error(child, QStringLiteral("\"%1\" already names the element of line %2 in \"%3\"")
                             .arg(component).arg(seen.value(component)).arg(path));
        else
            seen.insert(component, child.line);
    }
    if (element.name == QLatin1String("string") && txtCount == 0)
        error(element, QStringLiteral("a <string> needs a <txt>"));
}

// Children are matched position by position, so one missing element shifts every later child onto
// the wrong slot. For example, with strings, menus, settings, the third child is compared with
// encoderfields efMain and fails. Since only 3 of 6 slots are then filled, "<encoderfields> is
// missing" is also reported.
void BasicsChecker::checkGlobalOrder()
{
    const int expected = int(std::size(globalOrder));
    int index = 0;
    for (const SourceElement& child : root.children) {
        if (index >= expected) {
            error(child, QStringLiteral("unexpected after <settings>"));
            continue;
        }
        const char* name = globalOrder[index][0];
        const char* lid = globalOrder[index][1];
        const QString* actualLid = child.attribute(QStringLiteral("lid"));
        // A null lid in the table accepts the element with any lid or none.
        const bool matches = child.name == QLatin1String(name)
            && (lid == nullptr || (actualLid && *actualLid == QLatin1String(lid)));
        if (!matches) {
            error(child, QStringLiteral("expected <%1%2> at this place (order: strings, menus, encoderfields "
                                        "efMain, efCFlow, efFlowCal, settings)")
                             .arg(QLatin1String(name),
                                  lid ? QStringLiteral(" lid=\"%1\"").arg(QLatin1String(lid)) : QString()));
        }
        ++index;
    }
    if (index < expected)
        error(root, QStringLiteral("<%1> is missing").arg(QLatin1String(globalOrder[index][0])));
}

void BasicsChecker::checkMenu(const SourceElement& menu, const SourceElement* parent)
{
    // A menu directly under <menus> needs a lid. A sub-menu under an item must have none, so its
    // component is "menu".
    const bool topLevel = parent && parent->name == QLatin1String("menus");
    const bool hasLid = menu.attribute(QStringLiteral("lid")) != nullptr;
    if (topLevel && !hasLid)
        error(menu, QStringLiteral("a top-level menu needs a \"lid\""));
    if (!topLevel && hasLid)
        error(menu, QStringLiteral("a sub-menu has no \"lid\" (its path component is \"menu\")"));
    const bool hasItems = std::any_of(menu.children.begin(), menu.children.end(),
                                      [](const SourceElement& c) { return c.name == QLatin1String("item"); });
    // A menu filled from a setting may have noback and no items.
    if (menu.attribute(QStringLiteral("noback")) && !hasItems && !menu.attribute(QStringLiteral("fromSetting")))
        error(menu, QStringLiteral("a menu without back item needs at least one item"));
    // fromSetting must name a setting that has <value> children to list.
    checkSettingReference(menu, QStringLiteral("fromSetting"), true);
}

void BasicsChecker::checkReferences(const SourceElement& element)
{
    for (const QString& name : words(pictureAttributes))
        checkPictureReference(element, name);
    for (const QString& name : words(settingAttributes)) {
        if (element.name == QLatin1String("edit") || name != QLatin1String("setting"))
            checkSettingReference(element, name, false);
    }
}

void BasicsChecker::checkPictureReference(const SourceElement& element, const QString& attributeName)
{
    const QString* value = element.attribute(attributeName);
    if (!value)
        return;
    // The value must be ':' followed by at least one character. The bundle lookup drops the colon,
    // and an empty pictures set skips that lookup.
    if (!value->startsWith(QLatin1Char(':')) || value->size() < 2) {
        error(element, QStringLiteral("picture \"%1\" must be a bundle path such as \":menu-up\"").arg(*value));
        return;
    }
    if (!pictures.isEmpty() && !pictures.contains(value->mid(1)))
        error(element, QStringLiteral("picture \"%1\" is not in the device bundle").arg(*value));
}

void BasicsChecker::checkSettingReference(const SourceElement& element, const QString& attributeName,
                                          bool needsValues)
{
    const QString* value = element.attribute(attributeName);
    if (!value)
        return;
    // An unknown lid gives null.
    const SourceElement* setting = settingsByName.value(*value);
    if (!setting) {
        error(element, QStringLiteral("%1=\"%2\": no setting \"settings/%2\"").arg(attributeName, *value));
        return;
    }
    const bool hasValues = std::any_of(setting->children.begin(), setting->children.end(),
                                       [](const SourceElement& c) { return c.name == QLatin1String("value"); });
    if (needsValues && !hasValues)
        error(element, QStringLiteral("%1=\"%2\": that setting has no values to list").arg(attributeName, *value));
}

void BasicsChecker::checkSettings()
{
    // Without a ventilationMode setting, only ALL_MODES is a valid preset mode.
    const SourceElement* modes = settingsByName.value(QStringLiteral("ventilationMode"));
    QSet<QString> modeNames{QLatin1String(allModes)};
    if (modes) {
        for (const SourceElement& value : modes->children) {
            if (value.name == QLatin1String("value"))
                modeNames.insert(componentOf(value));
        }
    }
    // The counts run across all <settings> sections and are compared at the end of each one.
    int count = 0;
    int persistent = 0;
    for (const SourceElement& section : root.children) {
        if (section.name != QLatin1String("settings"))
            continue;
        for (const SourceElement& setting : section.children) {
            if (setting.name != QLatin1String("setting"))
                continue;
            ++count;
            if (setting.attribute(QStringLiteral("pers")))
                ++persistent;
            checkSetting(setting, modeNames);
        }
        if (count != settingCount)
            error(section, QStringLiteral("%1 settings, the device expects %2").arg(count).arg(settingCount));
        if (persistent != persistentCount)
            error(section, QStringLiteral("%1 persistent settings (\"pers\"), the device expects %2")
                               .arg(persistent).arg(persistentCount));
    }
}

void BasicsChecker::checkSetting(const SourceElement& setting, const QSet<QString>& modes)
{
    // Defaults when absent or unparsable: min 0, max INT_MAX, step 1.
    const qint64 min = integerOr(setting, "min", 0);
    const qint64 max = integerOr(setting, "max", INT_MAX);
    const qint64 step = integerOr(setting, "step", 1);
    if (integerOr(setting, "scale", 0) < 0)
        error(setting, QStringLiteral("\"scale\" must not be negative"));
    std::vector<qint64> values;
    // Values with a missing or non-integer val are skipped here, since checkAttributes reports
    // them. A faulty value is still appended, so 1, 3, 2 reports "2 after 3".
    for (const SourceElement& value : setting.children) {
        if (value.name != QLatin1String("value") || !integer(value, "val"))
            continue;
        const qint64 v = *integer(value, "val");
        if (std::find(values.begin(), values.end(), v) != values.end())
            error(value, QStringLiteral("value %1 is given twice").arg(v));
        else if (!values.empty() && v < values.back())
            error(value, QStringLiteral("values must ascend (%1 after %2)").arg(v).arg(values.back()));
        values.push_back(v);
    }
    // Range checks apply only to settings without listed values. For example, min 0, max 10, step
    // 3 fails because 10 % 3 is 1.
    if (values.empty()) {
        if (step < 1)
            error(setting, QStringLiteral("\"step\" must be at least 1"));
        else if (min > max)
            error(setting, QStringLiteral("\"min\" %1 is above \"max\" %2").arg(min).arg(max));
        else if ((max - min) % step != 0)
            error(setting, QStringLiteral("the range %1..%2 is not a multiple of the step %3").arg(min).arg(max).arg(step));
    }
    // A value the setting accepts: one of its values, or within its limits on its step grid.
    auto why = [&](qint64 v) -> QString {
        // Returns an empty string when v is accepted. The step grid is anchored at 0, not at min:
        // with min 5 and step 10, 15 fails because 15 % 10 is 5. The step > 0 guard avoids
        // dividing by zero after a bad step was already reported.
        if (!values.empty())
            return std::find(values.begin(), values.end(), v) != values.end() ? QString()
                                                                               : QStringLiteral("is none of its values");
        if (v < min || v > max)
            return QStringLiteral("lies outside %1..%2").arg(min).arg(max);
        if (step > 0 && v % step != 0)
            return QStringLiteral("is not on the step grid of %1").arg(step);
        return QString();
    };
    // A missing default counts as 0 and must be accepted like any other value.
    const qint64 initial = integerOr(setting, "val", 0);
    if (const QString problem = why(initial); !problem.isEmpty())
        error(setting, QStringLiteral("default %1 %2").arg(initial).arg(problem));
    for (const SourceElement& preset : setting.children) {
        if (preset.name != QLatin1String("preset"))
            continue;
        // Only presets with a lid have their mode checked. Without a lid the component is
        // "preset".
        const QString mode = componentOf(preset);
        if (preset.attribute(QStringLiteral("lid")) && !modes.contains(mode))
            error(preset, QStringLiteral("unknown mode \"%1\" (ALL_MODES or a value of settings/ventilationMode)").arg(mode));
        for (const char* group : {"i", "c", "a"}) {
            const std::optional<qint64> v = integer(preset, group);
            if (!v)
                continue;
            if (const QString problem = why(*v); !problem.isEmpty())
                error(preset, QStringLiteral("preset %1=%2 %3").arg(QLatin1String(group)).arg(*v).arg(problem));
        }
    }
}

void BasicsChecker::collectLanguages()
{
    const SourceElement* language = settingsByName.value(QStringLiteral("language"));
    if (!language)
        return;
    // For example, "ENGB" becomes "EN-GB" in languages.
    static const QRegularExpression code(QStringLiteral("^[A-Z]{4}$"));
    for (const SourceElement& value : language->children) {
        if (value.name != QLatin1String("value"))
            continue;
        const QString lid = componentOf(value);
        if (!code.match(lid).hasMatch()) {
            error(value, QStringLiteral("a language value's lid is a code of four capitals such as \"ENGB\""));
            continue;
        }
        languages.append(lid.left(2) + QLatin1Char('-') + lid.mid(2));
    }
    // Also raised when every value was rejected by the pattern.
    if (languages.isEmpty())
        error(*language, QStringLiteral("the language setting has no values"));
}

void BasicsChecker::checkPathNames()
{
    // Reserved names map to null, so a hit on a null entry means the name is reserved.
    QHash<QString, const Entry*> names;
    for (const char* reserved : reservedNames)
        names.insert(QLatin1String(reserved), nullptr);
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    for (const Entry& entry : entries) {
        QString name = entry.path;
        // For example, "settings/language" becomes "settings_language". A path whose first
        // component starts with a digit fails here.
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        if (!identifier.match(name).hasMatch()) {
            error(entry.line, QStringLiteral("\"%1\" gives no valid constant name").arg(entry.path));
            continue;
        }
        if (names.contains(name)) {
            const Entry* other = names.value(name);
            // Identical paths come from duplicate siblings, which checkChildren has already
            // reported.
            if (other && other->path == entry.path)
                continue; // the same path twice, already reported among the siblings
            // Different paths can still clash, e.g. "a_b/c" and "a/b_c" both give a_b_c.
            error(entry.line, other ? QStringLiteral("constant PATH::%1 of \"%2\" clashes with \"%3\" (line %4)")
                                          .arg(name, entry.path, other->path).arg(other->line)
                                    : QStringLiteral("constant PATH::%1 is reserved").arg(name));
            continue;
        }
        // Keeps the first entry that claims the name. The pointer into entries stays valid because
        // entries is not modified during this loop.
        names.insert(name, &entry);
    }
}
