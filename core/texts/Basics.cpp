/*
 * Loads the repository and languages documents as tag trees at construction and registers the
 * instance as global::basics, which the destructor clears again. Look-ups resolve a
 * slash-separated path by walking child elements from the repository root, matching each component
 * against an element's lid or, lacking one, its name; the attribute, child-list and default-text
 * queries all start from that walk. Translations come from the active language's txt elements,
 * matched on their attr attribute, or from the repository's own txt child while no language is
 * active. Switching languages bumps a change counter that keyed texts compare with their stamp,
 * and both switching and replacing the tree emit languageChanged.
 */
#include "core/texts/Basics.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/texts/TagAttr.h"

#include <QFile>

#include <new>
#include <string.h>

namespace {

constexpr int SIZE = BasicsPath::SIZE;

bool isTxt(const Tag* tag)
{
    return strcmp(tag->getName(), "txt") == 0;
}

const Tag* txtChild(const Tag* tag)
{
    // Only direct children are searched, and the first txt child wins.
    for (const Tag* child = tag->subTag(); child; child = child->next()) {
        if (isTxt(child))
            return child;
    }
    return nullptr;
}

// The path component of an element: its "lid", else its element name.
const char* componentOf(const Tag* tag)
{
    return tag->getAttribute("lid", tag->getName());
}

// Depth-first: a txt child records its parent's path and is not descended into, while other
// children extend the path with their component. E.g. root > menu(lid="m") > item(no lid) > txt
// yields "m/item"; an element with two txt children is recorded twice.
void collectTranslatables(const Tag* tag, const QByteArray& path, std::list<BasicsPath>& paths)
{
    for (const Tag* child = tag->subTag(); child; child = child->next()) {
        if (isTxt(child)) {
            paths.emplace_back(path.constData());
            continue;
        }
        const QByteArray component(componentOf(child));
        // The root contributes no component, so first-level paths start without a slash.
        collectTranslatables(child, path.isEmpty() ? component : path + '/' + component, paths);
    }
}

} // namespace

const char* const Basics::lidName = "lid";
const char* const Basics::gidName = "gid";

// A file that fails to load leaves its tree empty and is only logged; the object is still
// registered globally, so later look-ups see a null tree.
Basics::Basics(const QString& basicsFile, const QString& languagesFile, QObject* parent) : QObject(parent)
{
    repository = loadBXML(basicsFile);
    if (!repository)
        CRVX_LOG(Diagnostics::Error, "failed to load repository from file '%s'!", qUtf8Printable(basicsFile));
    languages = loadBXML(languagesFile);
    if (!languages)
        CRVX_LOG(Diagnostics::Error, "failed to load languages from file '%s'!", qUtf8Printable(languagesFile));
    // Only one instance may be registered at a time.
    CRVX_ASSERT(Diagnostics::Error, global::basics == 0);
    global::basics = this;
}

Basics::~Basics()
{
    CRVX_ASSERT(Diagnostics::Error, global::basics == this);
    // The global pointer is cleared only when it still names this instance, so destroying a second
    // instance leaves the registered one in place.
    if (global::basics == this)
        global::basics = nullptr;
    activeLanguage = nullptr;
}

// Reads the whole file into one char buffer whose first byte is taken as the root Tag; nothing is
// parsed, so the file must already be in the tag-tree record layout.
TagTree Basics::loadBXML(const QString& file)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        CRVX_LOG(Diagnostics::Error, "Failed to open bxml file '%s'", qUtf8Printable(file));
        return TagTree();
    }
    const qint64 size = input.size();
    char* const tag = new (std::nothrow) char[size_t(size)];
    CRVX_ASSERT(Diagnostics::Error, tag != 0);
    TagTree tree(reinterpret_cast<const Tag*>(tag));
    if (!tag)
        return TagTree();
    const qint64 read = input.read(tag, size);
    // A short read yields an empty tree rather than a partly filled buffer whose record links
    // could point into unread bytes.
    if (read != size) {
        CRVX_LOG(Diagnostics::Error, "failed to read all data from '%s': expected %u, read %u", qUtf8Printable(file),
                 unsigned(size), unsigned(qMax<qint64>(read, 0)));
        return TagTree();
    }
    return tree;
}

// Splits the path at '/' and, for each component, steps to the first child of the current element
// whose lid or name equals it. E.g. "menu/exit" finds the root's child menu, then its child exit.
// The empty path returns the root itself, and a null repository gives null for every path.
const Tag* Basics::findEntry(const BasicsPath& path) const
{
    // The walk compares components in place, so a path of any length is safe to look up.
    const QByteArray name = path.latin1();
    CRVX_ASSERT(Diagnostics::Error, name.length() < SIZE);
    const Tag* tree = repository.get();
    if (!tree || name.isEmpty())
        return tree;
    qsizetype start = 0;
    for (;;) {
        qsizetype end = name.indexOf('/', start);
        // The last component has no following slash, so it runs to the end of the name.
        if (end < 0)
            end = name.size();
        const QByteArrayView component(name.constData() + start, end - start);
        const Tag* found = nullptr;
        // Siblings are scanned in document order and the first match wins, so a later sibling with
        // the same component is never reached.
        for (const Tag* child = tree->subTag(); child && !found; child = child->next()) {
            if (component == QByteArrayView(componentOf(child)))
                found = child;
        }
        if (!found) {
            CRVX_LOG(Diagnostics::Warning, "not found");
            return nullptr;
        }
        tree = found;
        if (end == name.size())
            return tree;
        start = end + 1;
    }
}

// The output is cleared first, so a failed look-up leaves it empty. Stored values are read as
// UTF-8 and wrapped as fixed texts.
bool Basics::getTagAttributes(const BasicsPath& path, QList<NameValue>& attributes) const
{
    attributes.clear();
    const Tag* const entry = findEntry(path);
    if (!entry) {
        CRVX_LOG(Diagnostics::Warning, "tag not found: '%s'", qUtf8Printable(path.qstring()));
        return false;
    }
    for (const TagAttr* a = entry->attr(); a; a = a->next())
        attributes.append(NameValue(QString::fromLatin1(a->getName()), I18nString(QString::fromUtf8(a->getValue()))));
    // Appended even when the record has its own gid; getTagAttribute then returns the stored one,
    // since it comes first.
    attributes.append(NameValue(QString::fromLatin1(gidName), I18nString(path.qstring())));
    if (!entry->getAttribute(lidName))
        attributes.append(NameValue(QString::fromLatin1(lidName), I18nString(path.lastElement().qstring())));
    // A keyed text on the entry's own path, so reading it translates through getTranslation.
    if (txtChild(entry))
        attributes.append(NameValue(QStringLiteral("text"), I18nString(path)));
    return true;
}

// Builds the full list and returns the first exact name match; a missing entry and a missing
// attribute both give a default NameValue, but only the former is logged.
NameValue Basics::getTagAttribute(const BasicsPath& path, const QString& name) const
{
    QList<NameValue> attributes;
    if (!getTagAttributes(path, attributes)) {
        CRVX_LOG(Diagnostics::Warning, "failed to find requested attribute '%s' in '%s'", qUtf8Printable(name),
                 qUtf8Printable(path.qstring()));
        return NameValue();
    }
    for (const NameValue& attribute : attributes) {
        if (attribute.name == name)
            return attribute;
    }
    return NameValue();
}

// E.g. children <item lid="a"/> and <sep/> give ("a", "item") and ("sep", "sep").
bool Basics::getTagList(const BasicsPath& path, QList<NameValue>& children, const char* const tagName) const
{
    children.clear();
    const Tag* const entry = findEntry(path);
    if (!entry) {
        CRVX_LOG(Diagnostics::Warning, "key not found: %s", qUtf8Printable(path.qstring()));
        return false;
    }
    for (const Tag* child = entry->subTag(); child; child = child->next()) {
        if (isTxt(child) || (tagName && strcmp(child->getName(), tagName) != 0))
            continue;
        children.append(NameValue(QString::fromLatin1(componentOf(child)),
                                  I18nString(QString::fromLatin1(child->getName()))));
    }
    return true;
}

// Paths are relative to the root; a null repository yields an empty list.
std::list<BasicsPath> Basics::getAllTranslatables() const
{
    std::list<BasicsPath> paths;
    const Tag* const root = repository.get();
    CRVX_ASSERT(Diagnostics::Error, root);
    if (root)
        collectTranslatables(root, QByteArray(), paths);
    return paths;
}

// With a language active, the key plus a trailing slash is compared with each txt element's attr,
// and the first equal one supplies the text: key "menu/exit" matches attr="menu/exit/". The active
// pointer is loaded once, so a concurrent switch cannot change the language mid-search.
const char* Basics::getTranslation(const BasicsPath& key) const
{
    const Tag* const language = activeLanguage.load();
    if (!language) {
        const Tag* const entry = findEntry(key);
        const Tag* const txt = entry ? txtChild(entry) : nullptr;
        // Without a language, a key with no entry or no txt child gives a fixed placeholder text
        // rather than null.
        return txt ? txt->getText() : "no default found";
    }
    const QByteArray attr = key.latin1() + '/';
    for (const Tag* tag = language->subTag(); tag; tag = tag->next()) {
        CRVX_ASSERT(Diagnostics::Error, strcmp(tag->getName(), "txt") == 0);
        if (attr == tag->getAttribute("attr", ""))
            return tag->getText();
    }
    return nullptr;
}

// Re-selecting the current language returns true without bumping the counter or emitting, so keyed
// texts keep their translations.
bool Basics::setActiveLanguage(const QString& name)
{
    const QByteArray wanted = name.toLatin1();
    const Tag* const current = activeLanguage.load();
    if (current && wanted == current->getAttribute("name", ""))
        return true;
    // Without a languages tree the loop is empty and every name fails.
    for (const Tag* tag = languages ? languages->subTag() : nullptr; tag; tag = tag->next()) {
        CRVX_ASSERT(Diagnostics::Error, strcmp(tag->getName(), "language") == 0);
        if (wanted == tag->getAttribute("name", "")) {
            // The pointer is stored before the counter is bumped, so a reader that sees the new
            // count also finds the new language.
            activeLanguage = tag;
            ++changeCount;
            emit languageChanged();
            return true;
        }
    }
    CRVX_LOG(Diagnostics::Warning, "language '%s' not found", qUtf8Printable(name));
    return false;
}

QString Basics::activeLanguageName() const
{
    const Tag* const language = activeLanguage.load();
    return language ? QString::fromLatin1(language->getAttribute("name", "")) : QString();
}

void Basics::replaceTranslation(const Tag* lang)
{
    // A tree without the active language leaves none active; that is tolerated here (the importer
    // hands over the current tree with its texts merged in, so it keeps every language), so later
    // exchanges and switches keep working.
    const Tag* const current = activeLanguage.load();
    // The name is copied out before the old tree is released, since current points into it.
    const QByteArray name = current ? QByteArray(current->getAttribute("name", "")) : QByteArray();
    if (lang != languages.get()) // handing the installed tree in again must not free it
        languages.reset(lang);
    // Cleared so that setActiveLanguage cannot return early on a tag of the old tree and instead
    // searches the new one.
    activeLanguage = nullptr;
    if (current)
        setActiveLanguage(QString::fromLatin1(name));
    // Emitted even when nothing was active or the name was not found, so listeners always learn of
    // the exchange; a successful activation above has already emitted once.
    emit languageChanged();
}
