#pragma once

#include "tools/bxmlc/SourceElement.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

class Report;

// Checks the basics document against its schema and its internal references, and collects what the
// rest of the compiler needs: every element path (for the PATH constants), the text-bearing paths
// with their default texts (for the translations) and the language codes of the language setting.
class BasicsChecker
{
public:
    struct Entry
    {
        QString path;
        int line = 0;
    };
    struct Translatable
    {
        QString path;
        int line = 0;
        QString defaultText;
    };

    // `pictures`: the picture names of the device bundle (without ":"); empty skips that check.
    BasicsChecker(const QString& file, const SourceElement& root, const QSet<QString>& pictures, Report& report);

    // The numbers of settings and of persistent settings the device expects (fixtures differ).
    void expectCounts(int settings, int persistent);

    void check();

    const std::vector<Entry>& paths() const { return entries; }
    const std::vector<Translatable>& translatables() const { return texts; }
    // "DE-DE", "EN-GB", ... in the order of the language setting's values.
    const QStringList& languageCodes() const { return languages; }

    static constexpr int deviceSettingCount = 66;
    static constexpr int devicePersistentCount = 35;

private:
    void walk(const SourceElement& element, const SourceElement* parent, const QString& path);
    void checkElement(const SourceElement& element, const SourceElement* parent);
    void checkAttributes(const SourceElement& element);
    void checkChildren(const SourceElement& element, const QString& path);
    void checkGlobalOrder();
    void checkMenu(const SourceElement& menu, const SourceElement* parent);
    void checkReferences(const SourceElement& element);
    void checkSettings();
    void checkSetting(const SourceElement& setting, const QSet<QString>& modes);
    void checkPictureReference(const SourceElement& element, const QString& attributeName);
    void checkSettingReference(const SourceElement& element, const QString& attributeName, bool needsValues);
    void collectLanguages();
    void checkPathNames();

    void error(const SourceElement& element, const QString& text);
    void error(int line, const QString& text);

    const QString file;
    const SourceElement& root;
    const QSet<QString> pictures;
    Report& report;

    std::vector<Entry> entries;
    std::vector<Translatable> texts;
    QHash<QString, const SourceElement*> settingsByName;
    QStringList languages;
    int settingCount = deviceSettingCount;
    int persistentCount = devicePersistentCount;
};
