#pragma once

#include "core/texts/BasicsPath.h"

#include <QByteArray>
#include <QDomDocument>
#include <QList>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

class BasicSetting;
class Setting;
class VentilationSettings;

// Owns every setting of the device (one per entry of the repository's settings section), gives access
// to them by path, relays their changes as one signal, loads them at start-up ("/settings.bin", else
// "/settings.xml"), saves them, and keeps the repository's active language in step with the language
// setting. The one instance is global::settingManager.
class SettingManager : public QObject
{
    Q_OBJECT

public:
    SettingManager();
    ~SettingManager() override;

    void init(bool load);
    // Null for an unknown gid; with mustExist that is an error.
    Setting* getSetting(const BasicsPath& gid, bool mustExist = true) const;
    // Every setting in gid order (the order of both settings files).
    QList<Setting*> allSettings() const;
    // The rules that tie the live ventilation settings together; built by init.
    VentilationSettings& ventilation() const;
    bool isFirstStart() const { return firstStart; }
    int getPersistentSettingsCount() const { return persistentSettingsCount; }

    // The start-up load: "/settings.bin", else "/settings.xml" applied setting by setting. Whatever the
    // device saved is loaded as saved, silently: every start of a patient sets the live values anew,
    // and the values a mode hides and the last patient's are settled when they are breathed.
    bool load();
    bool loadBinary(const QString& file);
    // A document from outside (the configuration import), applied with importXML. An empty name means
    // the persistency path's "/settings.xml".
    bool loadXML(QString file, bool checkVersion);
    // The files and documents hold the last patient's values as VentilationSettings records them: the
    // ventilated patient's while one is ventilated.
    void saveBinary() const;
    bool saveBinary(const QString& file) const;
    // saveBinary() for callers that report the outcome: false with a short reason in `reason`.
    bool trySaveBinary(QString* reason) const;
    // Written atomically; false when the file could not be written completely. Once the fallback
    // file is written after a failed binary save, the binary file, now older, is removed, so the next
    // start does not read it first.
    bool saveXML(QString file, bool excludeLocal) const;
    QDomDocument getXML(bool excludeLocal) const;
    bool setXML(const QDomDocument& doc, bool checkVersion);
    // Whether setXML would apply all of `doc`: the root is "settings", it holds at least one known
    // persistent setting, and every attribute of those parses. What fails is reported; nothing changes.
    bool checkXML(const QDomDocument& doc) const;

    enum class ImportResult {
        Applied,
        Refused, // checkXML fails, or with checkVersion the version is another
        Contradicting, // values that contradict each other and cannot be settled (SettingLimits::settle)
    };
    // A document from outside (the card's import, the service line's), applied whole or not at all.
    // Values a patient breathes (the live values of the document's mode, the emergency presets) that
    // contradict the others are applied as the encoders would set them, each with a warning, unless
    // the device holds them now: what the device wrote comes back unchanged. The values the mode hides
    // and the last patient's are kept as given. What fails is reported; when it is not applied
    // nothing changes.
    ImportResult importXML(const QDomDocument& doc, bool checkVersion);

    // "settings/language/ENGB" gives "EN-GB".
    static QString getLanguageCode(const BasicsPath& valuePath);

    static const char* const Bfile;
    static const char* const Xfile;

signals:
    void settingChanged(const BasicSetting& setting, int oldValue);

private slots:
    void languageChanged();

private:
    bool readFromBasics();
    // Whether the root's "version" is the running software's; a mismatch is reported.
    static bool sameVersion(const QDomElement& root);
    QList<Setting*> persistentSettings() const;
    static QString persistencyFile(const char* name);
    // Whether anything lies under a settings file name (a first start has neither).
    static bool anySettingsFile();
    // Reads a signed settings file into `doc`; false (reported) when it is no regular file, cannot be
    // read or fails its digest.
    static bool readSigned(const QString& file, QDomDocument& doc);
    // Moves the values of `doc` that a patient breathes, that the device does not hold now and that
    // contradict the others into their limits (SettingLimits::settle), each reported; false (reported)
    // when one is left in a contradiction.
    bool keepWithinLimits(QDomDocument& doc) const;
    // The last patient's value of `setting` as the files and documents hold it (VentilationSettings).
    int recordedLastPatient(const Setting& setting) const;

    // Ordered by the gid's bytes, so "settings/pAsb" comes before "settings/patientType".
    std::map<QByteArray, std::unique_ptr<Setting>> settings;
    std::unique_ptr<VentilationSettings> rules;
    bool saveBinary(const QString& file, QString* reason) const;

    bool firstStart = true;
    int persistentSettingsCount = 0;
    // The binary file missed a save: it holds older values than the settings.
    mutable bool binaryStale = false;
};
