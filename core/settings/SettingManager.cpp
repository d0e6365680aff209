/*
 * Owns every Setting built from the basics catalogue, registers itself as global::settingManager,
 * and persists the persistent ones in two forms: a block of fixed-size binary records and a signed
 * XML document. load tries the binary file first and falls back to the XML file, which is applied
 * setting by setting. A document from outside is checked, copied, and settled into the ventilation
 * limits with held values kept. Only then is it applied as one Configuration batch, with patient
 * type and mode set first. Saving the device's own XML file removes a binary file that an earlier
 * failed write left stale, and the language setting drives the active language of basics.
 */
#include "core/settings/SettingManager.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"
#include "core/settings/AtomicFile.h"
#include "core/settings/Md5Xml.h"
#include "core/settings/PersistentData.h"
#include "core/settings/RegularFile.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingLimits.h"
#include "core/settings/VentilationSettings.h"
#include "core/texts/Basics.h"
#include "resources/Path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

// The first contradiction among `values` (the settings' own values where it has none), held values
// left out as `held` leaves them, reported at `level` with its value and `outcome`.
const Setting* reportContradiction(const SettingLimits::Values& values, SettingLimits::Held held, int level,
                                   const char* outcome)
{
    // Starts as the live group. firstContradiction writes the group of the contradicting value,
    // and that group picks the value that is reported.
    int group = PatientPresets::LIVE;
    const Setting* const s = SettingLimits::firstContradiction(values, held, &group);
    if (s)
        SettingLimits::logContradiction(level, *s, group, SettingLimits::valueIn(values, *s, group), outcome);
    return s;
}

// The elements of `root` that set `setting`; when the document has none, the setting's own element is
// appended, so a value that moves is written whatever the document holds.
QList<QDomElement> elementsOf(QDomElement& root, const Setting& setting)
{
    QList<QDomElement> found;
    const QDomNodeList elements = root.elementsByTagName("setting");
    // Every element carrying the gid is collected, so a duplicated setting gets the moved value in
    // each of its copies.
    for (int i = 0; i < elements.count(); ++i) {
        const QDomElement e = elements.at(i).toElement();
        if (e.attribute("gid") == setting.getGid().qstring())
            found.append(e);
    }
    // getData fills the new element with the setting's current data. The caller then overwrites
    // only the attribute of the moved group, so the other groups keep the device's values.
    if (found.isEmpty()) {
        QDomElement own = root.ownerDocument().createElement("setting");
        setting.getData(own);
        found.append(root.appendChild(own).toElement());
    }
    return found;
}

// The settings a document sets before its others: a ventilated patient is carried into its patient group
// and mode first, so that the values the document holds for them are set in them.
constexpr const BasicsPath* appliedFirst[] = {&PATH::settings_patientType, &PATH::settings_ventilationMode};

// The "setting" elements below `root`, those of appliedFirst first (in its order), the others in
// document order.
QList<QDomElement> inApplyOrder(const QDomElement& root)
{
    QList<QDomElement> first;
    QList<QDomElement> others;
    const QDomNodeList elements = root.elementsByTagName("setting");
    for (int i = 0; i < elements.count(); ++i)
        others.append(elements.at(i).toElement());
    // The outer loop follows appliedFirst, so all patientType elements come before all
    // ventilationMode elements. Duplicates of one gid keep their document order among themselves.
    for (const BasicsPath* gid : appliedFirst) {
        for (auto e = others.begin(); e != others.end();) {
            if (e->attribute("gid") == gid->qstring()) {
                first.append(*e);
                // erase returns the following element, so the iterator only advances in the else
                // branch. Advancing here as well would skip an element.
                e = others.erase(e);
            } else {
                ++e;
            }
        }
    }
    // For example, a document order of vt, ventilationMode, patientType, peep becomes patientType,
    // ventilationMode, vt, peep.
    return first + others;
}

bool isPresent(const QString& file)
{
    return RegularFile::present(QFile::encodeName(file).constData());
}

QString softwareVersionText()
{
    // Without an IoManager, the text falls back to IoManager's own device version constant.
    // sameVersion compares against this text and getXML writes it.
    return global::ioManager ? global::ioManager->versionInfo.epcVersion
                             : QString::fromLatin1(IoManager::deviceSoftwareVersion);
}

unsigned softwareVersionNumber()
{
    // This number is passed to PersistentData for every binary block that is read or written.
    return unsigned(global::ioManager ? global::ioManager->versionInfo.epcVersionNumber
                                      : IoManager::deviceSoftwareVersionNumber);
}

} // namespace

// Both names start with '/', so persistencyFile appends them directly to a directory path.
const char* const SettingManager::Bfile = "/settings.bin";
const char* const SettingManager::Xfile = "/settings.xml";

SettingManager::SettingManager()
{
    // Only one manager may exist at a time, and other code reaches it through the global pointer.
    CRVX_ASSERT(Diagnostics::Error, global::settingManager == 0);
    global::settingManager = this;
}

SettingManager::~SettingManager()
{
    CRVX_ASSERT(Diagnostics::Error, global::settingManager == this);
    // The pointer is cleared only if it still points here, so a mismatched destruction does not
    // unregister another manager.
    if (global::settingManager == this)
        global::settingManager = nullptr;
}

QString SettingManager::persistencyFile(const char* name)
{
    // When no IoManager exists, the files live in IoManager's temporary directory.
    const QString dir = global::ioManager ? global::ioManager->persistencyPath() : IoManager::temporaryDirectory();
    return dir + QLatin1String(name);
}

void SettingManager::init(bool loadFiles)
{
    // A missing catalogue is reported, but init goes on with no settings.
    CRVX_UNEXPECTED(!readFromBasics());
    // The count is fixed here, before any file is read. saveBinary and loadBinary size the block
    // and count the records by it.
    persistentSettingsCount = int(persistentSettings().size());
    // Rules exist only when the catalogue has a ventilation mode. ventilation() asserts on this.
    if (getSetting(PATH::settings_ventilationMode, false))
        rules = std::make_unique<VentilationSettings>(*this);
    // A first start finds no settings file: that is information, not a fault.
    if (loadFiles && !load() && anySettingsFile())
        Diagnostics::callReturned(Diagnostics::Warning, Q_FUNC_INFO, __LINE__, "! load()", 1);
    Setting* const language = getSetting(PATH::settings_language, true);
    if (!language)
        return;
    // The language is connected after loading, so languageChanged is called once by hand to apply
    // the loaded value.
    CRVX_CALL(Diagnostics::Error,
              connect(language, &BasicSetting::changed, this, &SettingManager::languageChanged));
    languageChanged();
}

bool SettingManager::readFromBasics()
{
    QList<NameValue> children;
    // This fails when basics is missing or holds no "setting" list under the settings path.
    if (!global::basics || !global::basics->getTagList(PATH::settings, children, "setting")) {
        CRVX_LOG(Diagnostics::Warning, "failed to find settings.");
        return false;
    }
    for (const NameValue& child : children) {
        const BasicsPath gid = PATH::settings.join(BasicsPath(child.name));
        auto setting = std::make_unique<Setting>(gid);
        CRVX_CALL(Diagnostics::Error,
                  connect(setting.get(), &BasicSetting::changed, this, &SettingManager::settingChanged));
        // The map is keyed by the latin1 gid. A repeated child name replaces, and so destroys, the
        // Setting created before it.
        settings[gid.latin1()] = std::move(setting);
    }
    return true;
}

Setting* SettingManager::getSetting(const BasicsPath& gid, bool mustExist) const
{
    const auto found = settings.find(gid.latin1());
    // mustExist only decides whether a miss is logged. A miss always returns null.
    if (found != settings.end())
        return found->second.get();
    if (mustExist)
        CRVX_LOG(Diagnostics::Error, "no Setting with gid '%s' exists.", gid.latin1().constData());
    return nullptr;
}

VentilationSettings& SettingManager::ventilation() const
{
    // The assert reports a catalogue without a ventilation mode, but the pointer is dereferenced
    // anyway.
    CRVX_ASSERT(Diagnostics::Error, rules);
    return *rules;
}

QList<Setting*> SettingManager::allSettings() const
{
    QList<Setting*> all;
    for (const auto& entry : settings)
        all.append(entry.second.get());
    return all;
}

QList<Setting*> SettingManager::persistentSettings() const
{
    QList<Setting*> persistent;
    // The binary records are written and read in this iteration order, so saving and loading
    // depend on the same order of persistent settings.
    for (const auto& entry : settings) {
        if (entry.second->isPersistent())
            persistent.append(entry.second.get());
    }
    return persistent;
}

bool SettingManager::load()
{
    // The files hold the settings as the device saved them: nothing follows from them but the choices
    // of the saved mode.
    std::optional<VentilationSettings::Batch> batch;
    // The optional lets load run without rules. The batch lasts until load returns, after either
    // file's values are all set.
    if (rules)
        batch.emplace(*rules, VentilationSettings::Batch::Kind::AsSet);
    const QString binary = persistencyFile(Bfile);
    // A binary file that is present but rejected falls through to the XML file.
    if (isPresent(binary) && loadBinary(binary))
        return true;
    const QString xml = persistencyFile(Xfile);
    if (!isPresent(xml)) {
        CRVX_LOG(Diagnostics::Info, "no settings file in '%s': the factory settings apply",
                 qPrintable(QFileInfo(xml).path()));
        // Returning false with no file present is what init treats as a first start.
        return false;
    }
    // The fallback file is the device's own, so it is applied setting by setting: an element that
    // cannot be used costs that setting, not every other one.
    QDomDocument doc;
    // readSigned refuses an oversized, irregular, unreadable or badly signed file, and no setting
    // changes.
    if (!readSigned(xml, doc))
        return false;
    // firstStart is cleared as soon as a signed document is read, even if setXML then rejects some
    // elements.
    firstStart = false;
    // No version check applies here: the device's own file is used across software versions.
    return setXML(doc, false);
}

bool SettingManager::anySettingsFile()
{
    return isPresent(persistencyFile(Bfile)) || isPresent(persistencyFile(Xfile));
}

int SettingManager::recordedLastPatient(const Setting& setting) const
{
    // With rules, the last patient's value comes from what the rules recorded, otherwise from the
    // setting itself.
    return rules ? rules->recordedLastPatient(setting) : setting.getLastPatient();
}

// ---- binary file ------------------------------------------------------------------------------

bool SettingManager::saveBinary(const QString& file) const
{
    return saveBinary(file, nullptr);
}

bool SettingManager::saveBinary(const QString& file, QString* reason) const
{
    const QList<Setting*> persistent = persistentSettings();
    // The block holds persistentSettingsCount records of BinaryRecord::size bytes each, in the
    // order of persistentSettings.
    PersistentData block(unsigned(Setting::BinaryRecord::size * persistentSettingsCount), softwareVersionNumber(),
                         nullptr);
    int i = 0;
    for (const Setting* setting : persistent) {
        // The guard keeps writes inside the block if more persistent settings exist than were
        // counted at init. The assert below then reports the mismatch.
        if (i < persistentSettingsCount) {
            const Setting::BinaryRecord record = setting->getBinaryRecord(recordedLastPatient(*setting));
            record.toBytes(block.getData() + i * Setting::BinaryRecord::size);
        }
        ++i;
    }
    CRVX_ASSERT(Diagnostics::Error, i == persistentSettingsCount);
    // The records are built before the name is checked, so an empty name still costs the encoding
    // and fails.
    if (file.isEmpty()) {
        CRVX_LOG(Diagnostics::Warning, "fileName must be not empty.");
        if (reason)
            *reason = QStringLiteral("no file name");
        return false;
    }
    const bool written = block.write(QFile::encodeName(file).constData(), reason);
    // Only the device's own binary file is tracked. A failed write there marks it stale so that
    // saveXML removes it, and a successful write clears the mark.
    if (file == persistencyFile(Bfile))
        binaryStale = !written;
    if (!written) {
        CRVX_LOG(Diagnostics::Warning, "Error writing data.");
        return false;
    }
    return true;
}

void SettingManager::saveBinary() const
{
    // A failure is only reported. Callers that need the reason use trySaveBinary.
    CRVX_UNEXPECTED(! saveBinary( persistencyFile(Bfile) ));
}

bool SettingManager::trySaveBinary(QString* reason) const
{
    return saveBinary(persistencyFile(Bfile), reason);
}

bool SettingManager::loadBinary(const QString& file)
{
    PersistentData block(unsigned(Setting::BinaryRecord::size * persistentSettingsCount), softwareVersionNumber(),
                         nullptr);
    if (file.isEmpty()) {
        CRVX_LOG(Diagnostics::Warning, "fileName must be not empty.");
        return false;
    }
    if (!block.read(QFile::encodeName(file).constData())) {
        CRVX_LOG(Diagnostics::Warning, "Error reading data.");
        return false;
    }
    const QList<Setting*> persistent = persistentSettings();
    CRVX_ASSERT(Diagnostics::Error, persistent.size() == persistentSettingsCount);
    // The size check comes before any record is decoded. If it fails, no setting changes.
    if (persistent.size() != persistentSettingsCount)
        return false;
    // A file of the same version may still come from another catalogue (a changed limit): it is
    // rejected as a whole before anything is applied, and the XML file takes over.
    for (int i = 0; i < persistentSettingsCount; ++i) {
        const auto record = Setting::BinaryRecord::fromBytes(block.getData() + i * Setting::BinaryRecord::size);
        if (!persistent.at(i)->acceptsBinaryRecord(record)) {
            CRVX_LOG(Diagnostics::Warning, "record out of range for '%s', file rejected",
                     persistent.at(i)->getGid().latin1().constData());
            CRVX_LOG(Diagnostics::Warning, "Error reading data.");
            return false;
        }
    }
    int i = 0;
    for (Setting* setting : persistent) {
        // Each record is decoded again from the same bytes the validation pass accepted.
        setting->setBinaryRecord(Setting::BinaryRecord::fromBytes(block.getData() + i * Setting::BinaryRecord::size));
        ++i;
    }
    CRVX_ASSERT(Diagnostics::Error, i == persistentSettingsCount);
    // firstStart stays set when both passes are skipped by an early return.
    firstStart = false;
    return true;
}

// ---- XML file and configuration exchange -------------------------------------------------------

QDomDocument SettingManager::getXML(bool excludeLocal) const
{
    QDomDocument doc;
    QDomElement root = doc.createElement("settings");
    // The version attribute is what sameVersion later compares, as an exact string.
    root.setAttribute("version", softwareVersionText());
    doc.appendChild(root);
    for (const Setting* setting : persistentSettings()) {
        if (excludeLocal && setting->isLocal())
            continue;
        QDomElement e = doc.createElement("setting");
        // The last patient's value is taken the same way as for the binary records.
        setting->getData(e, recordedLastPatient(*setting));
        root.appendChild(e);
    }
    return doc;
}

bool SettingManager::setXML(const QDomDocument& doc, bool checkVersion)
{
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("settings")) {
        CRVX_LOG(Diagnostics::Warning, "error: root element name is '%s' which is not 'settings'",
                 qUtf8Printable(Diagnostics::printable(root.tagName())));
        return false;
    }
    // The version is checked only on request. load passes false, and importXML passes its caller's
    // choice.
    if (checkVersion && !sameVersion(root))
        return false;
    // The document is one configuration: one change of the patient group and mode, with its values.
    std::optional<VentilationSettings::Batch> batch;
    // The whole document runs in one Configuration batch, so the patient group and mode change
    // once, together with their values.
    if (rules)
        batch.emplace(*rules, VentilationSettings::Batch::Kind::Configuration);
    bool result = true;
    // patientType and mode are set first, so the values that follow are set in the document's
    // group and mode.
    for (const QDomElement& e : inApplyOrder(root)) {
        const QString gid = e.attribute("gid");
        Setting* const setting = getSetting(BasicsPath(gid), false);
        // Unknown and non-persistent elements are logged and skipped without failing the document.
        if (!setting) {
            CRVX_LOG(Diagnostics::Warning, "setting '%s' no longer exists", qUtf8Printable(Diagnostics::printable(gid)));
        } else if (!setting->isPersistent()) {
            CRVX_LOG(Diagnostics::Warning, "Setting '%s' is no longer persistent", qPrintable(gid));
        } else if (!setting->setData(e)) {
            result = false;
        }
    }
    return result;
}

bool SettingManager::checkXML(const QDomDocument& doc) const
{
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("settings")) {
        CRVX_LOG(Diagnostics::Warning, "error: root element name is '%s' which is not 'settings'",
                 qUtf8Printable(Diagnostics::printable(root.tagName())));
        return false;
    }
    bool parsed = true;
    int known = 0;
    const QDomNodeList elements = root.elementsByTagName("setting");
    for (int i = 0; i < elements.count(); ++i) {
        const QDomElement e = elements.at(i).toElement();
        const Setting* const setting = getSetting(BasicsPath(e.attribute("gid")), false);
        if (!setting || !setting->isPersistent())
            continue;
        ++known;
        // checkData is called before the && so that every element is checked and logged, even
        // after an earlier one failed.
        parsed = setting->checkData(e) && parsed;
    }
    if (known == 0)
        CRVX_LOG(Diagnostics::Warning, "no persistent setting in the document");
    // A document that names no known persistent setting is refused even though nothing in it
    // failed.
    return parsed && known > 0;
}

bool SettingManager::sameVersion(const QDomElement& root)
{
    if (root.attribute("version") == softwareVersionText())
        return true;
    CRVX_LOG(Diagnostics::Info, "version mismatch: got '%s', expected '%s'",
             qUtf8Printable(Diagnostics::printable(root.attribute("version"))), qPrintable(softwareVersionText()));
    return false;
}

SettingManager::ImportResult SettingManager::importXML(const QDomDocument& doc, bool checkVersion)
{
    // A document is refused before it is copied if its structure, data or version does not fit.
    if (!checkXML(doc) || (checkVersion && !sameVersion(doc.documentElement())))
        return ImportResult::Refused;
    // The deep copy leaves the caller's document unchanged while settling rewrites attributes.
    QDomDocument settled = doc.cloneNode(true).toDocument();
    // A contradiction that settling could not resolve leaves every setting as it was.
    if (!keepWithinLimits(settled))
        return ImportResult::Contradicting;
    return setXML(settled, checkVersion) ? ImportResult::Applied : ImportResult::Refused;
}

bool SettingManager::keepWithinLimits(QDomDocument& doc) const
{
    QDomElement root = doc.documentElement();
    SettingLimits::Values values;
    const QDomNodeList elements = root.elementsByTagName("setting");
    for (int i = 0; i < elements.count(); ++i) {
        const QDomElement e = elements.at(i).toElement();
        const Setting* const setting = getSetting(BasicsPath(e.attribute("gid")), false);
        // Values are keyed by gid and group. Settings absent from the document count with their
        // own values in settle.
        if (setting && setting->isPersistent())
            setting->addDataValues(e, values);
    }
    // What the device holds comes back as it was; the values the document's mode hides and the last
    // patient's are kept as given until a mode change or the previous patient's start breathes them.
    const std::vector<SettingLimits::Move> moves = SettingLimits::settle(values, SettingLimits::Held::Keep);
    SettingLimits::logMoves(moves);
    // Each move writes its final value into its group's attribute. For example, a live peep moved
    // from 12 to 10 sets dataAttribute(-1) to 10 on each peep element.
    for (const SettingLimits::Move& move : moves) {
        for (QDomElement& e : elementsOf(root, *move.setting))
            e.setAttribute(Setting::dataAttribute(move.group), move.to);
    }
    // The result is true only when no contradiction is left with held values kept. Any that
    // remains is logged as a warning with no outcome text.
    return !reportContradiction(values, SettingLimits::Held::Keep, Diagnostics::Warning, "");
}

bool SettingManager::readSigned(const QString& file, QDomDocument& doc)
{
    // One byte more than a document may have is enough to refuse an oversized file unread.
    QByteArray text;
    // Reading at most one byte beyond the limit lets an oversized file be detected without reading
    // all of it.
    const RegularFile::Result read = RegularFile::read(QFile::encodeName(file).constData(), Md5Xml::maxDocumentSize + 1, text);
    if (read == RegularFile::Result::NotRegular) {
        CRVX_LOG(Diagnostics::Warning, "'%s' is no regular file, not read.", qPrintable(file));
        return false;
    }
    // Any result other than Read counts as a failure to open.
    if (read != RegularFile::Result::Read) {
        CRVX_LOG(Diagnostics::Warning, "error: failed to open file '%s'", qPrintable(file));
        return false;
    }
    // verify checks the signature and fills doc only through Md5Xml.
    return Md5Xml::verify(text, doc);
}

bool SettingManager::loadXML(QString file, bool checkVersion)
{
    // An empty name means the device's own file.
    if (file.isEmpty())
        file = persistencyFile(Xfile);
    QDomDocument doc;
    // firstStart is cleared only when the document was actually applied.
    if (!readSigned(file, doc) || importXML(doc, checkVersion) != ImportResult::Applied)
        return false;
    firstStart = false;
    return true;
}

bool SettingManager::saveXML(QString file, bool excludeLocal) const
{
    if (file.isEmpty())
        file = persistencyFile(Xfile);
    // "<file>~" is the device's own only beside its own settings file; anywhere else it may be a file of
    // somebody else's.
    const AtomicFile::Temporary temporary =
        file == persistencyFile(Xfile) ? AtomicFile::Temporary::Tilde : AtomicFile::Temporary::Unique;
    // The signed document is written atomically, so a failed write leaves the previous file in
    // place.
    if (!AtomicFile::write(QFile::encodeName(file).constData(), Md5Xml::sign(getXML(excludeLocal)), temporary)) {
        CRVX_LOG(Diagnostics::Warning, "failed to save to file '%s'", qPrintable(file));
        return false;
    }
    // A stale binary file would win over this newer XML on the next load. It is removed only after
    // a successful, complete save of the device's own file.
    if (binaryStale && file == persistencyFile(Xfile) && !excludeLocal) {
        const QString binary = persistencyFile(Bfile);
        // A missing binary file counts as removed. A failed removal keeps binaryStale set, so the
        // next save tries again.
        if (QFile::exists(binary) && !QFile::remove(binary))
            CRVX_LOG(Diagnostics::Warning, "failed to remove '%s', which is older than '%s'", qPrintable(binary),
                     qPrintable(file));
        else
            binaryStale = false;
    }
    return true;
}

// ---- language ---------------------------------------------------------------------------------

void SettingManager::languageChanged()
{
    const Setting* const language = getSetting(PATH::settings_language, true);
    // Without basics there is nothing to switch, and the call does nothing.
    if (!language || !global::basics)
        return;
    const QString code = getLanguageCode(language->getValuePath());
    if (!global::basics->setActiveLanguage(code))
        CRVX_LOG(Diagnostics::Error, "failed to set language to '%s' / '%s'", qPrintable(code),
                 qPrintable(language->getValueText().qstring()));
}

QString SettingManager::getLanguageCode(const BasicsPath& valuePath)
{
    // A dash goes after the first two characters, so "deCH" becomes "de-CH" and "en" becomes
    // "en-". Shorter codes stay as they are.
    QString code = valuePath.lastElement().qstring();
    if (code.size() >= 2)
        code.insert(2, QLatin1Char('-'));
    return code;
}
