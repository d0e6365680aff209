#pragma once

#include "core/diagnostics/Global.h"
#include "core/texts/BasicsPath.h"
#include "core/texts/NameValue.h"
#include "core/texts/Tag.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <list>

// The read-only repository: the basics document (settings, menus, encoder fields, fixed texts) and
// the translations of its texts, with the active language. Created once per switch-on; the one
// instance is global::basics.
class Basics : public QObject
{
    Q_OBJECT

public:
    Basics(const QString& basicsFile, const QString& languagesFile, QObject* parent = nullptr);
    ~Basics() override;

    // The entry's attributes in record order, then "gid" (its path), "lid" (its last path component,
    // only when it has no "lid" of its own) and "text" (translatable, only when it has a txt child).
    bool getTagAttributes(const BasicsPath& path, QList<NameValue>& attributes) const;
    // The first attribute of that name as listed above; a default NameValue when there is none.
    NameValue getTagAttribute(const BasicsPath& path, const QString& name) const;
    // The entry's child elements other than txt (only those named `tagName` when given): each as its
    // path component and, as value, its element name.
    bool getTagList(const BasicsPath& path, QList<NameValue>& children, const char* const tagName = nullptr) const;
    // Every element with a txt child, in document order.
    std::list<BasicsPath> getAllTranslatables() const;

    // The UTF-8 text of `key` in the active language (null when that language lacks it); with no
    // language active the document's own default text.
    const char* getTranslation(const BasicsPath& key) const;
    bool setActiveLanguage(const QString& name);
    // The code of the active language ("EN-GB"); empty while none is active.
    QString activeLanguageName() const;
    // The installed languages tree (the translations of every language); null without one.
    const Tag* translations() const { return languages.get(); }
    // Incremented by every successful activation; translated strings compare it with their stamp.
    int languageChangeCount() const { return changeCount.load(); }

signals:
    void languageChanged();

public slots:
    // Takes over a new languages tree (allocated as one char[] buffer) and activates the current
    // language in it again when it has one.
    void replaceTranslation(const Tag* lang);

private:
    static TagTree loadBXML(const QString& file);
    const Tag* findEntry(const BasicsPath& path) const;

    static const char* const lidName;
    static const char* const gidName;

    TagTree repository;
    TagTree languages;
    // Read by the copy thread's translations while the GUI thread switches languages.
    std::atomic<const Tag*> activeLanguage{nullptr};
    std::atomic<int> changeCount{0};
};
