/*
 * Tests SettingManager's two settings files in the temporary folder: the binary "/settings.bin",
 * which a start tries first, and the signed XML "/settings.xml", its fallback and also the export
 * format. Expected bytes are built here independently: the defaults table gives each persistent
 * setting's record and element in file order, referenceChecksum restates the binary checksum, and
 * MD5 comments come from QCryptographicHash. Files are planted by saving from one SettingsFixture,
 * edited as bytes or text, then read at start by a second fixture built with loadFiles true.
 * Results are checked through setting values, exact file bytes and the warnings the recording I/O
 * manager collected. init() removes the four settings files before every test, so no test sees
 * another's.
 */
#include "core/settings/Md5Xml.h"
#include "core/settings/PersistentData.h"
#include "core/settings/SettingLimits.h"
#include "core/settings/VentilationSettings.h"
#include "tests/core/settings/SettingsFixture.h"
#include "tests/support/FailedChecks.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QDomDocument>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <iterator>

#include <sys/stat.h>

namespace {

// The persistent settings in file order with their defaults and emergency presets (none: -1).
struct DefaultRow
{
    // Its gid is "settings/" followed by this name.
    const char* name;
    int value;
    // Emergency presets per patient group, -1 where the setting has none.
    int infant;
    int child;
    int adult;
    // Left out of an export when excludeLocal is true.
    bool local;
};

// Thirty-five rows; at 24 bytes a record, with a 4-byte version and a 4-byte checksum, the binary
// file is 4 + 35 * 24 + 4 = 848 bytes. Seven rows are local, so an export holds 28 elements.
constexpr DefaultRow defaults[] = {
    {"airmix", 0, 0, 0, 0, false},          {"audioVolume", 50, -1, -1, -1, false},
    {"brightness", 80, -1, -1, -1, false},  {"constFlow", 0, -1, -1, -1, false},
    {"cprModeStart", 0, -1, -1, -1, false}, {"cprPMaxAlarm", 1, -1, -1, -1, false},
    {"cprPause", 4, -1, -1, -1, false},     {"cprTick", 0, -1, -1, -1, false},
    {"cprTickFreq", 100, -1, -1, -1, false}, {"cprTickStart", 0, -1, -1, -1, false},
    {"filterLifetime", 86400, -1, -1, -1, true}, {"filterLoad", 100, -1, -1, -1, false},
    {"freq", 12, 30, 20, 12, false},        {"i2e", 37, 37, 37, 37, false},
    {"language", 0, -1, -1, -1, false},     {"lastFunctioncheck", 0, -1, -1, -1, true},
    {"maintenance", 0, -1, -1, -1, true},   {"optQXT", 1, -1, -1, -1, false},
    {"pAsb", 0, -1, -1, -1, false},         {"pInsp", 10, -1, -1, -1, false},
    {"pMax", 30, 20, 25, 30, false},        {"pMaxCpr", 30, 20, 25, 30, false},
    {"patientType", 0, -1, -1, -1, false},  {"peep", 0, 0, 0, 0, false},
    {"peepWarning", 11, -1, -1, -1, false}, {"pinOpMode", 0, -1, -1, -1, false},
    {"powerCycles", 0, -1, -1, -1, true},   {"serialDevice", 0, -1, -1, -1, true},
    {"serialMainboard", 0, -1, -1, -1, true}, {"triggerInsp", 0, -1, -1, -1, false},
    {"triggerOn", 0, -1, -1, -1, false},    {"uptime", 0, -1, -1, -1, true},
    {"ventilationMode", 2, -1, -1, -1, false}, {"vt", 600, 100, 200, 600, false},
    {"vtKg", 6, -1, -1, -1, false},
};

// A record is six little-endian 32-bit words: value, a word that is zero for defaults, the infant,
// child and adult presets, and the last patient's value.
constexpr int recordSize = 24;
// Record indices are positions in defaults: vt is row 33, so its value starts at byte 4 + 33 * 24
// = 796.
constexpr int vtRecord = 33;
constexpr int airmixRecord = 0;
constexpr int pMaxRecord = 20;
constexpr int peepRecord = 23;

// The fields of a binary record, by the attribute of the XML element that holds the same value.
int recordOffset(const QByteArray& attribute)
{
    // last_patient is the sixth word and emergency_adult the fifth; any other attribute, value
    // included, maps to the first.
    if (attribute == "last_patient")
        return 20;
    if (attribute == "emergency_adult")
        return 16;
    return 0;
}

// The value of `setting` that the XML attribute `attribute` holds.
int heldValue(const Setting& setting, const QByteArray& attribute)
{
    // Reads the same field through the Setting, so one check serves a value planted in either file
    // kind.
    if (attribute == "last_patient")
        return setting.getLastPatient();
    if (attribute == "emergency_adult")
        return setting.get(PatientPresets::ADULT);
    return setting.get();
}

// The checksum rule written out independently of the code under test.
quint32 referenceChecksum(quint32 sum, const QByteArray& data)
{
    for (const char c : data) {
        // Each byte is added, then the sum shifts left one bit and takes 1 in bit 0 when bit 31
        // was clear; unsigned overflow just wraps.
        const quint32 x = sum + quint8(c);
        sum = (x << 1) | ((x & 0x80000000u) ? 0u : 1u);
    }
    return sum;
}

QByteArray word(qint32 v)
{
    QByteArray bytes(4, '\0');
    // Little-endian, as the binary file stores its words.
    qToLittleEndian<qint32>(v, bytes.data());
    return bytes;
}

QByteArray expectedBinary()
{
    QByteArray data;
    for (const DefaultRow& row : defaults) {
        // Defaults write the value, a zero word, the presets with -1 as 0, and the value again as
        // the last patient's.
        data += word(row.value) + QByteArray(4, '\0');
        data += word(qMax(row.infant, 0)) + word(qMax(row.child, 0)) + word(qMax(row.adult, 0)) + word(row.value);
    }
    // The checksum covers the records only, seeded with the version 3601.
    return word(3601) + data + word(qint32(referenceChecksum(3601, data)));
}

QByteArray expectedXml(bool excludeLocal)
{
    // Attribute order, spacing and line ends must match saveXML byte for byte.
    QByteArray text = "<settings version=\"3601\">\n";
    for (const DefaultRow& row : defaults) {
        if (excludeLocal && row.local)
            continue;
        const QByteArray v = QByteArray::number(row.value);
        text += " <setting gid=\"settings/" + QByteArray(row.name) + "\" value=\"" + v + "\" last_patient=\"" + v + '"';
        // Only settings with presets get the preset attributes and preset_loaded.
        if (row.infant >= 0)
            text += " emergency_infant=\"" + QByteArray::number(row.infant) + "\" emergency_child=\""
                    + QByteArray::number(row.child) + "\" emergency_adult=\"" + QByteArray::number(row.adult)
                    + "\" preset_loaded=\"0\"";
        text += "/>\n";
    }
    text += "</settings>\n";
    // Signs the text by appending the hex MD5 of everything before the comment.
    return text + "<!--" + QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex() + "-->\n";
}

// `body` with the comment that anyone can compute.
QByteArray signedText(const QByteArray& body)
{
    return body + "<!--" + QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex() + "-->\n";
}

QByteArray readAll(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    // Truncate so a shorter planted file can't keep an older tail.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A fallback XML file whose vt differs from the binary file's.
void writeFallbackXml(int vt)
{
    // Factory values except vt; the empty name saves to "/settings.xml", which later tests read as
    // the fallback file.
    SettingsFixture f;
    f["vt"].set(vt);
    QVERIFY(f.manager->saveXML(QString(), false));
}

QByteArray withChecksum(QByteArray file)
{
    // The bytes between the version word and the checksum word; the seed is the version in the
    // first four bytes, so a planted version keeps a valid checksum.
    const QByteArray data = file.mid(4, file.size() - 8);
    file.replace(file.size() - 4, 4, word(qint32(referenceChecksum(qFromLittleEndian<quint32>(file.constData()), data))));
    return file;
}

} // namespace

// "/settings.bin" and "/settings.xml": exact bytes, the fall-back order and every kind of damage,
// the configuration export and import.
class TestSettingFiles : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so each starts without settings files.
    void init() { SettingsFixture::removeFiles(); }
    void checksumRule_data();
    void checksumRule();
    void everyByteSurvives();
    void binaryLayoutOfDefaults();
    void binaryRoundTripIsSilent();
    void damagedBinaryFallsBackToXml_data();
    void damagedBinaryFallsBackToXml();
    void noUsableFileKeepsDefaults_data();
    void noUsableFileKeepsDefaults();
    void plantedLinksAreNotFollowed_data();
    void plantedLinksAreNotFollowed();
    void xmlExactForm();
    void verify_data();
    void verify();
    void importRefusesUnsignedOrForeign_data();
    void importRefusesUnsignedOrForeign();
    void oversizedFileIsNotRead();
    void contradictingImportIsSettled();
    void heldValuesComeBackOthersMoveAroundThem();
    void hiddenAndLastPatientValuesAreKeptUntilBreathed();
    void contradictingFilesLoadAtStart_data();
    void contradictingFilesLoadAtStart();
    void deviceStatesComeBackUnchanged_data();
    void deviceStatesComeBackUnchanged();
    void setXmlAppliesWhatItCan();
    void partlyBrokenImportIsRefusedWhole_data();
    void partlyBrokenImportIsRefusedWhole();
    void fallbackFileIsAppliedSettingBySetting();
    void namelessValuesFallBackAtStart_data();
    void namelessValuesFallBackAtStart();
    void documentTextIsLoggedEscaped();
    void failedWritesAreReported();
    void staleBinaryGivesWayToNewerXml();
};

void TestSettingFiles::checksumRule_data()
{
    QTest::addColumn<uint>("version");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<uint>("checksum");
    QTest::newRow("empty is the version") << 3601u << QByteArray() << 3601u;
    // 1 + 0x80 = 0x81, shifted 0x102, and bit 31 was clear, so the result is 0x103.
    QTest::newRow("bit 31 clear adds one") << 1u << QByteArray("\x80", 1) << 0x103u;
    // 0x80000000 + 0 shifts to 0, and bit 31 was set, so nothing is added.
    QTest::newRow("bit 31 set adds nothing") << 0x80000000u << QByteArray(1, '\0') << 0u;
    // 0xFFFFFFFF + 1 wraps to 0, giving 1; then 1 + 0 shifts to 2 plus 1, giving 3.
    QTest::newRow("wraps") << 0xFFFFFFFFu << QByteArray("\x01\x00", 2) << 3u;
}

void TestSettingFiles::checksumRule()
{
    QFETCH(uint, version);
    QFETCH(QByteArray, data);
    // The block covers the row's data with the version as seed, so the empty row gives the version
    // itself.
    const PersistentData block(unsigned(data.size()), version, data.constData());
    QTEST(block.checksum(), "checksum");
    QCOMPARE(block.checksum(), referenceChecksum(version, data));
}

void TestSettingFiles::everyByteSurvives()
{
    RecordingIoManager io;
    QByteArray all;
    // All 256 byte values, so a zero, line end or high bit changed by writing or reading would
    // show.
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const QByteArray name = QFile::encodeName(SettingsFixture::file("/block.bin"));
    QVERIFY(PersistentData(256, 7, all.constData()).write(name.constData()));
    // A 256-byte block with version 7 and no data given; read supplies the bytes compared below.
    PersistentData back(256, 7, nullptr);
    QVERIFY(back.read(name.constData()));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(back.getData()), 256), all);
    // A successful write leaves no "~" temporary file.
    QVERIFY(!QFile::exists(SettingsFixture::file("/block.bin~")));
    QVERIFY(io.lines.isEmpty());
}

void TestSettingFiles::binaryLayoutOfDefaults()
{
    SettingsFixture f;
    // The catalogue must hold exactly the table's settings, or every record offset here would
    // shift.
    QCOMPARE(f.manager->getPersistentSettingsCount(), int(std::size(defaults)));
    f.manager->saveBinary();
    const QByteArray bytes = readAll(SettingsFixture::file("/settings.bin"));
    QCOMPARE(bytes.size(), 848);
    QCOMPARE(bytes, expectedBinary());
    QVERIFY(!QFile::exists(SettingsFixture::file("/settings.bin~")));
    QVERIFY(f.io.lines.isEmpty());
}

void TestSettingFiles::binaryRoundTripIsSilent()
{
    {
        SettingsFixture f;
        f["vt"].set(450);
        f["vt"].set(250, PatientPresets::CHILD);
        // Sets the loaded mark directly, without loading presets, so only the file carries it
        // back.
        f["vt"].getPresets().loaded = true;
        // A setting without emergency presets keeps the mark of its kept value too.
        f["pInsp"].getPresets().loaded = true;
        f["language"].set(1);
        f.manager->saveBinary();
    }
    // Reserved bytes are ignored when read and written as 0.
    QByteArray file = readAll(SettingsFixture::file("/settings.bin"));
    // Byte 5 of vt's record lies in its second word; withChecksum keeps the file valid, so only
    // that byte differs.
    file[4 + vtRecord * recordSize + 5] = 'x';
    writeAll(SettingsFixture::file("/settings.bin"), withChecksum(file));

    SettingsFixture f;
    // Counts every settingChanged the manager relays; loading values equal to those written must
    // emit none.
    const auto relayed = countChanges(f.manager.get(), &SettingManager::settingChanged);
    QVERIFY(f.manager->load());
    QCOMPARE(relayed->count, 0);
    QVERIFY(!f.manager->isFirstStart());
    QCOMPARE(f["vt"].get(), 450);
    QCOMPARE(f["vt"].get(PatientPresets::CHILD), 250);
    QVERIFY(f["vt"].getPresets().loaded);
    QVERIFY(f["pInsp"].getPresets().loaded);
    QVERIFY(!f["pAsb"].getPresets().loaded);
    QCOMPARE(f["language"].get(), 1);
    f.manager->saveBinary();
    // The rewritten file equals the planted one with byte 5 back to 0.
    QCOMPARE(readAll(SettingsFixture::file("/settings.bin")), withChecksum(file.replace(4 + vtRecord * recordSize + 5, 1, QByteArray(1, '\0'))));
    QVERIFY(f.io.lines.isEmpty());
}

void TestSettingFiles::damagedBinaryFallsBackToXml_data()
{
    QTest::addColumn<int>("damage");
    QTest::addColumn<QByteArray>("warning");
    QTest::addColumn<int>("vt"); // the value that wins
    // vt tells which file won: 450 is the fallback XML's, 500 the binary file's.
    QTest::newRow("missing") << 0 << QByteArray() << 450;
    QTest::newRow("named pipe") << 7 << "'" + QFile::encodeName(SettingsFixture::file("/settings.bin")) + "' is no regular file"
                                << 450;
    QTest::newRow("wrong version") << 1 << QByteArray("version mismatch: read 3500, expected 3601") << 450;
    QTest::newRow("one record short") << 2 << QByteArray("is.read() failed.") << 450;
    QTest::newRow("flipped data byte") << 3 << QByteArray("chksum is wrong.") << 450;
    QTest::newRow("record out of range") << 4 << QByteArray("record out of range for 'settings/airmix'") << 450;
    // Bytes after the checksum are ignored, so the binary file's 500 wins and nothing is reported.
    QTest::newRow("longer file is accepted") << 5 << QByteArray() << 500;
}

void TestSettingFiles::damagedBinaryFallsBackToXml()
{
    QFETCH(int, damage);
    QFETCH(QByteArray, warning);
    // Fallback XML with vt 450 first, then the binary file with 500, so the value read shows which
    // file was used.
    writeFallbackXml(450);
    {
        SettingsFixture f;
        f["vt"].set(500);
        f.manager->saveBinary();
    }
    const QString name = SettingsFixture::file("/settings.bin");
    QByteArray file = readAll(name);
    switch (damage) {
    case 0: QFile::remove(name); break;
    // Version 3500 with the checksum recomputed, so only the version is wrong.
    case 1: writeAll(name, withChecksum(file.replace(0, 4, word(3500)))); break;
    // Drops the checksum and the last record, so the reader runs out of bytes.
    case 2: writeAll(name, file.left(file.size() - 4 - recordSize)); break;
    // Flips bit 0 of vt's first value byte and leaves the checksum as it was.
    case 3: file[4 + vtRecord * recordSize] = char(file[4 + vtRecord * recordSize] ^ 0x01); writeAll(name, file); break;
    // 7 in airmix's value word with a valid checksum: the record reads but is out of range.
    case 4: writeAll(name, withChecksum(file.replace(4 + airmixRecord * recordSize, 4, word(7)))); break;
    case 5: writeAll(name, file + "trailing"); break;
    // A FIFO where the file was; the start must not wait on it.
    case 7: QFile::remove(name); QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0); break;
    }

    SettingsFixture f(true);
    QTEST(f["vt"].get(), "vt");
    // airmix is 0 in both files, so it stays 0 whichever file was used.
    QCOMPARE(f["airmix"].get(), 0);
    QVERIFY(!f.manager->isFirstStart());
    QCOMPARE(f.io.fatalStops, 0);
    const QByteArrayList warnings = f.io.messages(Diagnostics::Warning);
    if (warning.isEmpty()) {
        QVERIFY(warnings.isEmpty());
    } else {
        // A rejected binary file logs its reason first, then "Error reading data.".
        QVERIFY2(warnings.size() == 2, warnings.join('\n'));
        QVERIFY2(warnings.at(0).startsWith('"' + warning), warnings.at(0));
        QCOMPARE(warnings.at(1), QByteArray("\"Error reading data.\""));
    }
}

void TestSettingFiles::noUsableFileKeepsDefaults_data()
{
    QTest::addColumn<int>("planted"); // at settings.xml, with no binary file
    QTest::addColumn<QByteArray>("warning"); // empty: a first start, which is no fault
    const QByteArray xml = QFile::encodeName(SettingsFixture::file("/settings.xml"));
    QTest::newRow("first start") << 0 << QByteArray();
    QTest::newRow("named pipe") << 1 << "\"'" + xml + "' is no regular file, not read.\"";
    QTest::newRow("directory") << 2 << "\"'" + xml + "' is no regular file, not read.\"";
    QTest::newRow("damaged") << 3 << QByteArray("\"mismatch: ");
}

void TestSettingFiles::noUsableFileKeepsDefaults()
{
    QFETCH(int, planted);
    QFETCH(QByteArray, warning);
    const QString xml = SettingsFixture::file("/settings.xml");
    switch (planted) {
    // With no binary file, the start has only this entry at "/settings.xml" to read.
    case 1: QCOMPARE(::mkfifo(QFile::encodeName(xml).constData(), 0600), 0); break;
    case 2: QVERIFY(QDir().mkpath(xml)); break;
    // 100 bytes with no valid signature comment.
    case 3: writeAll(xml, QByteArray(100, 'x')); break;
    }
    {
        SettingsFixture f(true); // returns: nothing waits on the pipe
        QVERIFY(f.manager->isFirstStart());
        QCOMPARE(f["vt"].get(), 600);
        const QByteArrayList warnings = f.io.messages(Diagnostics::Warning);
        if (warning.isEmpty()) {
            QVERIFY2(warnings.isEmpty(), warnings.join('\n'));
            // A first start gets only an info line naming the folder.
            QVERIFY(f.io.messages(Diagnostics::Info)
                        .contains("\"no settings file in '" + QFile::encodeName(QDir::tempPath())
                                  + "': the factory settings apply\""));
            // FailedChecks counts failed checks that init logged as warnings; a first start has
            // none, an unusable file one.
            QCOMPARE(FailedChecks::count(f.io, Diagnostics::Warning, "SettingManager::init"), 0);
        } else {
            QVERIFY2(warnings.size() == 2 && warnings.at(0).startsWith(warning), warnings.join('\n'));
            QCOMPARE(FailedChecks::count(f.io, Diagnostics::Warning, "SettingManager::init"), 1);
        }
        QCOMPARE(f.io.fatalStops, 0);
    }
    // Both calls, since the planted entry is a file in some rows and a directory in another; the
    // call that doesn't fit does nothing.
    QFile::remove(xml);
    QDir().rmdir(xml);
}

void TestSettingFiles::plantedLinksAreNotFollowed_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("temporary binary file") << QStringLiteral("/settings.bin~");
    QTest::newRow("binary file") << QStringLiteral("/settings.bin");
    QTest::newRow("temporary xml file") << QStringLiteral("/settings.xml~");
    QTest::newRow("xml file") << QStringLiteral("/settings.xml");
}

void TestSettingFiles::plantedLinksAreNotFollowed()
{
    QFETCH(QString, link);
    const QString victim = SettingsFixture::file("/victim");
    writeAll(victim, "not yours");
    const QString linkPath = QDir::tempPath() + link;
    // Plants a link at one of the four paths, pointing at a file outside the settings.
    QVERIFY(QFile::link(victim, linkPath));
    {
        SettingsFixture f;
        f.manager->saveBinary();
        QVERIFY(f.manager->saveXML(QString(), false));
        // Both writes succeed without warning even with the link in place.
        QCOMPARE(f.io.messages(Diagnostics::Warning), QByteArrayList());
    }
    QCOMPARE(readAll(victim), QByteArray("not yours"));
    for (const char* name : {"/settings.bin", "/settings.xml"}) {
        const QFileInfo written(SettingsFixture::file(name));
        QVERIFY2(written.isFile() && !written.isSymLink(), name);
    }
    // 848 bytes, the factory binary file, even where the link was at that path.
    QCOMPARE(QFileInfo(SettingsFixture::file("/settings.bin")).size(), 848);
    QVERIFY(!QFileInfo::exists(SettingsFixture::file("/settings.bin~")));
    // The link is gone from its path, whether it stood at a target or a temporary name.
    QVERIFY(!QFileInfo(linkPath).isSymLink());
    QFile::remove(victim);
}

void TestSettingFiles::xmlExactForm()
{
    SettingsFixture f;
    // The empty name saves to "/settings.xml", and false keeps local settings such as uptime.
    QVERIFY(f.manager->saveXML(QString(), false));
    const QByteArray full = readAll(SettingsFixture::file("/settings.xml"));
    QCOMPARE(full, expectedXml(false));
    QVERIFY(full.contains("gid=\"settings/uptime\""));

    const QString exported = SettingsFixture::file("/export.xml");
    // true leaves out the seven local settings.
    QVERIFY(f.manager->saveXML(exported, true));
    const QByteArray text = readAll(exported);
    QCOMPARE(text, expectedXml(true));
    QVERIFY(!text.contains("uptime"));
    QVERIFY(!QFile::exists(exported + '~'));
    // The same bytes in every run and from the service line's document.
    QCOMPARE(Md5Xml::sign(f.manager->getXML(true)), text);
    QVERIFY(f.io.lines.isEmpty());
}

void TestSettingFiles::verify_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("warning");
    QTest::newRow("as signed") << 0 << true << QByteArray();
    // Rows 1 to 4 break the signature or the XML; rows 5 to 9 are validly signed yet refused or
    // accepted on form alone.
    QTest::newRow("one byte changed") << 1 << false << QByteArray("\"mismatch: ");
    QTest::newRow("comment removed") << 2 << false << QByteArray("\"mismatch: ");
    // Too short to hold a comment: refused with no warning.
    QTest::newRow("too short") << 3 << false << QByteArray();
    QTest::newRow("signed but not XML") << 4 << false << QByteArray("\"failed to parse xml at ");
    // Signed hostile documents are refused before a tree is built.
    QTest::newRow("entities") << 5 << false << QByteArray("\"refused xml with a document type declaration\"");
    QTest::newRow("plain doctype") << 6 << false << QByteArray("\"refused xml with a document type declaration\"");
    QTest::newRow("deep nesting") << 7 << false << QByteArray("\"refused xml nested deeper than 8 elements\"");
    QTest::newRow("nesting at the bound") << 8 << true << QByteArray();
    QTest::newRow("oversized") << 9 << false << QByteArray("\"refused xml of more than 262144 bytes\"");
    // The stored digest is the sender's: it is logged with its control bytes escaped.
    QTest::newRow("forged digest") << 10 << false << QByteArray("\"mismatch: \\x0a[  99.999][forged] \\x1b[2J\\x00\\x0d");
    // Two bytes that the log reads as one C1 control (CSI) are escaped as that control.
    QTest::newRow("forged digest, c1") << 11 << false << QByteArray("\"mismatch: \\x9b2J\\x9b31m");
}

void TestSettingFiles::verify()
{
    QFETCH(int, change);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, warning);
    RecordingIoManager io;
    QByteArray text = expectedXml(true);
    switch (change) {
    // Flips bit 0x20 of byte 30, the case of a letter in the first setting's tag, so the digest no
    // longer matches.
    case 1: text[30] = char(text[30] ^ 0x20); break;
    // commentSize is "<!--", 32 hex digits and "-->\n".
    case 2: text.chop(Md5Xml::commentSize); break;
    // Only the comment is left.
    case 3: text = text.right(Md5Xml::commentSize); break;
    // Properly signed but not well-formed, so the parser is reached and fails.
    case 4: text = signedText("<settings><setting></settings>\n"); break;
    case 5: {
        // Ten entities, each repeating the one before ten times: a9 would expand to 10^10
        // characters.
        QByteArray entities = "<!DOCTYPE settings [\n <!ENTITY a0 \"aaaaaaaaaa\">\n";
        for (int i = 1; i < 10; ++i)
            entities += " <!ENTITY a" + QByteArray::number(i) + " \"" + QByteArray("&a" + QByteArray::number(i - 1) + ";").repeated(10) + "\">\n";
        text = signedText(entities + "]>\n" + text.left(text.size() - Md5Xml::commentSize).replace("value=\"600\"", "value=\"&a9;\""));
        break;
    }
    case 6: text = signedText("<!DOCTYPE settings>\n" + text.left(text.size() - Md5Xml::commentSize)); break;
    // 80000 nested elements, far beyond the bound of 8.
    case 7: text = signedText("<settings>" + QByteArray("<a>").repeated(80000) + "\n"); break;
    // settings plus seven nested <a> is exactly 8 levels, so it is accepted.
    case 8: text = signedText("<settings version=\"3601\">" + QByteArray("<a>").repeated(7) + QByteArray("</a>").repeated(7) + "</settings>\n"); break;
    // maxDocumentSize spaces plus the tags exceed the 262144-byte bound.
    case 9: text = signedText("<settings>" + QByteArray(Md5Xml::maxDocumentSize, ' ') + "</settings>\n"); break;
    case 10: {
        const QByteArray digest = "\n[  99.999][forged] \x1b[2J" + QByteArray(1, '\0') + "\r000000"; // 32 bytes
        text = text.left(text.size() - Md5Xml::commentSize) + "<!--" + digest + "-->\n";
        break;
    }
    case 11: {
        // "\xc2\x9b" is the UTF-8 encoding of U+009B, logged as \x9b.
        const QByteArray digest = "\xc2\x9b" "2J\xc2\x9b" "31m" + QByteArray(23, '0'); // 32 bytes
        text = text.left(text.size() - Md5Xml::commentSize) + "<!--" + digest + "-->\n";
        break;
    }
    }
    QDomDocument doc;
    QCOMPARE(Md5Xml::verify(text, doc), accepted);
    const QByteArrayList warnings = io.messages(Diagnostics::Warning);
    QCOMPARE(warnings.size(), warning.isEmpty() ? 0 : 1);
    if (!warning.isEmpty())
        QVERIFY2(warnings.at(0).startsWith(warning), warnings.at(0));
    if (change == 1) // stored digest first, then the computed one
        QVERIFY(warnings.at(0).contains(text.right(36).left(32)));
    if (accepted && change == 0)
        QCOMPARE(doc.documentElement().elementsByTagName("setting").count(), 28);
}

void TestSettingFiles::importRefusesUnsignedOrForeign_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("checkVersion");
    QTest::addColumn<bool>("applied");
    const QByteArray body = "<settings version=\"3500\">\n <setting gid=\"settings/vt\" value=\"450\" last_patient=\"450\""
                            " emergency_infant=\"100\" emergency_child=\"200\" emergency_adult=\"600\" preset_loaded=\"0\"/>\n"
                            "</settings>\n";
    // A correct signature for the document of the other version.
    const QByteArray signature = "<!--" + QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex() + "-->\n";
    QTest::newRow("no comment") << body << false << false;
    // Right form, wrong digest.
    QTest::newRow("bad comment") << body + "<!--00000000000000000000000000000000-->\n" << false << false;
    QTest::newRow("other version, checked") << body + signature << true << false;
    // Without the version check, a correctly signed document of another version is applied.
    QTest::newRow("other version, not checked") << body + signature << false << true;
}

void TestSettingFiles::importRefusesUnsignedOrForeign()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, checkVersion);
    QFETCH(bool, applied);
    SettingsFixture f;
    const QString name = SettingsFixture::file("/import.xml");
    writeAll(name, text);
    QCOMPARE(f.manager->loadXML(name, checkVersion), applied);
    // A refused import leaves the factory 600.
    QCOMPARE(f["vt"].get(), applied ? 450 : 600);
    if (checkVersion)
        QCOMPARE(f.io.messages(Diagnostics::Info), QByteArrayList{"\"version mismatch: got '3500', expected '3601'\""});
}

void TestSettingFiles::oversizedFileIsNotRead()
{
    writeFallbackXml(450);
    QFile file(SettingsFixture::file("/settings.xml"));
    QVERIFY(file.resize(300 * 1024 * 1024)); // sparse: costs no disk space, only reading it would cost time
    SettingsFixture f(true);
    QCOMPARE(f["vt"].get(), 600);
    QVERIFY(f.manager->isFirstStart());
    QVERIFY(f.io.messages(Diagnostics::Warning).contains("\"refused xml of more than 262144 bytes\""));
    QCOMPARE(f.io.fatalStops, 0);
}

// A document whose values contradict each other, signed as the device signs its own.
QByteArray contradictingXml()
{
    // Full document, local settings included, so the import also carries serialDevice.
    QByteArray body = expectedXml(false);
    body.chop(Md5Xml::commentSize);
    // peep 20 above pMax 10 is the contradiction; vt 450 and serialDevice 4711 fit.
    body.replace("\"settings/peep\" value=\"0\"", "\"settings/peep\" value=\"20\"")
        .replace("\"settings/pMax\" value=\"30\"", "\"settings/pMax\" value=\"10\"")
        .replace("\"settings/vt\" value=\"600\"", "\"settings/vt\" value=\"450\"")
        .replace("\"settings/serialDevice\" value=\"0\"", "\"settings/serialDevice\" value=\"4711\"");
    return signedText(body);
}

void TestSettingFiles::contradictingImportIsSettled()
{
    writeAll(SettingsFixture::file("/import.xml"), contradictingXml());
    SettingsFixture f;
    QVERIFY(f.manager->loadXML(SettingsFixture::file("/import.xml"), true));
    QCOMPARE(f["vt"].get(), 450);
    // peep is settled at 9, below pMax 10; only peep is reported.
    QCOMPARE(f["peep"].get(), 9);
    QCOMPARE(f["pMax"].get(), 10);
    QCOMPARE(f.io.messages(Diagnostics::Warning),
             QByteArrayList{"\"'settings/peep' contradicts the other settings (value 20), applied as 9\""});
    QCOMPARE(f.io.fatalStops, 0);
}

// The device takes back what it holds, even where the values contradict each other (the bleed test's
// pInsp at its pMax); a value it does not hold moves around the held ones.
void TestSettingFiles::heldValuesComeBackOthersMoveAroundThem()
{
    SettingsFixture f;
    {
        // The three sets run inside one Batch of kind AsSet, which gives the state with pInsp
        // equal to pMax.
        const VentilationSettings::Batch batch(f.manager->ventilation(), VentilationSettings::Batch::Kind::AsSet);
        f["ventilationMode"].set(int(XE::VentilationMode::PCV));
        f["pMax"].set(20);
        f["pInsp"].set(20);
    }
    QDomDocument doc = f.manager->getXML(false);
    const QDomNodeList elements = doc.elementsByTagName("setting");
    for (int i = 0; i < elements.count(); ++i) {
        QDomElement e = elements.at(i).toElement();
        // Only pMax changes, to 19, below the held pInsp of 20.
        if (e.attribute("gid") == QLatin1String("settings/pMax"))
            e.setAttribute("value", 19);
    }
    QCOMPARE(f.manager->importXML(doc, false), SettingManager::ImportResult::Applied);
    QCOMPARE(f["pInsp"].get(), 20);
    // pInsp keeps 20 and pMax moves to 21, with one report.
    QCOMPARE(f["pMax"].get(), 21);
    QCOMPARE(f.io.messages(Diagnostics::Warning),
             QByteArrayList{"\"'settings/pMax' contradicts the other settings (value 19), applied as 21\""});
    QCOMPARE(f.io.fatalStops, 0);
}

// A value the live mode hides and the last patient's are kept as the document gives them, with no
// report: the device gives them back unchanged. They are settled, with a report, when a start
// breathes them.
void TestSettingFiles::hiddenAndLastPatientValuesAreKeptUntilBreathed()
{
    QDomDocument doc;
    {
        SettingsFixture f;
        f["ventilationMode"].set(int(XE::VentilationMode::IPPV));
        doc = f.manager->getXML(false);
    }
    // Sets the attribute on every element with that gid.
    const auto set = [&doc](const char* gid, const char* attribute, int value) {
        const QDomNodeList elements = doc.elementsByTagName("setting");
        for (int i = 0; i < elements.count(); ++i) {
            QDomElement e = elements.at(i).toElement();
            if (e.attribute("gid") == QLatin1String(gid))
                e.setAttribute(attribute, value);
        }
    };
    set("settings/pMax", "value", 20);
    set("settings/pInsp", "value", 45); // hidden in IPPV
    set("settings/ventilationMode", "last_patient", int(XE::VentilationMode::IPPV));
    set("settings/vt", "last_patient", 2000);
    set("settings/vt", "preset_loaded", 1);
    set("settings/freq", "last_patient", 40);
    // Signed as the device signs, so the signature check passes.
    writeAll(SettingsFixture::file("/import.xml"), Md5Xml::sign(doc));

    SettingsFixture f;
    QVERIFY(f.manager->loadXML(SettingsFixture::file("/import.xml"), true));
    QCOMPARE(f["pMax"].get(), 20);
    QCOMPARE(f["pInsp"].get(), 45);
    QCOMPARE(f["vt"].getLastPatient(), 2000);
    QCOMPARE(f["freq"].getLastPatient(), 40);
    QVERIFY2(f.io.messages(Diagnostics::Warning).isEmpty(), f.io.messages().join('\n').constData());
    // The exported document equals the imported one, so nothing was settled on import.
    QCOMPARE(f.manager->getXML(false).toString(), doc.toString());

    // The imported last-patient values count as stored; restoreLastPatient makes them live.
    QVERIFY(f.manager->ventilation().lastPatientStored());
    f.manager->ventilation().restoreLastPatient();
    const QByteArrayList warnings = f.io.messages(Diagnostics::Warning);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().startsWith("\"'settings/vt' contradicts the other settings (value 2000), applied as "),
             warnings.first().constData());
    // vt's 2000 is settled below 2000 and reported once; freq's 40 fits and stays silently.
    QVERIFY(f["vt"].get() < 2000);
    QCOMPARE(f["freq"].get(), 40);
    // An empty set of settings holds no contradiction.
    QVERIFY(!SettingLimits::firstContradiction({}));
    QCOMPARE(f.io.fatalStops, 0);
}

void TestSettingFiles::contradictingFilesLoadAtStart_data()
{
    QTest::addColumn<bool>("binary"); // else the fallback file alone
    QTest::newRow("binary file") << true;
    QTest::newRow("fallback file") << false;
}

// Whatever a file holds within each setting's range is loaded as it is, silently, and written back
// the same: nobody breathes the live values before a start sets them anew.
void TestSettingFiles::contradictingFilesLoadAtStart()
{
    QFETCH(bool, binary);
    const QString name = SettingsFixture::file(binary ? "/settings.bin" : "/settings.xml");
    if (binary) {
        SettingsFixture f;
        f["vt"].set(450);
        f["serialDevice"].set(4711);
        f.manager->saveBinary();
        QByteArray file = readAll(name);
        // peep 20 and pMax 10 in their records, then the checksum is recomputed over both changes.
        file.replace(4 + peepRecord * recordSize, 4, word(20));
        writeAll(name, withChecksum(file.replace(4 + pMaxRecord * recordSize, 4, word(10))));
    } else {
        writeAll(name, contradictingXml());
    }
    // Kept to compare with what the start saves back.
    const QByteArray planted = readAll(name);
    SettingsFixture f(true);
    QVERIFY(!f.manager->isFirstStart());
    QCOMPARE(f["peep"].get(), 20);
    QCOMPARE(f["pMax"].get(), 10);
    QCOMPARE(f["vt"].get(), 450);
    QCOMPARE(f["serialDevice"].get(), 4711);
    // Not a single line: loading values that contradict each other at start reports nothing.
    QVERIFY2(f.io.lines.isEmpty(), f.io.messages().join('\n').constData());
    if (binary)
        f.manager->saveBinary();
    else
        QVERIFY(f.manager->saveXML(QString(), false));
    // Saving back gives exactly the planted bytes.
    QCOMPARE(readAll(name), planted);
    QCOMPARE(f.io.fatalStops, 0);
}

namespace {

// States the device can be in when it writes its settings, made as the device makes them.
enum class DeviceState {
    PMaxBelowHiddenPInsp, // an adult's pMax set below the pInsp that IPPV hides
    BleedTestSetpoints,   // the bleed test's PCV setpoints, pInsp equal to pMax
    PatientInPcv,         // a ventilated adult taken into PCV, his vt kept for later
    PatientInCpr,         // a ventilated child in CPR 30:2, his PEEP kept for later
};

void makeState(SettingsFixture& f, DeviceState state)
{
    VentilationSettings& rules = f.manager->ventilation();
    switch (state) {
    case DeviceState::PMaxBelowHiddenPInsp:
        // Starts an adult in IPPV and marks the patient ventilated before the change.
        rules.beginPatient(PatientPresets::ADULT, XE::VentilationMode::IPPV);
        rules.setPatientVentilated(true);
        f["pMax"].set(19);
        break;
    case DeviceState::BleedTestSetpoints: {
        const VentilationSettings::Batch batch(rules, VentilationSettings::Batch::Kind::AsSet);
        f["ventilationMode"].set(int(XE::VentilationMode::PCV));
        f["pMax"].set(20);
        f["pInsp"].set(20);
        break;
    }
    case DeviceState::PatientInPcv:
        rules.beginPatient(PatientPresets::ADULT, XE::VentilationMode::IPPV);
        rules.setPatientVentilated(true);
        f["vt"].set(800);
        f["ventilationMode"].set(int(XE::VentilationMode::PCV));
        break;
    case DeviceState::PatientInCpr:
        rules.beginPatient(PatientPresets::CHILD, XE::VentilationMode::IPPV);
        rules.setPatientVentilated(true);
        f["peep"].set(7);
        f["ventilationMode"].set(int(XE::VentilationMode::CPR302));
        break;
    }
}

} // namespace

// Lets DeviceState serve as a test data column.
Q_DECLARE_METATYPE(DeviceState)

void TestSettingFiles::deviceStatesComeBackUnchanged_data()
{
    QTest::addColumn<DeviceState>("state");
    QTest::newRow("pMax below the hidden pInsp") << DeviceState::PMaxBelowHiddenPInsp;
    QTest::newRow("bleed test setpoints") << DeviceState::BleedTestSetpoints;
    QTest::newRow("patient in PCV") << DeviceState::PatientInPcv;
    QTest::newRow("patient in CPR") << DeviceState::PatientInCpr;
}

// What the device writes in any state, it takes back unchanged and without a report: its document
// (getallconfig, setallconfig), and its files at the next start.
void TestSettingFiles::deviceStatesComeBackUnchanged()
{
    QFETCH(DeviceState, state);
    QByteArray document;
    {
        SettingsFixture f;
        makeState(f, state);
        // Drops the messages of making the state, so only the round trip's are checked.
        f.io.clear();
        document = Md5Xml::sign(f.manager->getXML(false));
        QDomDocument doc;
        QVERIFY(Md5Xml::verify(document, doc));
        // Re-importing the device's own document must apply it, and exporting again must give the
        // same signed bytes.
        QCOMPARE(f.manager->importXML(doc, false), SettingManager::ImportResult::Applied);
        QCOMPARE(Md5Xml::sign(f.manager->getXML(false)), document);
        f.manager->saveBinary();
        QVERIFY(f.manager->saveXML(QString(), false));
        QVERIFY2(f.io.lines.isEmpty(), f.io.messages().join('\n').constData());
    }
    const QByteArray binary = readAll(SettingsFixture::file("/settings.bin"));
    const QByteArray xml = readAll(SettingsFixture::file("/settings.xml"));
    // saveXML writes the same signed bytes as Md5Xml::sign of getXML(false).
    QCOMPARE(xml, document);
    {
        // A start from the binary file must save it back byte for byte.
        SettingsFixture f(true);
        QVERIFY(!f.manager->isFirstStart());
        f.manager->saveBinary();
        QCOMPARE(readAll(SettingsFixture::file("/settings.bin")), binary);
        QVERIFY2(f.io.lines.isEmpty(), f.io.messages().join('\n').constData());
    }
    // Without the binary file the start reads the fallback, which must also save back unchanged.
    QVERIFY(QFile::remove(SettingsFixture::file("/settings.bin")));
    SettingsFixture f(true);
    QVERIFY(!f.manager->isFirstStart());
    QVERIFY(f.manager->saveXML(QString(), false));
    QCOMPARE(readAll(SettingsFixture::file("/settings.xml")), xml);
    QVERIFY2(f.io.lines.isEmpty(), f.io.messages().join('\n').constData());
    QCOMPARE(f.io.fatalStops, 0);
}

void TestSettingFiles::setXmlAppliesWhatItCan()
{
    SettingsFixture f;
    QDomDocument doc;
    // Mixes a value out of range, values that don't parse, a setting that is no longer persistent
    // and one that no longer exists with good ones.
    QVERIFY(doc.setContent(QByteArray("<settings version=\"3601\">"
                                      "<setting gid=\"settings/vt\" value=\"2500\" last_patient=\"abc\" emergency_infant=\"100\""
                                      " emergency_child=\"200\" emergency_adult=\"600\" preset_loaded=\"0\"/>"
                                      "<setting gid=\"settings/freq\" value=\"abc\" last_patient=\"12\" emergency_infant=\"30\""
                                      " emergency_child=\"20\" emergency_adult=\"12\" preset_loaded=\"0\"/>"
                                      "<setting gid=\"settings/year\" value=\"2020\"/>"
                                      "<setting gid=\"settings/gone\" value=\"1\"/>"
                                      "<setting gid=\"settings/peep\" value=\"5\" last_patient=\"7\" emergency_infant=\"3\""
                                      " emergency_child=\"25\" emergency_adult=\"4\" preset_loaded=\"1\"/>"
                                      "<setting gid=\"settings/pMax\" value=\"40\" last_patient=\"40\""
                                      " emergency_infant=\"x\" emergency_child=\"25\" emergency_adult=\"30\" preset_loaded=\"1\"/>"
                                      "</settings>")));
    const auto presets = countChanges(&f["peep"], &Setting::presetChanged);
    // setXML returns false when any element went wrong, yet applies the rest.
    QVERIFY(!f.manager->setXML(doc, true));
    // Snapped into its range; the relations are settled before a document is applied (importXML).
    QCOMPARE(f["vt"].get(), 2000);
    // last_patient "abc" doesn't parse and leaves 600.
    QCOMPARE(f["vt"].getLastPatient(), 600);
    QCOMPARE(f["freq"].get(), 12);
    // year is no longer persistent, so the document's 2020 is not taken and 2011 stays.
    QCOMPARE(f["year"].get(), 2011);
    QCOMPARE(f["peep"].get(), 5);
    QCOMPARE(f["peep"].getLastPatient(), 7);
    QCOMPARE(f["peep"].get(PatientPresets::CHILD), 20); // snapped
    QCOMPARE(f["peep"].get(PatientPresets::ADULT), 4);
    QVERIFY(f["peep"].getPresets().loaded);
    // Three presetChanged signals for peep while the document changes its presets.
    QCOMPARE(presets->count, 3);
    // The edit patient stays LIVE.
    QCOMPARE(f["peep"].getEditPatient(), PatientPresets::LIVE);
    QCOMPARE(f["pMax"].get(), 40);
    QCOMPARE(f["pMax"].get(PatientPresets::INFANT), 20); // the presets stay when one does not parse
    // One unparsable preset leaves the others as they were and keeps loaded false.
    QVERIFY(!f["pMax"].getPresets().loaded);
    QCOMPARE(f.io.messages(Diagnostics::Warning),
             QByteArrayList({"\"adjusting value from 2500 to 2000 [settings/vt, value]\"",
                             "\"failed to parse attribute 'last_patient=\"abc\"' [settings/vt]\"",
                             "\"failed to parse attribute 'value=\"abc\"' [settings/freq]\"",
                             "\"Setting 'settings/year' is no longer persistent\"",
                             "\"setting 'settings/gone' no longer exists\"",
                             "\"adjusting value from 25 to 20 [settings/peep, emergency_child]\"",
                             "\"failed to parse attribute 'emergency_infant=\"x\"' [settings/pMax]\""}));
    QCOMPARE(f.io.fatalStops, 0);

    QDomDocument wrong;
    QVERIFY(wrong.setContent(QByteArray("<config/>")));
    f.io.clear();
    // Any other root name is refused with a single message.
    QVERIFY(!f.manager->setXML(wrong, false));
    QCOMPARE(f.io.messages(), QByteArrayList{"\"error: root element name is 'config' which is not 'settings'\""});
}

void TestSettingFiles::partlyBrokenImportIsRefusedWhole_data()
{
    QTest::addColumn<QByteArray>("good");
    QTest::addColumn<QByteArray>("broken");
    QTest::addColumn<QByteArray>("warning");
    const QByteArray vt = "\"settings/vt\" value=\"600\" last_patient=\"600\"";
    const QByteArray presets = "emergency_infant=\"100\" emergency_child=\"200\"";
    QTest::newRow("value") << vt << QByteArray("\"settings/vt\" value=\"abc\" last_patient=\"600\"")
                           << QByteArray("\"failed to parse attribute 'value=\"abc\"' [settings/vt]\"");
    QTest::newRow("last patient") << vt << QByteArray("\"settings/vt\" value=\"600\" last_patient=\"abc\"")
                                  << QByteArray("\"failed to parse attribute 'last_patient=\"abc\"' [settings/vt]\"");
    QTest::newRow("preset") << presets << QByteArray("emergency_infant=\"x\" emergency_child=\"200\"")
                            << QByteArray("\"failed to parse attribute 'emergency_infant=\"x\"' [settings/vt]\"");
}

void TestSettingFiles::partlyBrokenImportIsRefusedWhole()
{
    QFETCH(QByteArray, good);
    QFETCH(QByteArray, broken);
    QFETCH(QByteArray, warning);
    // A re-signed document with good values before and after the one that does not parse.
    QByteArray body = expectedXml(true);
    body.chop(Md5Xml::commentSize);
    // The good text must occur exactly once, so only one element is broken.
    QCOMPARE(body.count(good), 1);
    // brightness and freq also change, one before vt in file order and one after, so any partial
    // application would show.
    body.replace("\"settings/brightness\" value=\"80\"", "\"settings/brightness\" value=\"30\"")
        .replace("\"settings/freq\" value=\"12\"", "\"settings/freq\" value=\"25\"")
        .replace(good, broken);
    const QString name = SettingsFixture::file("/import.xml");
    writeAll(name, signedText(body));
    SettingsFixture f;
    // Refused as a whole: brightness 80 and freq 12 stay.
    QVERIFY(!f.manager->loadXML(name, true));
    QCOMPARE(f["brightness"].get(), 80);
    QCOMPARE(f["freq"].get(), 12);
    QCOMPARE(f["vt"].get(), 600);
    QVERIFY2(f.io.messages(Diagnostics::Warning).contains(warning), f.io.messages().join('\n'));
    QCOMPARE(f.io.fatalStops, 0);
}

// At start-up the fallback file is the device's own: one element that cannot be used costs only its
// own setting.
void TestSettingFiles::fallbackFileIsAppliedSettingBySetting()
{
    QByteArray body = expectedXml(false);
    body.chop(Md5Xml::commentSize);
    // Unlike an import, one unparsable element here costs only freq; the local serialDevice and
    // powerCycles are taken from the device's own file.
    body.replace("\"settings/brightness\" value=\"80\"", "\"settings/brightness\" value=\"30\"")
        .replace("\"settings/freq\" value=\"12\"", "\"settings/freq\" value=\"abc\"")
        .replace("\"settings/serialDevice\" value=\"0\"", "\"settings/serialDevice\" value=\"4711\"")
        .replace("\"settings/powerCycles\" value=\"0\"", "\"settings/powerCycles\" value=\"17\"")
        .replace("\"settings/vt\" value=\"600\"", "\"settings/vt\" value=\"450\"");
    writeAll(SettingsFixture::file("/settings.xml"), signedText(body));
    SettingsFixture f(true);
    QVERIFY(!f.manager->isFirstStart());
    QCOMPARE(f["brightness"].get(), 30);
    QCOMPARE(f["freq"].get(), 12);
    QCOMPARE(f["serialDevice"].get(), 4711);
    QCOMPARE(f["powerCycles"].get(), 17);
    QCOMPARE(f["vt"].get(), 450);
    QCOMPARE(f.io.messages(Diagnostics::Warning).first(),
             QByteArray("\"failed to parse attribute 'value=\"abc\"' [settings/freq]\""));
    // The unusable element counts as one failed check of init.
    QCOMPARE(FailedChecks::count(f.io, Diagnostics::Warning, "SettingManager::init"), 1);
    QCOMPARE(f.io.fatalStops, 0);
}

void TestSettingFiles::namelessValuesFallBackAtStart_data()
{
    QTest::addColumn<bool>("binary"); // planted in the binary file, else in the fallback file
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("attribute");
    QTest::addColumn<int>("value");
    // Each row puts into one attribute a number that names none of that setting's values.
    const struct
    {
        const char* name;
        const char* attribute;
        int value;
    } rows[] = {
        {"ventilationMode", "value", 99}, {"ventilationMode", "value", 0},   {"ventilationMode", "last_patient", 3},
        {"patientType", "value", 3},      {"language", "last_patient", 9},   {"i2e", "emergency_adult", 61},
        {"airmix", "value", 2},           {"cprTick", "value", -1},          {"cprModeStart", "last_patient", 3},
    };
    // Every row twice, first in the fallback file, then in the binary file.
    for (const bool binary : {false, true}) {
        for (const auto& row : rows) {
            QTest::addRow("%s: %s %s %d", binary ? "binary" : "fallback", row.name, row.attribute, row.value)
                << binary << QByteArray(row.name) << QByteArray(row.attribute) << row.value;
        }
    }
}

// A number that names none of a value map's values is not moved to a neighbouring value, which would
// be another choice: in the binary file it makes the file unreadable, in the fallback file it costs its
// own setting, as a value that does not parse does.
void TestSettingFiles::namelessValuesFallBackAtStart()
{
    QFETCH(bool, binary);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, attribute);
    QFETCH(int, value);
    int factory = 0;
    {
        // This fixture named defaults lives only in the block; after it, defaults again means the
        // table.
        const SettingsFixture defaults;
        factory = heldValue(defaults[name.constData()], attribute);
    }
    if (binary) {
        writeFallbackXml(450);
        const auto record = std::find_if(std::begin(defaults), std::end(defaults),
                                         [&name](const DefaultRow& row) { return name == row.name; });
        QVERIFY(record != std::end(defaults));
        {
            SettingsFixture f;
            f["vt"].set(500);
            f.manager->saveBinary();
        }
        const QString file = SettingsFixture::file("/settings.bin");
        QByteArray bytes = readAll(file);
        // For i2e's emergency_adult: 4 + 13 * 24 + 16 = 332.
        const int at = 4 + int(record - std::begin(defaults)) * recordSize + recordOffset(attribute);
        writeAll(file, withChecksum(bytes.replace(at, 4, word(value))));
    } else {
        QByteArray body = expectedXml(false);
        body.chop(Md5Xml::commentSize);
        body.replace("\"settings/vt\" value=\"600\"", "\"settings/vt\" value=\"450\"");
        const QByteArray gid = "gid=\"settings/" + name + '"';
        const int element = int(body.indexOf(gid));
        // Past the space, the name, '=' and '"': the name's length plus 3 from the space's
        // position.
        const int from = int(body.indexOf(' ' + attribute + "=\"", element)) + attribute.size() + 3;
        QVERIFY(element >= 0 && from > element);
        // Replaces the old number up to its closing quote.
        body.replace(from, body.indexOf('"', from) - from, QByteArray::number(value));
        writeAll(SettingsFixture::file("/settings.xml"), signedText(body));
    }

    SettingsFixture f(true);
    QVERIFY(!f.manager->isFirstStart());
    // Factory value: in the binary case from the fallback file's untouched element, in the
    // fallback case because its element was dropped.
    QCOMPARE(heldValue(f[name.constData()], attribute), factory);
    QCOMPARE(f["vt"].get(), 450); // the rest of the fallback file
    const QByteArray warning = binary ? "\"record out of range for 'settings/" + name + "', file rejected\""
                                      : "\"failed to parse attribute '" + attribute + "=\"" + QByteArray::number(value)
                                            + "\"' [settings/" + name + "]: no such value\"";
    QVERIFY2(f.io.messages(Diagnostics::Warning).contains(warning), f.io.messages().join('\n'));
    // The rejected binary file is no failed check of init; the dropped fallback element is one.
    QCOMPARE(FailedChecks::count(f.io, Diagnostics::Warning, "SettingManager::init"), binary ? 0 : 1);
    QCOMPARE(f.io.fatalStops, 0);
}

void TestSettingFiles::documentTextIsLoggedEscaped()
{
    // Character references put line ends and tabs into names and values; the log shows them escaped.
    SettingsFixture f;
    QDomDocument doc;
    // Character references put a line end into the version and a carriage return and line end into
    // a gid.
    QVERIFY(doc.setContent(QByteArray("<settings version=\"1&#10;[   0.000][forged]\">"
                                      "<setting gid=\"settings/gone&#13;&#10;[forged]\" value=\"1\"/>"
                                      "<setting gid=\"settings/audioVolume\" value=\"&#9;x&#10;\" last_patient=\"50\"/>"
                                      "</settings>")));
    // The checked call logs only the version line, the unchecked one the two elements; each
    // message appears once.
    QVERIFY(!f.manager->setXML(doc, true));
    QVERIFY(!f.manager->setXML(doc, false));
    QCOMPARE(f.io.messages(),
             QByteArrayList({"\"version mismatch: got '1\\x0a[   0.000][forged]', expected '3601'\"",
                             "\"setting 'settings/gone\\x0d\\x0a[forged]' no longer exists\"",
                             "\"failed to parse attribute 'value=\"\\x09x\\x0a\"' [settings/audioVolume]\""}));
}

void TestSettingFiles::failedWritesAreReported()
{
    SettingsFixture f;
    QVERIFY(f.manager->saveXML(QString(), false));
    const QByteArray before = readAll(SettingsFixture::file("/settings.xml"));
    const QString missingDir = SettingsFixture::file("/no-such-dir/settings.xml");
    // A missing folder: fopen fails, then the failed save is reported.
    QVERIFY(!f.manager->saveXML(missingDir, true));
    const QByteArrayList warnings = f.io.messages(Diagnostics::Warning);
    QCOMPARE(warnings.size(), 2);
    QVERIFY2(warnings.at(0).startsWith("\"fopen() failed for "), warnings.at(0));
    QCOMPARE(warnings.at(1), "\"failed to save to file '" + QFile::encodeName(missingDir) + "'\"");

    // A directory in the way of the rename: the write fails and the old file stays untouched.
    QVERIFY(QDir().mkpath(SettingsFixture::file("/blocked.xml")));
    f.io.clear();
    // The temporary file can be written but the rename onto a directory fails.
    QVERIFY(!f.manager->saveXML(SettingsFixture::file("/blocked.xml"), false));
    QVERIFY2(f.io.messages(Diagnostics::Warning).at(0).startsWith("\"rename() failed for "), f.io.messages().join('\n'));
    // The settings file written before stays byte for byte.
    QCOMPARE(readAll(SettingsFixture::file("/settings.xml")), before);

    f.io.clear();
    QVERIFY(!f.manager->saveBinary(SettingsFixture::file("/no-such-dir/settings.bin")));
    QCOMPARE(f.io.messages(Diagnostics::Warning).last(), QByteArray("\"Error writing data.\""));
    f.io.clear();
    // An empty name is refused with a single warning.
    QVERIFY(!f.manager->saveBinary(QString()));
    QCOMPARE(f.io.messages(Diagnostics::Warning), QByteArrayList{"\"fileName must be not empty.\""});
    QDir(SettingsFixture::file("/blocked.xml")).removeRecursively();
}

void TestSettingFiles::staleBinaryGivesWayToNewerXml()
{
    const QString blocker = SettingsFixture::file("/settings.bin~");
    {
        SettingsFixture f;
        f["vt"].set(450);
        f.manager->saveBinary();
        // The binary file cannot be written any more, the XML file still can.
        QVERIFY(QDir().mkpath(blocker));
        // 500 can no longer reach the binary file, which still holds 450.
        f["vt"].set(500);
        QString reason;
        QVERIFY(!f.manager->trySaveBinary(&reason));
        // The reason is the temporary file's name and the system's error text.
        QCOMPARE(reason, QStringLiteral("settings.bin~: Is a directory"));
        QVERIFY(QFile::exists(SettingsFixture::file("/settings.bin")));
        QVERIFY(f.manager->saveXML(QString(), false));
        // Saving the XML removes the stale binary file, so the next start reads the newer XML.
        QVERIFY(!QFile::exists(SettingsFixture::file("/settings.bin")));
    }
    SettingsFixture f(true);
    // 500 comes from the XML file.
    QCOMPARE(f["vt"].get(), 500);
    QVERIFY(!f.manager->isFirstStart());
    QVERIFY(QDir().rmdir(blocker));

    // A binary save that works again makes the binary file the first choice again.
    f["vt"].set(550);
    // The binary save works again, so saveXML now keeps "/settings.bin".
    f.manager->saveBinary();
    QVERIFY(f.manager->saveXML(QString(), false));
    QVERIFY(QFile::exists(SettingsFixture::file("/settings.bin")));
    QCOMPARE(f.io.fatalStops, 0);
}

QTEST_GUILESS_MAIN(TestSettingFiles)
#include "tst_settingfiles.moc"
