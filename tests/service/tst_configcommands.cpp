/*
 * Drives the service line's configuration commands against a real SettingManager and checks the
 * exact reply bytes that come back: getconfig, setconfig, getconfiglist, getallconfig,
 * setallconfig, setfactorydefaults and setnextmaintenance. ConfigExchange builds the settings and
 * connects the trigger accessory, and each test then unlocks the line and sends text through
 * send(). The first characters of a reply give the outcome: "a:" accepted, "!:" refused, "e:" a
 * failed save, "A:" a command that now reads further lines, and "c::" an echoed document line. The
 * setallconfig tests take the getallconfig document, edit it, sign the body with an MD5 comment
 * and send it back, then check the settings and the logged warnings. Many tests end by requiring
 * that io.fatalStops stayed zero.
 */
#include "core/diagnostics/Diagnostics.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingLimits.h"
#include "core/settings/SettingManager.h"
#include "core/settings/VentilationSettings.h"
#include "core/texts/Basics.h"
#include "resources/Path.h"
#include "tests/service/ServiceExchange.h"
#include "tests/support/SettingNamed.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QTemporaryDir>

#include <limits>

namespace {

// The service line with the device's settings from the repository.
struct ConfigExchange : ServiceExchange
{
    // Declared before settings, so C++ constructs it first and destroys it last, the same order
    // configListIsTakenWhenAsked uses by hand.
    Basics basics{QStringLiteral(":basics.bxml"), QStringLiteral(":languages.bxml")};
    // The settings the interpreter's config commands read and change; tests also reach into it
    // directly with getSetting and value() to check what a command left behind.
    SettingManager settings;

    // Every test builds a fresh exchange, so each one starts from the defaults, for example vt
    // 600, which getconfig vt reports.
    ConfigExchange()
    {
        settings.init(false);
        // The accessory is connected by default; modeChoicesFollowOneRule disconnects it for the
        // rows whose last column is false.
        connectAccessory(true);
    }

    // The trigger accessory as connected (or not), as the controller reports it.
    void connectAccessory(bool connected) { io.emitQuilotrigger(connected ? VentilatorStatus::triggerConnected : 0); }

    // Reads the live value of the setting that getconfig knows by the short name `name`, for
    // example "vt" or "peep".
    int value(const char* name) const { return settingNamed(settings, name).get(); }
    // An adult ventilated in `mode`, as the ventilation view begins him.
    void ventilate(XE::VentilationMode mode)
    {
        // The patient is begun in `mode` first and only then marked as ventilated, so the mode's
        // own values are in place before ventilation is reported.
        settings.ventilation().beginPatient(PatientPresets::ADULT, mode);
        settings.ventilation().setPatientVentilated(true);
    }
    // The document of getallconfig without its comment, each line ended by "\n".
    QByteArray documentBody()
    {
        // The body is joined with bare "\n" so that setAll can hash exactly these bytes after a
        // test has edited them.
        QByteArray body;
        for (const QByteArray& line : outputLines(send("getallconfig\r\n"))) {
            // The "<!--" line is the document's trailing signature; dropping it lets the caller
            // edit the body and sign it again.
            if (!line.startsWith("<!--"))
                body += line + '\n';
        }
        return body;
    }
    // `body` signed and sent with setallconfig; the last reply.
    QByteArray setAll(const QByteArray& body)
    {
        // This puts the interpreter into line-reading mode; every later send until the empty line
        // is taken as a document line.
        send("setallconfig\r\n");
        // The signature is the lowercase hex MD5 of the body alone, wrapped in a comment line. The
        // extra "\n" sent after it is the empty line that ends the document.
        const QByteArray text = body + "<!--" + QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex() + "-->\n";
        // The final reply ends in "\r\n", so splitting on '\n' leaves an empty last part, and the
        // part before it is the verdict with its '\r'. For example, "c::x\r\na:setallconfig:\r\n"
        // splits into three parts, and the middle one plus '\n' gives "a:setallconfig:\r\n".
        const QByteArrayList replies = send(text + "\n").split('\n');
        // With fewer than two parts there is no verdict line, and an empty array is returned.
        return replies.size() >= 2 ? replies.at(replies.size() - 2) + '\n' : QByteArray();
    }
    // The output lines of a reply, without their prefixes.
    static QByteArrayList outputLines(const QByteArray& answer)
    {
        // Only "c::" lines are kept. The three-character prefix and the '\r' before each '\n' are
        // cut, so "c::<settings>\r" becomes "<settings>".
        QByteArrayList lines;
        for (const QByteArray& line : answer.split('\n')) {
            if (line.startsWith("c::"))
                lines.append(line.mid(3).chopped(1));
        }
        return lines;
    }
};

} // namespace

// The configuration commands on the device's own settings.
class TestConfigCommands : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs each slot ending in _data with the slot of the same name, running it once per
    // row that the _data slot adds.
    void exchange_data();
    void exchange();
    void setconfigSavesAndRefusesWithoutChange();
    void configListIsTakenWhenAsked();
    void failedSavesAreReported();
    void removedTemporaryDirectoryFailsSaves();
    void allConfigRoundTrip();
    void setallconfigRefusesABrokenDocument_data();
    void setallconfigRefusesABrokenDocument();
    void setallconfigRefusesAnInconsistentDocument_data();
    void setallconfigRefusesAnInconsistentDocument();
    void setallconfigReadsOnlyItsOwnConnection();
    void clientTextIsEchoedEscaped();
    void relationLimitsHold();
    void modeChoicesFollowOneRule_data();
    void modeChoicesFollowOneRule();
    void namelessValuesAreRefused_data();
    void namelessValuesAreRefused();
    void documentChangesTheModeAsOneChange_data();
    void documentChangesTheModeAsOneChange();
    void documentOfAnotherModeIsTakenAsItStands();
    void heldValuesAreTakenBack();
    void factoryDefaultsKeepTheSerialNumber();
    void nextMaintenance_data();
    void nextMaintenance();
};

// Each row sends one command line and expects the whole reply. Accepted getconfig replies read
// "a:<command>:<value>#[<unit>] <value name>", and refusals read "!:<command>:#<reason>".
void TestConfigCommands::exchange_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("expected");
    // vt has the unit ml and no value name, so the reply ends with "] " and a trailing blank;
    // patientType 0 carries the name "infant".
    QTest::newRow("getconfig") << QByteArray("getconfig vt") << QByteArray("a:getconfig vt:600#[ml] \r\n");
    QTest::newRow("getconfig named value") << QByteArray("getconfig patientType") << QByteArray("a:getconfig patientType:0#[] infant\r\n");
    QTest::newRow("getconfig deviceId") << QByteArray("getconfig deviceId") << QByteArray("a:getconfig deviceId:00c0ffee\r\n");
    // Setting names are case-sensitive: "VT" is unknown while "vt" answers, and a path below a
    // name is refused in the same way.
    QTest::newRow("getconfig unknown") << QByteArray("getconfig VT") << QByteArray("!:getconfig VT:#invalid config variable\r\n");
    QTest::newRow("getconfig path") << QByteArray("getconfig patientType/child") << QByteArray("!:getconfig patientType/child:#invalid config variable\r\n");
    // deviceId answers getconfig but cannot be set, and the refusal reads as if the name were
    // unknown.
    QTest::newRow("setconfig deviceId") << QByteArray("setconfig deviceId 1") << QByteArray("!:setconfig deviceId 1:#invalid config variable\r\n");
    QTest::newRow("setconfig decimal") << QByteArray("setconfig vt 700") << QByteArray("a:setconfig vt 700:#700 \r\n");
    // Numbers take C-style prefixes: 0x40 is echoed as 64, and 010 in the next row as 8.
    QTest::newRow("setconfig hexadecimal") << QByteArray("setconfig vt 0x40") << QByteArray("a:setconfig vt 0x40:#64 \r\n");
    QTest::newRow("setconfig octal") << QByteArray("setconfig peep 010") << QByteArray("a:setconfig peep 010:#8 \r\n");
    QTest::newRow("setconfig below") << QByteArray("setconfig vt 49") << QByteArray("!:setconfig vt 49:#value out of range\r\n");
    // Values that fall between a setting's steps are refused, as pmc 7 is here, while 995 in the
    // next row is accepted; patientSize 182 is refused the same way.
    QTest::newRow("setconfig off grid") << QByteArray("setconfig pmc 7") << QByteArray("!:setconfig pmc 7:#value out of range\r\n");
    QTest::newRow("setconfig on grid") << QByteArray("setconfig pmc 995") << QByteArray("a:setconfig pmc 995:#995 \r\n");
    QTest::newRow("setconfig size off grid") << QByteArray("setconfig patientSize 182") << QByteArray("!:setconfig patientSize 182:#value out of range\r\n");
    QTest::newRow("setconfig not in map") << QByteArray("setconfig patientType 5") << QByteArray("!:setconfig patientType 5:#value out of range\r\n");
    // A value can be given by its name; the reply shows both the number and the name, "1 child".
    QTest::newRow("setconfig value name") << QByteArray("setconfig patientType child") << QByteArray("a:setconfig patientType child:#1 child\r\n");
    QTest::newRow("setconfig unknown name") << QByteArray("setconfig patientType giant") << QByteArray("!:setconfig patientType giant:#value invalid\r\n");
    // "default" sets the setting's default value and echoes it, 180 for patientSize.
    QTest::newRow("setconfig default") << QByteArray("setconfig patientSize default") << QByteArray("a:setconfig patientSize default:#180 \r\n");
    QTest::newRow("setconfig nan") << QByteArray("setconfig vt nan") << QByteArray("!:setconfig vt nan:#value invalid\r\n");
    // A setconfig without a value is refused with the argument counts it accepts, two at least and
    // two at most.
    QTest::newRow("setconfig arguments") << QByteArray("setconfig vt") << QByteArray("!:setconfig vt:#wrong number of arguments min: 2 max: 2\r\n");
}

void TestConfigCommands::exchange()
{
    QFETCH(QByteArray, line);
    ConfigExchange x;
    // Set before the command is sent, so getconfig deviceId prints this number as eight lowercase
    // hex digits, "00c0ffee".
    x.io.versionInfo.deviceNumber = 0xc0ffee;
    QVERIFY(x.unlock());
    // QTEST compares the reply with the row's "expected" column.
    QTEST(x.send(line + "\r\n"), "expected");
    QCOMPARE(x.io.fatalStops, 0);
}

// A successful setconfig saves at once. vt is put back to 600 in memory only, and loading the
// settings file from the temporary path brings back 750, which proves the file held it. A refused
// value then leaves both memory and the saved value alone.
void TestConfigCommands::setconfigSavesAndRefusesWithoutChange()
{
    ConfigExchange x;
    QVERIFY(x.unlock());
    QCOMPARE(x.send("setconfig vt 750\r\n"), QByteArray("a:setconfig vt 750:#750 \r\n"));
    Setting* const vt = x.settings.getSetting("settings/vt");
    vt->set(600);
    QVERIFY(x.settings.loadBinary(QDir::tempPath() + SettingManager::Bfile));
    QCOMPARE(vt->get(), 750);
    QCOMPARE(x.send("setconfig vt 2001\r\n"), QByteArray("!:setconfig vt 2001:#value out of range\r\n"));
    QCOMPARE(vt->get(), 750);
}

// persistency is pointed at a directory that does not exist, so all four saving paths must answer
// "e:" with the same reason: a setconfig value, setconfig default, setallconfig and
// setfactorydefaults. Each failure logs the same two warnings, so each is counted four times.
void TestConfigCommands::failedSavesAreReported()
{
    ConfigExchange x;
    QVERIFY(x.unlock());
    // The document is taken while saving still works, so what setallconfig later receives is a
    // valid document and only the save can fail.
    const QByteArrayList document = ConfigExchange::outputLines(x.send("getallconfig\r\n"));
    x.io.persistency = QDir::tempPath() + "/unwritable"; // a directory that is not there cannot be written
    const QByteArray reason = "#not saved: settings.bin~: No such file or directory\r\n";
    QCOMPARE(x.send("setconfig vt 700\r\n"), "e:setconfig vt 700:" + reason);
    QCOMPARE(x.send("setconfig vt default\r\n"), "e:setconfig vt default:" + reason);
    x.send("setallconfig\r\n");
    // Only the end of the answer is checked, because the echoed "c::" lines of the document come
    // first.
    QVERIFY(x.send(document.join("\r\n") + "\r\n\r\n").endsWith("\r\ne:setallconfig:" + reason));
    QCOMPARE(x.send("setfactorydefaults\r\n"), "e:setfactorydefaults:" + reason);
    const QByteArrayList warnings = x.io.messages(Diagnostics::Warning);
    // The warning quotes the full path of the temporary file "settings.bin~" in the redirected
    // directory, with errno 2 and its system text.
    QCOMPARE(warnings.count("\"fopen() failed for " + QFile::encodeName(x.io.persistency) + "/settings.bin~ errno=2,"
                            "'No such file or directory'\""),
             4);
    QCOMPARE(warnings.count("\"Error writing data.\""), 4);
    QCOMPARE(x.io.fatalStops, 0);
}

// TMPDIR is pointed at a fresh QTemporaryDir before the exchange is built, and QDir::tempPath() on
// Unix follows TMPDIR, so saves go into that directory. The inner block destroys the exchange
// before TMPDIR is restored to its earlier value.
void TestConfigCommands::removedTemporaryDirectoryFailsSaves()
{
    const QByteArray saved = qgetenv("TMPDIR");
    auto temporary = std::make_unique<QTemporaryDir>();
    QVERIFY(temporary->isValid());
    qputenv("TMPDIR", QFile::encodeName(temporary->path()));
    {
        ConfigExchange x;
        QVERIFY(x.unlock());
        QCOMPARE(x.send("setconfig vt 700\r\n"), QByteArray("a:setconfig vt 700:#700 \r\n"));
        // Destroying the QTemporaryDir removes the directory and its contents, so the next save
        // finds no directory to write into.
        temporary.reset(); // removed while the device runs
        QCOMPARE(x.send("setconfig vt 650\r\n"),
                 QByteArray("e:setconfig vt 650:#not saved: settings.bin~: No such file or directory\r\n"));
        QCOMPARE(x.io.fatalStops, 0);
    }
    qputenv("TMPDIR", saved);
}

// The first getconfiglist runs before any SettingManager exists and lists only deviceId. After the
// settings are built, the same interpreter lists them too, so the list is gathered each time the
// command is asked.
void TestConfigCommands::configListIsTakenWhenAsked()
{
    ServiceExchange x; // the interpreter is built before the settings exist
    QVERIFY(x.unlock());
    QCOMPARE(x.send("getconfiglist\r\n"), QByteArray("a:getconfiglist: deviceId\r\n"));
    Basics basics(QStringLiteral(":basics.bxml"), QStringLiteral(":languages.bxml"));
    SettingManager settings;
    settings.init(false);
    const QByteArray list = x.send("getconfiglist\r\n");
    QVERIFY(list.startsWith("a:getconfiglist:"));
    QVERIFY(list.contains(" vt "));
    QVERIFY(list.contains(" patientType "));
    QVERIFY(list.endsWith(" deviceId\r\n"));
    const QByteArray help = x.send("help getconfiglist\r\n");
    // mid(16) skips the 16 bytes of "a:getconfiglist:" and chopped(2) drops "\r\n", which leaves
    // the names with their leading blank, as the help text prints them.
    const QByteArray names = list.mid(16).chopped(2);
    QVERIFY(help.contains("Get list with all config variables:\r\n" + names + "\r\n"));
}

// The round trip is done twice: first line by line, then in one write followed by another command.
// After each pass vt, which was set to 900 in between, is back at the document's 600.
void TestConfigCommands::allConfigRoundTrip()
{
    ConfigExchange x;
    QVERIFY(x.unlock());
    const QByteArray all = x.send("getallconfig\r\n");
    // getallconfig sends the document as "c::" lines and ends with a bare "a:getallconfig:" line.
    QVERIFY(all.endsWith("a:getallconfig:\r\n"));
    const QByteArrayList document = ConfigExchange::outputLines(all);
    QVERIFY(document.size() > 10);
    // The last document line is the signature comment, so a document taken as it stands can be
    // sent back without being signed again.
    QVERIFY(document.last().startsWith("<!--"));

    QCOMPARE(x.send("setconfig vt 900\r\n"), QByteArray("a:setconfig vt 900:#900 \r\n"));
    QCOMPARE(x.send("setallconfig\r\n"), QByteArray("A:setallconfig:#ready to receive lines, end with empty line\r\n"));
    QByteArray echoed;
    for (const QByteArray& line : document)
        echoed += x.send(line + "\r\n");
    // Each document line sent while setallconfig reads is echoed back as a "c::" line, unchanged.
    QCOMPARE(ConfigExchange::outputLines(echoed), document);
    // The empty line ends the document; only then are the values applied, and the command ends
    // with "a:".
    QCOMPARE(x.send("\r\n"), QByteArray("a:setallconfig:\r\n"));
    QCOMPARE(x.value("vt"), 600);
    // No command is left holding the line after the document is applied, so later lines are read
    // as commands again.
    QCOMPARE(x.interpreter.activeCommand(), nullptr);

    // All in one write, with a command after the document: every line is handled, in order.
    QCOMPARE(x.send("setconfig vt 900\r\n"), QByteArray("a:setconfig vt 900:#900 \r\n"));
    // The interpreter splits one chunk into lines and handles them in order, so the getconfig
    // after the empty line already sees the restored 600.
    const QByteArray piped = x.send("setallconfig\r\n" + document.join("\r\n") + "\r\n\r\ngetconfig vt\r\n");
    QCOMPARE(ConfigExchange::outputLines(piped), document);
    QVERIFY2(piped.startsWith("A:setallconfig:#ready to receive lines, end with empty line\r\n"), piped.left(100));
    QVERIFY2(piped.endsWith("a:setallconfig:\r\na:getconfig vt:600#[ml] \r\n"), piped.right(100));
    QCOMPARE(x.io.fatalStops, 0);
}

void TestConfigCommands::setallconfigRefusesABrokenDocument_data()
{
    // damage picks how the document is spoiled: 0 changes a value, 1 drops a line, 2 inserts a
    // 5000-blank line, and 3 sends an unfinished line of 5000 bytes.
    QTest::addColumn<int>("damage");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("changed character") << 0 << QByteArray("!:setallconfig:#received configuration is inconsistent\r\n");
    QTest::newRow("line missing") << 1 << QByteArray("!:setallconfig:#received configuration is inconsistent\r\n");
    QTest::newRow("overlong line") << 2 << QByteArray("!:setallconfig:#received configuration is too long\r\n");
    QTest::newRow("overlong rest after a whole line")
        << 3 << QByteArray("!:setallconfig:#received configuration is too long\r\n");
}

void TestConfigCommands::setallconfigRefusesABrokenDocument()
{
    QFETCH(int, damage);
    ConfigExchange x;
    QVERIFY(x.unlock());
    QByteArrayList document = ConfigExchange::outputLines(x.send("getallconfig\r\n"));
    // vt is moved to 900 after the document is taken, so vt still reading 900 afterwards shows
    // that nothing from the refused document was applied.
    QCOMPARE(x.send("setconfig vt 900\r\n"), QByteArray("a:setconfig vt 900:#900 \r\n"));
    int i = 0;
    // Finds vt's line, which only damage 0 edits; the QVERIFY below requires that the line exists.
    while (i < document.size() && !document.at(i).contains("\"settings/vt\""))
        ++i;
    QVERIFY(i < document.size());
    // The value is changed while the signature comment is left as it was, so the document no
    // longer matches its signature.
    if (damage == 0)
        document[i].replace("value=\"600\"", "value=\"601\"");
    else if (damage == 1)
        document.removeAt(1);
    else
        document.insert(1, QByteArray(5000, ' '));
    x.send("setallconfig\r\n");
    // The first line arrives whole, and the 5000 'x' after it have no line end yet, so the
    // unfinished line alone passes the length a line may hold; "tail\n" only ends it. The rest of
    // the document still follows and is refused as a whole.
    if (damage == 3) {
        // One chunk: a whole line, then more of an unfinished line than a line may hold.
        x.send(document.takeFirst() + "\n" + QByteArray(5000, 'x'));
        x.send("tail\n");
    }
    for (const QByteArray& line : document)
        x.send(line + "\n");
    // The empty line brings the verdict. The getdevicetype reply below shows that the interpreter
    // is back to taking commands.
    QTEST(x.send("\n"), "expected");
    QCOMPARE(x.value("vt"), 900);
    QCOMPARE(x.send("getdevicetype\r\n"), QByteArray("a:getdevicetype:quilorex_corvex\r\n"));
}

void TestConfigCommands::setallconfigRefusesAnInconsistentDocument_data()
{
    // body is an unsigned document built by hand; applied tells whether setallconfig accepts it;
    // warning is a message the log must then contain.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QByteArray>("warning");
    // A valid peep element with value 5; its being applied or not shows whether the document was
    // taken at all.
    const QByteArray peep = " <setting gid=\"settings/peep\" value=\"5\" last_patient=\"5\" emergency_infant=\"0\""
                            " emergency_child=\"0\" emergency_adult=\"0\" preset_loaded=\"0\"/>\n";
    // Builds vt's element with the given live value and emergency_adult preset, so single rows can
    // carry a bad value or an empty preset.
    const auto vt = [](const char* value, const char* adult) {
        return " <setting gid=\"settings/vt\" value=\"" + QByteArray(value) + "\" last_patient=\"600\" emergency_infant=\"100\""
               " emergency_child=\"200\" emergency_adult=\"" + adult + "\" preset_loaded=\"1\"/>\n";
    };
    QTest::newRow("wrong root") << "<config version=\"3601\">\n" + peep + "</config>\n" << false
                                << QByteArray("\"error: root element name is 'config' which is not 'settings'\"");
    QTest::newRow("value does not parse") << "<settings version=\"3601\">\n" + peep + vt("7OO", "600") + "</settings>\n" << false
                                          << QByteArray("\"failed to parse attribute 'value=\"7OO\"' [settings/vt]\"");
    QTest::newRow("preset does not parse") << "<settings version=\"3601\">\n" + peep + vt("700", "") + "</settings>\n" << false
                                           << QByteArray("\"failed to parse attribute 'emergency_adult=\"\"' [settings/vt]\"");
    QTest::newRow("no known setting") << QByteArray("<settings version=\"3601\">\n <setting gid=\"settings/gone\" value=\"1\"/>\n</settings>\n")
                                      << false << QByteArray("\"no persistent setting in the document\"");
    // Out of range is pulled to the limit and applied.
    QTest::newRow("out of range") << "<settings version=\"3601\">\n" + peep + vt("20", "600") + "</settings>\n" << true
                                  << QByteArray("\"adjusting value from 20 to 50 [settings/vt, value]\"");
}

void TestConfigCommands::setallconfigRefusesAnInconsistentDocument()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, applied);
    QFETCH(QByteArray, warning);
    ConfigExchange x;
    QVERIFY(x.unlock());
    x.send("setallconfig\r\n");
    // The signature is computed over the '\n' form and the text is then sent with "\r\n" line
    // ends; the accepted row shows that the check does not depend on the line ends used on the
    // wire.
    QByteArray text = body + "<!--" + QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex() + "-->\n";
    const QByteArray answer = x.send(text.replace('\n', "\r\n") + "\r\n");
    QVERIFY2(answer.endsWith(applied ? "\r\na:setallconfig:\r\n"
                                     : "\r\n!:setallconfig:#received configuration is inconsistent\r\n"),
             answer.right(100));
    // Nothing is applied in part: a refused document leaves even its valid peep 5 unset, so peep
    // stays at 0 and vt at 600.
    QCOMPARE(x.value("peep"), applied ? 5 : 0);
    QCOMPARE(x.value("vt"), applied ? 50 : 600);
    // On failure the whole message log is printed, to show which warnings were logged instead.
    QVERIFY2(x.io.messages(Diagnostics::Warning).contains(warning), x.io.messages().join('\n'));
    QCOMPARE(x.io.fatalStops, 0);
}

// Two connections are unlocked on the same interpreter. While setallconfig reads the first
// connection, lines from the other are still read as commands, so only the other's "abort" ends
// the document.
void TestConfigCommands::setallconfigReadsOnlyItsOwnConnection()
{
    ConfigExchange x;
    QVERIFY(x.unlock());
    FakeConnection other;
    QVERIFY(x.unlock(&other));
    QCOMPARE(x.send("setallconfig\r\n"), QByteArray("A:setallconfig:#ready to receive lines, end with empty line\r\n"));
    QCOMPARE(x.send("<settings>\r\n"), QByteArray("c::<settings>\r\n"));
    // From another connection "abort" ends it, with nothing applied.
    QCOMPARE(x.send("abort\r\n", &other), QByteArray());
    QCOMPARE(x.connection.takeOutput(), QByteArray("a:abort:#aborted command 'setallconfig'\r\n"));
    QCOMPARE(x.interpreter.activeCommand(), nullptr);
    QCOMPARE(x.send("setallconfig\r\n"), QByteArray("A:setallconfig:#ready to receive lines, end with empty line\r\n"));
    QCOMPARE(x.send("abort\r\n"), QByteArray("c::abort\r\n")); // on its own connection a document line
    QCOMPARE(x.send("  \r\n"), QByteArray("c::  \r\n")); // blanks are not an empty line
    // The "<settings>", "abort" and blank lines make a document without a valid signature, so it
    // is refused, not applied.
    QCOMPARE(x.send("\r\n"), QByteArray("!:setallconfig:#received configuration is inconsistent\r\n"));
    // A client that leaves in the middle frees the line.
    QCOMPARE(x.send("setallconfig\r\n", &other), QByteArray("A:setallconfig:#ready to receive lines, end with empty line\r\n"));
    QCOMPARE(x.send("<settings>\r\n", &other), QByteArray("c::<settings>\r\n"));
    // Closing a connection in the middle of its document clears the active command, and the first
    // connection gets answers again.
    other.close();
    QCOMPARE(x.interpreter.activeCommand(), nullptr);
    QCOMPARE(x.send("getdevicetype\r\n"), QByteArray("a:getdevicetype:quilorex_corvex\r\n"));
}

void TestConfigCommands::clientTextIsEchoedEscaped()
{
    // A bare CR, an escape sequence or a C1 control from the client never reaches the reply raw.
    ConfigExchange x;
    QVERIFY(x.unlock());
    // ESC and the C1 byte 0x9b are written as "\x" with two lowercase hex digits, in the getconfig
    // refusal as well as in document echoes.
    QCOMPARE(x.send("getconfig a\x1b[2J\x9b\r\n"), QByteArray("!:getconfig a\\x1b[2J\\x9b:#invalid config variable\r\n"));
    QCOMPARE(x.send("setallconfig\r\n"), QByteArray("A:setallconfig:#ready to receive lines, end with empty line\r\n"));
    // A CR inside a line is not taken as a line end; it is echoed as \x0d, with BEL and ESC
    // escaped the same way.
    QCOMPARE(x.send("<settings>\x1b]0;title\x07\r[forged]\x9b\r\n"),
             QByteArray("c::<settings>\\x1b]0;title\\x07\\x0d[forged]\\x9b\r\n"));
    QCOMPARE(x.send("\r\n"), QByteArray("!:setallconfig:#received configuration is inconsistent\r\n"));
}

// The first part sets single values that other settings bound. The second part sends whole
// documents whose peep contradicts pMax, once in the live value and once in the adult emergency
// preset.
void TestConfigCommands::relationLimitsHold()
{
    ConfigExchange x;
    QVERIFY(x.unlock());
    const QByteArrayList document = ConfigExchange::outputLines(x.send("getallconfig\r\n"));

    // One value: held to the limits the other settings set, as the encoders hold them.
    QCOMPARE(x.send("setconfig peep 20\r\n"), QByteArray("a:setconfig peep 20:#20 \r\n"));
    // With peep 20, pMax 15 is refused and pMax 21 accepted.
    QCOMPARE(x.send("setconfig pMax 15\r\n"), QByteArray("!:setconfig pMax 15:#value out of range\r\n"));
    QCOMPARE(x.send("setconfig pMax 21\r\n"), QByteArray("a:setconfig pMax 21:#21 \r\n"));
    QCOMPARE(x.send("setconfig pMax default\r\n"), QByteArray("a:setconfig pMax default:#30 \r\n"));
    QCOMPARE(x.send("setconfig vt 1800\r\n"), QByteArray("!:setconfig vt 1800:#value out of range\r\n")); // 58 l/min
    QCOMPARE(x.send("setconfig vt 1600\r\n"), QByteArray("a:setconfig vt 1600:#1600 \r\n"));
    // The refused vt 1800 left pMax at its default of 30, as set just before.
    QCOMPARE(x.value("pMax"), 30);
    // pMax 10 is refused while peep still stands at 20; peep 0 then restores the document's
    // starting state.
    QCOMPARE(x.send("setconfig pMax 10\r\n"), QByteArray("!:setconfig pMax 10:#value out of range\r\n"));
    QCOMPARE(x.send("setconfig peep 0\r\n"), QByteArray("a:setconfig peep 0:#0 \r\n"));

    // A whole document: a value that contradicts another is applied as the encoders would set it,
    // live or emergency preset, and reported; the other values apply as sent.
    struct Change
    {
        const char* attribute;
        const char* peep;
        const char* pMax;
    };
    // Each pass edits one attribute in the document taken at the start: peep from 0 to 20 and pMax
    // from 30 to 10, which assumes both held those values there.
    for (const Change& change : {Change{"value", "20", "10"}, Change{"emergency_adult", "20", "10"}}) {
        QByteArray body;
        for (QByteArray line : document) {
            // The leading blank and the `="` make the match cover the whole attribute name and the
            // start of its value.
            const QByteArray attribute = QByteArray(" ") + change.attribute + "=\"";
            if (line.contains("\"settings/peep\""))
                line.replace(attribute + "0\"", attribute + change.peep + '"');
            if (line.contains("\"settings/pMax\""))
                line.replace(attribute + "30\"", attribute + change.pMax + '"');
            if (!line.startsWith("<!--"))
                body += line + '\n';
        }
        // Checks that the pMax edit actually found its text, otherwise the pass would send an
        // unchanged document.
        QVERIFY(body.contains(QByteArray(change.attribute) + "=\"" + change.pMax + '"'));
        // The old signature line was dropped above, so the edited body is signed again here.
        const QByteArray text = body + "<!--" + QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex() + "-->\n";
        x.send("setallconfig\r\n");
        const QByteArray answer = x.send(text + "\n");
        QVERIFY2(answer.endsWith("\r\na:setallconfig:\r\n"), answer.right(80));
        // Comparing through QByteArrayView compares the text, not the two char pointers.
        const PatientPresets::PATIENT group = change.attribute == QByteArrayView("value") ? PatientPresets::LIVE
                                                                                          : PatientPresets::ADULT;
        // pMax is taken as sent, and the contradicting peep of 20 is applied as 9, in the live
        // values or in the adult preset, whichever the pass edited.
        QCOMPARE(x.settings.getSetting("settings/peep")->get(group), 9);
        QCOMPARE(x.settings.getSetting("settings/pMax")->get(group), 10);
    }
    // The whole warning list is compared, so the refused single setconfig values above must have
    // logged no warnings, and each document pass logs exactly one.
    QCOMPARE(x.io.messages(Diagnostics::Warning),
             (QByteArrayList{"\"'settings/peep' contradicts the other settings (value 20), applied as 9\"",
                             "\"'settings/peep' contradicts the other settings (emergency preset 20), applied as 9\""}));
    QCOMPARE(x.io.fatalStops, 0);
}

void TestConfigCommands::modeChoicesFollowOneRule_data()
{
    QTest::addColumn<int>("mode"); // an adult ventilated in it
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("reply"); // after the command and its colon
    QTest::addColumn<int>("after"); // the live mode
    QTest::addColumn<bool>("accessory"); // the trigger accessory connected
    const auto row = [](const char* name, XE::VentilationMode mode, const char* line, const char* reply,
                        XE::VentilationMode after, bool accessory = true) {
        // Each row begins an adult in `mode`, sends `line`, and expects `reply` after the
        // command's colon and the live mode `after`; the accessory is connected unless a row says
        // false.
        QTest::newRow(name) << int(mode) << QByteArray(line) << QByteArray(reply) << int(after) << accessory;
    };
    // In CPR 30:2, cprMode 1 answers "#1 152" and moves the live mode to CPR152.
    row("30:2, 15:2 by number", XE::VentilationMode::CPR302, "setconfig cprMode 1", "#1 152", XE::VentilationMode::CPR152);
    // The names of the CPR choices are numbers, so the choices are set by their values.
    row("30:2, continuous", XE::VentilationMode::CPR302, "setconfig cprMode 2", "#2 100", XE::VentilationMode::CPR100);
    // Choosing the choice already in force keeps the mode as it was.
    row("30:2, 30:2 again", XE::VentilationMode::CPR302, "setconfig cprMode 0", "#0 302", XE::VentilationMode::CPR302);
    row("RSI demand, continuous", XE::VentilationMode::RSI_DEMAND, "setconfig rsiMode 2", "#2 CONT", XE::VentilationMode::RSI_CONT);
    row("RSI demand, continuous of all", XE::VentilationMode::RSI_DEMAND, "setconfig rsiModeAll CONT", "#2 CONT",
        XE::VentilationMode::RSI_CONT);
    row("RSI demand, manual", XE::VentilationMode::RSI_DEMAND, "setconfig rsiModeAll 1", "#1 MANUAL", XE::VentilationMode::RSI_MANUAL);
    // In RSI manual the choice without manual still holds DEMAND: choosing it, as the soft menu does,
    // sets RSI demand.
    row("RSI manual, demand held", XE::VentilationMode::RSI_MANUAL, "setconfig rsiMode DEMAND", "#0 DEMAND",
        XE::VentilationMode::RSI_DEMAND);
    // A choice is offered only while a mode of its kind runs.
    row("IPPV, a CPR choice", XE::VentilationMode::IPPV, "setconfig cprMode 1", "#value out of range", XE::VentilationMode::IPPV);
    // Outside CPR only the held choice is accepted, and it leaves IPPV running; the other CPR
    // choices are out of range there.
    row("IPPV, the CPR choice held", XE::VentilationMode::IPPV, "setconfig cprMode 0", "#0 302", XE::VentilationMode::IPPV);
    row("RSI, a CPR choice", XE::VentilationMode::RSI_CONT, "setconfig cprMode 1", "#value out of range",
        XE::VentilationMode::RSI_CONT);
    row("CPR, an RSI choice", XE::VentilationMode::CPR100, "setconfig rsiModeAll MANUAL", "#value out of range",
        XE::VentilationMode::CPR100);
    row("DEMAND, an RSI choice", XE::VentilationMode::DEMAND, "setconfig rsiMode CONT", "#value out of range",
        XE::VentilationMode::DEMAND);
    // Without the trigger accessory the panel offers none of the modes that wait for it.
    row("no accessory: continuous, 15:2", XE::VentilationMode::CPR100, "setconfig cprMode 1", "#value out of range",
        XE::VentilationMode::CPR100, false);
    // Without the accessory the move from 30:2 to continuous CPR is still offered, while 15:2 and
    // RSI manual are refused, both as a choice and as ventilationMode 102 or 107.
    row("no accessory: 30:2, continuous", XE::VentilationMode::CPR302, "setconfig cprMode 2", "#2 100",
        XE::VentilationMode::CPR100, false);
    row("no accessory: RSI demand, manual", XE::VentilationMode::RSI_DEMAND, "setconfig rsiModeAll 1",
        "#value out of range", XE::VentilationMode::RSI_DEMAND, false);
    row("no accessory: IPPV, the mode 15:2", XE::VentilationMode::IPPV, "setconfig ventilationMode 102",
        "#value out of range", XE::VentilationMode::IPPV, false);
    row("no accessory: IPPV, the mode RSI manual", XE::VentilationMode::IPPV, "setconfig ventilationMode 107",
        "#value out of range", XE::VentilationMode::IPPV, false);
    // ventilationMode 101 is accepted without the accessory and answers with the mode name CPR100.
    row("no accessory: IPPV, the mode 101", XE::VentilationMode::IPPV, "setconfig ventilationMode 101",
        "#101 CPR100", XE::VentilationMode::CPR100, false);
}

// On the service line a mode choice does what the soft menu's does: it sets the mode it names, where
// the soft menu offers it, and the choice never disagrees with the mode.
void TestConfigCommands::modeChoicesFollowOneRule()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, reply);
    QFETCH(int, after);
    QFETCH(bool, accessory);
    ConfigExchange x;
    QVERIFY(x.unlock());
    // The patient is begun while the constructor's accessory is connected, and only then does the
    // row's accessory state apply.
    x.ventilate(XE::VentilationMode(mode));
    x.connectAccessory(accessory);
    // Every refusal in the rows begins with "#value", so it takes the "!:" prefix and any other
    // reply takes "a:".
    const QByteArray prefix = reply.startsWith("#value") ? "!:" : "a:";
    QCOMPARE(x.send(line + "\r\n"), prefix + line + ":" + reply + "\r\n");
    QCOMPARE(x.value("ventilationMode"), after);
    // For a reply such as "a:getconfig ventilationMode:102#[] CPR152\r\n", splitting on ':' gives
    // "102#[] CPR152\r\n" as the third part, and splitting that on '#' leaves "102".
    QCOMPARE(x.send("getconfig ventilationMode\r\n").split(':').at(2).split('#').at(0), QByteArray::number(after));
    // The second word of the command line is the choice's name, and it is joined to the settings
    // path to find the Setting the command changed.
    const Setting& choice = *x.settings.getSetting(PATH::settings.join(BasicsPath(line.split(' ').at(1).constData())));
    const bool cprChoice = choice.getGid() == PATH::settings_cprMode;
    const auto live = XE::VentilationMode(after);
    // Only when the live mode is of the choice's kind must the choice name that mode; in IPPV, for
    // example, no check is made.
    if (cprChoice ? XE::isCprMode(live) : XE::isRsiMode(live))
        QCOMPARE(x.settings.ventilation().modeOfChoice(choice), live);
    QCOMPARE(x.io.fatalStops, 0);
}

void TestConfigCommands::namelessValuesAreRefused_data()
{
    QTest::addColumn<QByteArray>("element"); // the attributes after the gid
    QTest::addColumn<QByteArray>("warning");
    // Each row names a gid and its attributes, and the warning names the attribute and value that
    // must fail with "no such value"; rows are named "<gid> <attribute>".
    const auto row = [](const char* gid, const char* attributes, const char* attribute, const char* value) {
        QTest::addRow("%s %s", gid, attribute)
            << "gid=\"settings/" + QByteArray(gid) + "\" " + attributes
            << "\"failed to parse attribute '" + QByteArray(attribute) + "=\"" + value + "\"' [settings/" + gid
                   + "]: no such value\"";
    };
    row("ventilationMode", "value=\"99\" last_patient=\"2\"", "value", "99");
    // Numbers inside the range can also be refused: ventilationMode 3 names no mode, just as 99
    // does in the row above.
    row("ventilationMode", "value=\"3\" last_patient=\"2\"", "value", "3");
    row("ventilationMode", "value=\"2\" last_patient=\"0\"", "last_patient", "0");
    row("patientType", "value=\"3\" last_patient=\"0\"", "value", "3");
    row("language", "value=\"1\" last_patient=\"9\"", "last_patient", "9");
    row("cprModeStart", "value=\"-1\" last_patient=\"0\"", "value", "-1");
    row("cprTickStart", "value=\"2\" last_patient=\"0\"", "value", "2");
    // For i2e, 60 is accepted by setconfig in heldValuesAreTakenBack, while a value of 61 names no
    // value here.
    row("i2e", "value=\"61\" last_patient=\"37\" emergency_infant=\"37\" emergency_child=\"37\" emergency_adult=\"37\" "
               "preset_loaded=\"0\"", "value", "61");
    row("airmix", "value=\"0\" last_patient=\"0\" emergency_infant=\"0\" emergency_child=\"0\" emergency_adult=\"2\" "
                  "preset_loaded=\"0\"", "emergency_adult", "2");
}

// A number that names none of a value map's values is refused as one that does not parse: the whole
// document, with nothing applied.
void TestConfigCommands::namelessValuesAreRefused()
{
    QFETCH(QByteArray, element);
    QFETCH(QByteArray, warning);
    ConfigExchange x;
    QVERIFY(x.unlock());
    // The document before and after are compared byte for byte, so the valid peep line in the
    // refused document must not have been applied either.
    const QByteArray before = x.send("getallconfig\r\n");
    const QByteArray body = "<settings version=\"3601\">\n"
                            " <setting gid=\"settings/peep\" value=\"5\" last_patient=\"5\" emergency_infant=\"0\""
                            " emergency_child=\"0\" emergency_adult=\"0\" preset_loaded=\"0\"/>\n"
                            " <setting " + element + "/>\n</settings>\n";
    QCOMPARE(x.setAll(body), QByteArray("!:setallconfig:#received configuration is inconsistent\r\n"));
    QCOMPARE(x.send("getallconfig\r\n"), before);
    QVERIFY2(x.io.messages(Diagnostics::Warning).contains(warning), x.io.messages().join('\n'));
    QCOMPARE(x.io.fatalStops, 0);
}

void TestConfigCommands::documentChangesTheModeAsOneChange_data()
{
    // edits and expected hold pairs of a name and a value. report, when not empty, is a warning
    // that must be logged.
    QTest::addColumn<int>("from"); // the mode an adult is ventilated in, with PEEP 5 where it shows PEEP
    QTest::addColumn<QByteArrayList>("edits"); // names and values changed in the device's document
    QTest::addColumn<QByteArrayList>("expected"); // getconfig names and the answers' values
    QTest::addColumn<QByteArray>("report"); // a warning logged, if any
    const int ippv = int(XE::VentilationMode::IPPV);
    // The values that CPR 15:2 hides are its own: PEEP 0 and I:E 1:1 (i2e 30); the document's PEEP is
    // replaced, with a report.
    QTest::newRow("15:2") << ippv << QByteArrayList{"ventilationMode", "102"}
                          << QByteArrayList{"cprMode", "1#[] 152", "freq", "24#[/min] ", "peep", "0#[mbar] ", "i2e", "30#[] 1"}
                          << QByteArray("\"'settings/peep' is hidden by the mode, which runs its own value (value 5), applied as 0\"");
    QTest::newRow("30:2") << ippv << QByteArrayList{"ventilationMode", "103"}
                          << QByteArrayList{"cprMode", "0#[] 302", "freq", "24#[/min] "} << QByteArray();
    QTest::newRow("continuous CPR") << ippv << QByteArrayList{"ventilationMode", "101"} << QByteArrayList{"cprMode", "2#[] 100"} << QByteArray();
    QTest::newRow("RSI continuous") << ippv << QByteArrayList{"ventilationMode", "106"}
                                    << QByteArrayList{"rsiMode", "2#[] CONT", "rsiModeAll", "2#[] CONT"} << QByteArray();
    QTest::newRow("RSI manual") << ippv << QByteArrayList{"ventilationMode", "107"} << QByteArrayList{"rsiModeAll", "1#[] MANUAL"} << QByteArray();
    // Another group is another patient, begun in IPPV and carried into the document's mode.
    QTest::newRow("a child in 15:2") << int(XE::VentilationMode::CPR152) << QByteArrayList{"patientType", "1", "freq", "30"}
                                     << QByteArrayList{"patientType", "1#[] child", "ventilationMode", "102#[] CPR152",
                                                       "freq", "24#[/min] ", "cprMode", "1#[] 152"} << QByteArray();
}

// A document that changes the mode of a ventilated patient leaves what `setconfig ventilationMode`
// leaves: the mode's choices, the CPR frequency and the values the mode hides.
void TestConfigCommands::documentChangesTheModeAsOneChange()
{
    QFETCH(int, from);
    QFETCH(QByteArrayList, edits);
    QFETCH(QByteArrayList, expected);
    QFETCH(QByteArray, report);
    ConfigExchange x;
    QVERIFY(x.unlock());
    // The choices first name other modes of their kinds (in IPPV, where they name none).
    const bool to302 = edits.contains("103");
    x.settings.getSetting(PATH::settings_cprMode)->setByPath(to302 ? PATH::settings_cprMode_152 : PATH::settings_cprMode_302);
    x.settings.getSetting(PATH::settings_rsiModeAll)->setByPath(PATH::settings_rsiModeAll_DEMAND);
    x.ventilate(XE::VentilationMode(from));
    // PEEP is set to 5 only where the starting mode shows it; CPR152 hides it.
    if (!x.settings.getSetting(PATH::settings_peep)->isHidden(XE::VentilationMode(from)))
        QCOMPARE(x.send("setconfig peep 5\r\n"), QByteArray("a:setconfig peep 5:#5 \r\n"));
    QByteArray body = x.documentBody();
    for (int i = 0; i + 1 < edits.size(); i += 2) {
        const QByteArray attribute = "\"settings/" + edits.at(i) + "\" value=\"";
        // indexOf returns -1 when the attribute is missing, which makes `at` one less than the
        // attribute's length and fails the QVERIFY. Were the attribute 30 bytes long and found at
        // offset 100, the value would start at 130 and run up to the next quote.
        const int at = int(body.indexOf(attribute)) + attribute.size();
        QVERIFY(at >= attribute.size());
        body.replace(at, body.indexOf('"', at) - at, edits.at(i + 1));
    }
    // The edited body is signed and sent; the change of mode must be accepted as one document.
    QCOMPARE(x.setAll(body), QByteArray("a:setallconfig:\r\n"));
    for (int i = 0; i + 1 < expected.size(); i += 2) {
        const QByteArray line = "getconfig " + expected.at(i);
        QCOMPARE(x.send(line + "\r\n"), "a:" + line + ":" + expected.at(i + 1) + "\r\n");
    }
    // After the document is applied, firstContradiction must find no setting that contradicts the
    // others; on failure the message log is shown.
    QVERIFY2(!SettingLimits::firstContradiction({}), x.io.messages().join('\n').constData());
    if (!report.isEmpty())
        QVERIFY2(x.io.messages(Diagnostics::Warning).contains(report), x.io.messages().join('\n').constData());
    QCOMPARE(x.io.fatalStops, 0);
}

// What the device gives out in one mode it takes back unchanged while it ventilates another: the
// patient is carried into the document's mode first, and the document's values, kept ones included,
// are set in it.
void TestConfigCommands::documentOfAnotherModeIsTakenAsItStands()
{
    ConfigExchange x;
    QVERIFY(x.unlock());
    // In CPR152 the live PEEP is the mode's own 0, while the patient's 7 is kept as last_patient;
    // both go into the document.
    x.ventilate(XE::VentilationMode::IPPV);
    for (const char* line : {"setconfig peep 7", "setconfig freq 16", "setconfig ventilationMode 102"})
        QVERIFY(x.send(QByteArray(line) + "\r\n").startsWith("a:"));
    const QByteArray document = x.documentBody();
    QCOMPARE(x.value("peep"), 0);
    QCOMPARE(x.settings.getSetting(PATH::settings_peep)->getLastPatient(), 7);
    // BiLevel is another mode, so setallconfig must first carry the patient into the document's
    // CPR152 before setting its values.
    x.ventilate(XE::VentilationMode::BiLevel);
    QCOMPARE(x.setAll(document), QByteArray("a:setallconfig:\r\n"));
    // The document read back equals the one sent, kept values included, and cprMode names 152
    // again.
    QCOMPARE(x.documentBody(), document);
    QCOMPARE(x.settings.getSetting(PATH::settings_cprMode)->getValuePath(), PATH::settings_cprMode_152);
    QCOMPARE(x.io.fatalStops, 0);
}

// The device takes back the value a setting holds, whatever the others came to hold meanwhile; a mode
// that starts to show a value holds it to the others.
void TestConfigCommands::heldValuesAreTakenBack()
{
    ConfigExchange x;
    QVERIFY(x.unlock());
    // Sends setconfig with a number and reports whether the reply accepts it under its own command
    // line.
    const auto set = [&x](const char* name, int value) {
        const QByteArray line = QByteArray("setconfig ") + name + ' ' + QByteArray::number(value);
        return x.send(line + "\r\n").startsWith("a:" + line + ":");
    };
    QCOMPARE(x.value("ventilationMode"), int(XE::VentilationMode::IPPV));
    QVERIFY(set("pMax", 40));
    // pInsp is accepted at 30 while IPPV hides it, even after pMax drops to 10, because the limit
    // is applied only once a mode shows pInsp.
    QVERIFY(set("pInsp", 30)); // hidden in IPPV
    QVERIFY(set("pMax", 10));
    QVERIFY(set("pInsp", 30));
    QVERIFY(set("ventilationMode", int(XE::VentilationMode::PCV)));
    // Switching to PCV, which shows pInsp, pulls it under the pMax of 10.
    QVERIFY(x.value("pInsp") < 10);
    // Every value, set again to what it already holds, must be accepted, so no held value lies
    // outside the limits that setconfig checks.
    for (const char* name : {"pMax", "pInsp", "peep", "vt", "freq", "i2e", "ventilationMode", "patientType"})
        QVERIFY2(set(name, x.value(name)), name);
    QVERIFY(set("freq", 50));
    QVERIFY(set("i2e", 60));
    QVERIFY(set("ventilationMode", int(XE::VentilationMode::IPPV)));
    // After freq 50, i2e 60 and the return to IPPV, vt must still lie within its limits, and the
    // loop below again takes every value back.
    QVERIFY(SettingLimits::isWithinLimits(*x.settings.getSetting("settings/vt"), x.value("vt")));
    for (const char* name : {"pMax", "pInsp", "peep", "vt", "freq", "i2e"})
        QVERIFY2(set(name, x.value(name)), name);
    QCOMPARE(x.io.fatalStops, 0);
}

void TestConfigCommands::factoryDefaultsKeepTheSerialNumber()
{
    ConfigExchange x;
    QVERIFY(x.unlock());
    // The replies are not checked; these sends only move vt and the serial number away from their
    // defaults.
    x.send("setconfig vt 800\r\n");
    x.send("setconfig serialMainboard 1234\r\n");
    QCOMPARE(x.send("setfactorydefaults\r\n"), QByteArray("a:setfactorydefaults:\r\n"));
    // The settings file holds the defaults: a switch-on after lost power keeps them.
    x.settings.getSetting("settings/vt")->set(900);
    QVERIFY(x.settings.loadBinary(QDir::tempPath() + SettingManager::Bfile));
    QCOMPARE(x.value("vt"), 600);
    // The defaults bring vt back to 600 while the serial number keeps 1234.
    QCOMPARE(x.value("serialMainboard"), 1234);
}

void TestConfigCommands::nextMaintenance_data()
{
    QTest::addColumn<QByteArray>("days");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("ten days") << QByteArray("10") << QByteArray("#set next maintenance to 10 days");
    QTest::newRow("hexadecimal") << QByteArray("0x10") << QByteArray("#set next maintenance to 16 days");
    // Held at the latest due date that the setting can hold.
    const int latest = int(float(std::numeric_limits<int>::max() - QDateTime::currentSecsSinceEpoch()) / 86400 + 0.5f);
    QTest::newRow("days beyond 32 bits of seconds")
        << QByteArray("100000") << "#set next maintenance to " + QByteArray::number(latest) + " days";
    QTest::newRow("no number") << QByteArray("soon") << QByteArray("failed to parse number of days");
}

void TestConfigCommands::nextMaintenance()
{
    QFETCH(QByteArray, days);
    QFETCH(QByteArray, expected);
    ConfigExchange x;
    QVERIFY(x.unlock());
    const QByteArray answer = x.send("setnextmaintenance " + days + "\r\n");
    // Expected texts that begin with '#' are acceptances, and the others are refusals with "!:".
    QCOMPARE(answer, QByteArray(expected.startsWith('#') ? "a:" : "!:") + "setnextmaintenance " + days + ":" + expected + "\r\n");
    // An accepted count must leave the maintenance setting later than the current time in seconds
    // since the epoch.
    if (expected.startsWith('#'))
        QVERIFY(x.value("maintenance") > QDateTime::currentSecsSinceEpoch());
}

// Builds a main without a GUI application that runs all private slots; the moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestConfigCommands)
#include "tst_configcommands.moc"
