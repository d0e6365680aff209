/*
 * Tests the service interpreter from bytes in to bytes out. Each send feeds a fake connection and
 * raises one data signal. Replies take the form "code:echo:value#text\r\n", where the echo is the
 * line with its whitespace collapsed. The codes seen are a (done), A (started, more follows), c (a
 * value from a running command), ! (bad argument), ? (unknown, locked or busy) and e (failed). The
 * table-driven exchange test covers locking, argument checks, help and the short reply of each
 * command family. The other tests cover line framing, commands outliving their connection, I/O
 * manager or interpreter, argument parsing in ServiceCommandLine, and where the password comes
 * from.
 */
#include "tests/service/ServiceExchange.h"

#include <QTest>

namespace {
// This is the same password the exchanges unlock with; unlockOpensForGood also checks that it
// never reaches the log.
const QString password = ServiceExchange::password();
using Exchange = ServiceExchange;
} // namespace

// The interpreter and line protocol, and each command family's replies, line in and bytes out.
class TestServiceInterpreter : public QObject
{
    Q_OBJECT

private slots:
    void exchange_data();
    void exchange();
    void unlockOpensForGood();
    void helpListsTheTableInOrder();
    void helpListsEveryCommandOfTheDevice();
    void oneLinePerSignal();
    void overlongLinesAreRefused();
    void closedConnectionReleasesItsCommand();
    void abortGoesToTheAbortedCommandsConnection();
    void switchOffDuringAStream();
    void commandLineArguments_data();
    void commandLineArguments();
    void passwordFromEnvironment_data();
    void passwordFromEnvironment();
};

void TestServiceInterpreter::exchange_data()
{
    QTest::addColumn<bool>("unlocked");
    // Each entry is fed as its own data signal, so a line can be split across entries.
    QTest::addColumn<QByteArrayList>("packets"); // each one data signal
    QTest::addColumn<QByteArray>("expected");

    const QByteArray pw = password.toLatin1();
    // Locked.
    QTest::newRow("locked help") << false << QByteArrayList{"help\r\n"} << QByteArray("?:help:#interpreter is locked\r\n");
    // The echo is trimmed and its inner whitespace runs are collapsed to single spaces.
    QTest::newRow("locked unknown, simplified echo")
        << false << QByteArrayList{"  no \t such   word \r\n"} << QByteArray("?:no such word:#interpreter is locked\r\n");
    // abort and the empty line are answered even while locked.
    QTest::newRow("locked abort") << false << QByteArrayList{"abort\r\n"} << QByteArray("a:abort:#nothing to abort\r\n");
    QTest::newRow("locked empty line") << false << QByteArrayList{"   \t \r\n"} << QByteArray("a::#empty line\r\n");
    QTest::newRow("wrong password") << false << QByteArrayList{"unlock nope\r\n", "getuptime\r\n"}
                                    << QByteArray("!:unlock nope:#wrong password\r\n?:getuptime:#interpreter is locked\r\n");
    // The password must match exactly: a different case or a mere prefix is refused.
    QTest::newRow("password in other case") << false << QByteArrayList{"unlock " + pw.toLower() + "\n"}
                                            << QByteArray("!:unlock " + pw.toLower() + ":#wrong password\r\n");
    QTest::newRow("password as prefix") << false << QByteArrayList{"unlock " + pw.left(5) + "\n"}
                                        << QByteArray("!:unlock " + pw.left(5) + ":#wrong password\r\n");
    // The argument count is checked before any password comparison.
    QTest::newRow("unlock without password")
        << false << QByteArrayList{"unlock\r\n"} << QByteArray("!:unlock:#wrong number of arguments min: 1 max: 1\r\n");
    QTest::newRow("unlock") << false << QByteArrayList{"unlock " + pw + "\r\n", "getdevicetype\r\n"}
                            << QByteArray("a:unlock " + pw + ":\r\na:getdevicetype:quilorex_corvex\r\n");

    // Interpreter replies.
    QTest::newRow("unknown") << true << QByteArrayList{"GetDeviceType\r\n"}
                             << QByteArray("?:GetDeviceType:#unknown command, type 'help' for help.\r\n");
    // A count error states the command's minimum and maximum.
    QTest::newRow("too many arguments") << true << QByteArrayList{"getdevicetype now\r\n"}
                                        << QByteArray("!:getdevicetype now:#wrong number of arguments min: 0 max: 0\r\n");
    QTest::newRow("too few arguments") << true << QByteArrayList{"getsensor\r\n"}
                                       << QByteArray("!:getsensor:#wrong number of arguments min: 1 max: 2\r\n");
    // The explicit length of 21 keeps the NUL byte. The line ends at the NUL, and the rest up to
    // the line end is discarded.
    QTest::newRow("nul cuts the line") << true << QByteArrayList{QByteArray("getdevicetype\0 junk\r\n", 21)}
                                       << QByteArray("a:getdevicetype:quilorex_corvex\r\n");
    // An unfinished line is kept until its line end arrives, and a bare "\n" ends a line too.
    QTest::newRow("partial line waits") << true << QByteArrayList{"getdevice", "type\n"}
                                        << QByteArray("a:getdevicetype:quilorex_corvex\r\n");
    // With nothing to abort, the echo drops the arguments. The aborting case in
    // abortGoesToTheAbortedCommandsConnection keeps them.
    QTest::newRow("abort nothing") << true << QByteArrayList{"abort all of it\r\n"} << QByteArray("a:abort:#nothing to abort\r\n");

    // Help.
    QTest::newRow("help help") << true << QByteArrayList{"help help\r\n"}
                               << QByteArray("A:help help:help [0-1]\r\nget help or detailed help\r\nreturn value:\r\n"
                                             "#list with all commands or detailed command description\r\n"
                                             "a:help help:\r\n");
    // A command without a return value says so in place of the "return value:" part.
    QTest::newRow("help without return value")
        << true << QByteArrayList{"help unlock\r\n"}
        << QByteArray("A:help unlock:unlock [1-1]\r\nunlock the service interpreter\r\ncommand has no return value\r\n"
                      "a:help unlock:\r\n");
    // Help looks names up with case sensitivity. This error has no '#', so its text sits in the
    // value field.
    QTest::newRow("help unknown") << true << QByteArrayList{"help Help\r\n"} << QByteArray("!:help Help:Help unknown command\r\n");
    // Percent signs come back exactly as sent.
    QTest::newRow("help with percent") << true << QByteArrayList{"help %s%n\r\n"} << QByteArray("!:help %s%n:%s%n unknown command\r\n");

    // Information.
    QTest::newRow("getdevicetype") << true << QByteArrayList{"getdevicetype\r\n"} << QByteArray("a:getdevicetype:quilorex_corvex\r\n");
    // With default version data, the unknown fields print as "-" and the two ePC numbers print as
    // 0.
    QTest::newRow("getversions")
        << true << QByteArrayList{"getversions\r\n"}
        << QByteArray("a:getversions:3601 - - - 0 0 - -#ePC msp xe overall mainboard(epc) assembly(epc) "
                      "mainboard(xe) assembly(xe)\r\n");
    QTest::newRow("getuptime") << true << QByteArrayList{"getuptime\r\n"} << QByteArray("a:getuptime:0#[s]\r\n");
    // An all-zero time struct prints as year 0 + 1900, month 0 + 1 and day 0, which gives
    // "19000100000000".
    QTest::newRow("getdatetime all zero")
        << true << QByteArrayList{"getdatetime\r\n"}
        << QByteArray("a:getdatetime:19000100000000 1#yyyyMMddhhmmss date and time in rtc is valid\r\n");
    QTest::newRow("getstatusiccmsp") << true << QByteArrayList{"getstatusiccmsp\r\n"}
                                     << QByteArray("a:getstatusiccmsp:1#icc tested and ok\r\n");
    QTest::newRow("getstatusiccxe") << true << QByteArrayList{"getstatusiccxe\r\n"}
                                    << QByteArray("a:getstatusiccxe:1#icc tested and ok\r\n");
    QTest::newRow("getstatussdcard") << true << QByteArrayList{"getstatussdcard\r\n"}
                                     << QByteArray("a:getstatussdcard:0#sdcard is not inserted or not accessible\r\n");
    QTest::newRow("getstatusquilotrigger") << true << QByteArrayList{"getstatusquilotrigger\r\n"}
                                           << QByteArray("a:getstatusquilotrigger:0 0#not connected, not pressed\r\n");
    // Property names are case-sensitive, so "Temp" is unknown.
    QTest::newRow("getpowerinfo unknown") << true << QByteArrayList{"getpowerinfo Temp\r\n"}
                                          << QByteArray("!:getpowerinfo Temp:#requested net doesn't exist\r\n");
    // While getpowerinfo waits, other commands are refused with "?". abort ends it, and the next
    // command then runs.
    QTest::newRow("getpowerinfo aborted")
        << true << QByteArrayList{"getpowerinfo temp\r\n", "getuptime\r\n", "abort\r\n", "getdevicetype\r\n"}
        << QByteArray("A:getpowerinfo temp:#waiting for value\r\n"
                      "?:getuptime:#command 'getpowerinfo' still running, type 'abort' to abort it.\r\n"
                      "a:abort:#aborted command 'getpowerinfo'\r\n"
                      "a:getdevicetype:quilorex_corvex\r\n");

    // Clock.
    QTest::newRow("setdatetime short") << true << QByteArrayList{"setdatetime 2026121412000\r\n"}
                                       << QByteArray("!:setdatetime 2026121412000:date or time has wrong length\r\n");
    // The length is right, but month 13 fails the parse.
    QTest::newRow("setdatetime month 13")
        << true << QByteArrayList{"setdatetime 20261314120000\r\n"}
        << QByteArray("!:setdatetime 20261314120000:failed to parse date or time, expected format is yyyyMMddhhmmss\r\n");
    QTest::newRow("setdatetime") << true << QByteArrayList{"setdatetime 20261214120000\r\n"}
                                 << QByteArray("a:setdatetime 20261214120000:\r\n");

    // Configuration before the setting manager exists (the settings have their own test).
    QTest::newRow("getallconfig without settings") << true << QByteArrayList{"getallconfig\r\n"} << QByteArray("e:getallconfig:\r\n");
    // Without a SettingManager these commands fail with "e:" and an empty value, while getconfig
    // refuses the name instead.
    QTest::newRow("setfactorydefaults without settings") << true << QByteArrayList{"setfactorydefaults\r\n"}
                                                         << QByteArray("e:setfactorydefaults:\r\n");
    QTest::newRow("setnextmaintenance without settings") << true << QByteArrayList{"setnextmaintenance 3\r\n"}
                                                         << QByteArray("e:setnextmaintenance 3:\r\n");
    QTest::newRow("getconfig without settings") << true << QByteArrayList{"getconfig vt\r\n"}
                                                << QByteArray("!:getconfig vt:#invalid config variable\r\n");

    // Sensors: the argument checks; the streams have their own test.
    QTest::newRow("getsensor lower case") << true << QByteArrayList{"getsensor paw\r\n"}
                                          << QByteArray("!:getsensor paw:#sensor 'paw' not found\r\n");
    // The offset of 24 set in exchange() reads as 1.5 hPa, so PAMB offsets are 16 raw counts per
    // hPa.
    QTest::newRow("getsensoroffset PAMB") << true << QByteArrayList{"getsensoroffset PAMB\r\n"}
                                          << QByteArray("a:getsensoroffset PAMB:1.500000#[hPa]\r\n");
    QTest::newRow("getsensoroffset no offset") << true << QByteArrayList{"getsensoroffset FLOWSTP\r\n"}
                                               << QByteArray("!:getsensoroffset FLOWSTP:#sensor 'FLOWSTP' has no offset\r\n");
    QTest::newRow("getsensoroffset unknown") << true << QByteArrayList{"getsensoroffset XX\r\n"}
                                             << QByteArray("!:getsensoroffset XX:#sensor 'XX' not found\r\n");
    QTest::newRow("getsensors samples") << true << QByteArrayList{"getsensors x 1 PAW\r\n"}
                                        << QByteArray("!:getsensors x 1 PAW:#failed to parse number of samples\r\n");
    QTest::newRow("getsensors divider") << true << QByteArrayList{"getsensors 1 1.5 PAW\r\n"}
                                        << QByteArray("!:getsensors 1 1.5 PAW:#failed to parse divider\r\n");
    // "0x0" parses as the integer 0, so the check reaches the greater-than-zero test.
    QTest::newRow("getsensors divider 0") << true << QByteArrayList{"getsensors 1 0x0 PAW\r\n"}
                                          << QByteArray("!:getsensors 1 0x0 PAW:#divider must be greater 0\r\n");
    QTest::newRow("getsensors twice") << true << QByteArrayList{"getsensors 0 1 PAW PIN PAW\r\n"}
                                      << QByteArray("!:getsensors 0 1 PAW PIN PAW:#every sensor must be listes only once\r\n");
    QTest::newRow("getsensors unsupported")
        << true << QByteArrayList{"getsensors 0 1 PAW T_GAS\r\n"}
        << QByteArray("!:getsensors 0 1 PAW T_GAS:#sensor 'T_GAS' not found or not supported\r\n");
    // Eleven channels plus the two numbers make 13 arguments, one over the maximum of 12. So at
    // most ten channels fit.
    QTest::newRow("getsensors eleven channels")
        << true << QByteArrayList{"getsensors 0 1 FLOWATP FLOWSTP FLOWBTPS EXTFLOW PMC PAW PIN PAMB IVALVE DPINT TGAS\r\n"}
        << QByteArray("!:getsensors 0 1 FLOWATP FLOWSTP FLOWBTPS EXTFLOW PMC PAW PIN PAMB IVALVE DPINT TGAS:"
                      "#wrong number of arguments min: 3 max: 12\r\n");
}

void TestServiceInterpreter::exchange()
{
    QFETCH(bool, unlocked);
    QFETCH(QByteArrayList, packets);
    Exchange x;
    // Set before unlocking, so getsensoroffset PAMB has a known offset to report.
    x.io.calibration.sensorOffset[3] = 24; // PAMB: 1.5 hPa
    if (unlocked)
        QVERIFY(x.unlock());
    QByteArray answered;
    for (const QByteArray& packet : packets)
        answered += x.send(packet);
    QTEST(answered, "expected");
    // No row may stop the device, whatever it sends.
    QCOMPARE(x.io.fatalStops, 0);
}

void TestServiceInterpreter::unlockOpensForGood()
{
    Exchange x;
    QVERIFY(x.interpreter.isLocked());
    QVERIFY(x.unlock());
    QVERIFY(!x.interpreter.isLocked());
    // A wrong password after unlocking is refused, but the interpreter stays unlocked.
    QCOMPARE(x.send("unlock wrong\r\n"), QByteArray("!:unlock wrong:#wrong password\r\n"));
    QVERIFY(!x.interpreter.isLocked());
    QCOMPARE(x.send("getdevicetype\r\n"), QByteArray("a:getdevicetype:quilorex_corvex\r\n"));
    // The password never reaches the log.
    for (const QByteArray& message : x.io.messages())
        QVERIFY(!message.contains(password.toLatin1()));
}

void TestServiceInterpreter::helpListsTheTableInOrder()
{
    Exchange x;
    QVERIFY(x.unlock());
    const QByteArray answer = x.send("help\r\n");
    // Each help line holds the name, dots up to a fixed column, the argument range [min-max] and
    // the short text.
    QVERIFY(answer.startsWith("A:help:\r\nunlock .......................[1-1] unlock the service interpreter\r\n"
                              "help .........................[0-1] get help or detailed help\r\n"));
    QVERIFY(answer.endsWith("\r\na:help:\r\n"));
    const QList<QByteArray> lines = answer.split('\n');
    // Splitting on '\n' gives the "A:" line, one line per command, the "a:" line and an empty tail
    // after the last '\n'.
    QCOMPARE(lines.size() - 3, int(x.interpreter.commands().size())); // "A:" line, "a:" line, empty tail
    for (size_t i = 0; i < x.interpreter.commands().size(); ++i)
        QVERIFY(lines.at(int(i) + 1).startsWith(x.interpreter.commands().at(i)->name()));
    // Every word is padded to the same column.
    QVERIFY(answer.contains("\r\ngetstatusquilotrigger ........[0-0] get status of quilotrigger\r\n"));
}

void TestServiceInterpreter::helpListsEveryCommandOfTheDevice()
{
    Exchange x;
    QVERIFY(x.unlock());
    QByteArrayList words;
    // mid(1, 46) skips the "A:help:" line and takes one line per command.
    for (const QByteArray& line : x.send("help\r\n").split('\n').mid(1, 46))
        words.append(line.left(line.indexOf(' ')));
    const QByteArrayList table{
        "unlock", "help", "getstatusiccmsp", "getstatusiccxe", "getdatetime", "setdatetime", "setnextmaintenance", "test",
        "getdevicetype", "getsensor", "getsensoroffset", "getsensors", "setvalvecurrent", "testleaktightness",
        "setdiffpressure", "setoffset", "setpmc", "setflowstp", "setflowcalibration", "getflowcalibration",
        "setvalvecalibration", "getvalvecalibration", "getstatusquilotrigger", "setledquilotrigger", "getconfiglist",
        "getconfig", "setconfig", "getallconfig", "setallconfig", "setfactorydefaults", "run", "firmwareupdate",
        "getversions", "getuptime", "getpowerinfo", "setalarmepc", "setalarmmsp", "setvalveenable", "testbleedtime",
        "testkey", "testscreen", "setservicemode", "getstatussdcard", "clearstatuslog", "testi2cclient", "testbluetooth"};
    QCOMPARE(words, table);
    // The device has exactly 46 commands, the same number as in the table.
    QCOMPARE(int(x.interpreter.commands().size()), 46);
}

void TestServiceInterpreter::oneLinePerSignal()
{
    Exchange x;
    QVERIFY(x.unlock());
    // Only the first line of a packet is handled per signal.
    QCOMPARE(x.send("getdevicetype\r\ngetstatusiccxe\r\n"), QByteArray("a:getdevicetype:quilorex_corvex\r\n"));
    // The second line waits for the next signal, which an empty send provides.
    QCOMPARE(x.send(""), QByteArray("a:getstatusiccxe:1#icc tested and ok\r\n"));
}

void TestServiceInterpreter::overlongLinesAreRefused()
{
    Exchange x;
    QVERIFY(x.unlock());
    // A refused line gets an empty echo, since it is never parsed.
    const QByteArray refused("!::#line too long, at most 4096 characters\r\n");
    // One character over the limit.
    const QByteArray longWord(ServiceInterpreter::maxLineLength + 1, 'x');
    // Whole overlong line.
    QCOMPARE(x.send(longWord + "\r\n"), refused);
    // Without a line end: refused once, then dropped up to the next line end.
    QCOMPARE(x.send(longWord), refused);
    // These bytes still belong to the refused line, so they are dropped without a reply until a
    // line end arrives.
    QCOMPARE(x.send("getdevicetype"), QByteArray());
    QCOMPARE(x.send(" more\r\n"), QByteArray());
    QCOMPARE(x.send("getdevicetype\r\n"), QByteArray("a:getdevicetype:quilorex_corvex\r\n"));
    // The longest line that fits is read.
    const QByteArray fits = "help " + QByteArray(ServiceInterpreter::maxLineLength - 7, 'y') + "\r\n";
    // The line is read in full and reaches help, which answers that the long word is unknown.
    QVERIFY(x.send(fits).endsWith(" unknown command\r\n"));
}

void TestServiceInterpreter::closedConnectionReleasesItsCommand()
{
    Exchange x;
    QVERIFY(x.unlock());
    auto first = std::make_unique<FakeConnection>();
    // The stream is started from a client that the test can delete.
    QCOMPARE(x.send("getsensors 0 1 PAW\r\n", first.get()), QByteArray("A:getsensors 0 1 PAW:\r\n"));
    QCOMPARE(x.io.requested, QList<SensorName>{PAW});

    FakeConnection second;
    // While another client's command runs, a second client is refused with "?" and told which
    // command is running.
    QVERIFY(x.send("getdevicetype\r\n", &second).startsWith("?:getdevicetype:#command 'getsensors' still running"));
    // Deleting the connection aborts its command and releases the channel.
    first.reset(); // the client went away
    QCOMPARE(x.io.released, QList<SensorName>{PAW});
    QCOMPARE(x.interpreter.activeCommand(), nullptr);
    // Data for the released channel reaches no one and must not fail.
    x.io.sendBlock(PAW, {128, 256}); // no longer connected, nothing to write to
    QCOMPARE(x.send("getdevicetype\r\n", &second), QByteArray("a:getdevicetype:quilorex_corvex\r\n"));

    // Closing (rather than deleting) releases it too, and a later close of the idle line changes nothing.
    QCOMPARE(x.send("getpowerinfo capacity\r\n"), QByteArray("A:getpowerinfo capacity:#waiting for value\r\n"));
    // close() has the same effect as deletion: the battery stream is released once and the
    // interpreter is freed.
    x.connection.close();
    QCOMPARE(x.io.batteryReleases, 1);
    QCOMPARE(x.interpreter.activeCommand(), nullptr);
    // Closing a connection with no command leaves the counters untouched.
    second.close();
    QCOMPARE(x.io.fatalStops, 0);
}

void TestServiceInterpreter::abortGoesToTheAbortedCommandsConnection()
{
    Exchange x;
    QVERIFY(x.unlock());
    FakeConnection other;
    QCOMPARE(x.send("getsensor PAW\r\n"), QByteArray("A:getsensor PAW:\r\n"));
    // The abort comes from another client, which gets nothing back.
    QCOMPARE(x.send("abort  it  now\r\n", &other), QByteArray());
    // The reply goes to the aborted command's connection. Its echo keeps the arguments, with
    // whitespace collapsed.
    QCOMPARE(x.connection.takeOutput(), QByteArray("a:abort it now:#aborted command 'getsensor'\r\n"));
    QCOMPARE(x.io.released, QList<SensorName>{PAW}); // torn down once
    // Once aborted, the command sends nothing, even when its channel delivers data.
    x.io.sendBlock(PAW, {1}); // disconnected: no late reply
    QCOMPARE(x.connection.takeOutput(), QByteArray());
    QCOMPARE(x.io.released.size(), 1);
}

void TestServiceInterpreter::switchOffDuringAStream()
{
    // The connections belong to the I/O manager and go with it, after it has left global::ioManager.
    auto io = std::make_unique<ServiceIoManager>();
    // This interpreter is built on its own with the password, outside any ServiceExchange.
    ServiceInterpreter interpreter{password};
    auto* const connection = new FakeConnection;
    // The manager owns the connection, so destroying the manager deletes it.
    connection->setParent(io.get());
    connection->feed("unlock " + password.toLatin1() + "\r\n");
    interpreter.newServiceData(*connection);
    connection->feed("getsensors 0 1 PAW PIN\r\n");
    interpreter.newServiceData(*connection);
    QCOMPARE(interpreter.activeCommand(), interpreter.findCommand("getsensors"));
    // Destroying the manager takes the connection with it, and that clears the interpreter's
    // running stream.
    io.reset();
    QCOMPARE(interpreter.activeCommand(), nullptr);

    // The other way round: the interpreter goes first and lets go of its stream.
    ServiceIoManager nextIo;
    {
        // Declared before the interpreter, so it is destroyed after it.
        FakeConnection line; // outlives the interpreter
        ServiceInterpreter next{password};
        line.feed("unlock " + password.toLatin1() + "\r\n");
        next.newServiceData(line);
        line.feed("getsensor PAMB\r\n");
        next.newServiceData(line);
        QCOMPARE(nextIo.requested, QList<SensorName>{PAMB});
    }
    // Destroying the interpreter released the channel its getsensor had asked nextIo for.
    QCOMPARE(nextIo.released, QList<SensorName>{PAMB});
}

// Integer parsing takes "0x" as hexadecimal and a leading 0 as octal, so "010" gives 8. Float
// parsing reads "010" as decimal 10 and refuses hex. 4294967296 (2^32) is too large for an int but
// fits a float. nan, inf and 1e40 (beyond the float maximum) are refused, and a missing argument
// gives false with 0.
void TestServiceInterpreter::commandLineArguments_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("isInt");
    QTest::addColumn<int>("intValue");
    QTest::addColumn<bool>("isFloat");
    QTest::addColumn<float>("floatValue");
    QTest::newRow("decimal") << "16" << true << 16 << true << 16.0f;
    QTest::newRow("hexadecimal") << "0x10" << true << 16 << false << 0.0f;
    QTest::newRow("octal") << "010" << true << 8 << true << 10.0f;
    QTest::newRow("negative") << "-5" << true << -5 << true << -5.0f;
    QTest::newRow("fraction") << "1.5" << false << 0 << true << 1.5f;
    QTest::newRow("word") << "abc" << false << 0 << false << 0.0f;
    QTest::newRow("int overflow") << "4294967296" << false << 0 << true << 4294967296.0f;
    QTest::newRow("nan") << "nan" << false << 0 << false << 0.0f;
    QTest::newRow("infinity") << "inf" << false << 0 << false << 0.0f;
    QTest::newRow("float overflow") << "1e40" << false << 0 << false << 0.0f;
    QTest::newRow("missing") << QString() << false << 0 << false << 0.0f;
}

void TestServiceInterpreter::commandLineArguments()
{
    QFETCH(QString, argument);
    // Whitespace around the words and the line end are stripped, so the tab and the trailing
    // spaces never reach the argument.
    const ServiceCommandLine line(QStringLiteral(" cmd \t") + argument + QStringLiteral("  \r\n"));
    QCOMPARE(line.commandWord(), QStringLiteral("cmd"));
    // An empty argument leaves only the command word, so the count is 0.
    QCOMPARE(line.argumentCount(), argument.isEmpty() ? 0 : 1);
    QCOMPARE(line.echo(), argument.isEmpty() ? QStringLiteral("cmd") : QStringLiteral("cmd ") + argument);
    QTEST(line.isIntArgument(0), "isInt");
    QTEST(line.argumentAsInt(0), "intValue");
    QTEST(line.isFloatArgument(0), "isFloat");
    QTEST(line.argumentAsFloat(0), "floatValue");
}

void TestServiceInterpreter::passwordFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("password");
    // An unset variable and an empty one both fall back to the built-in default.
    QTest::newRow("unset") << QByteArray() << "Rq4wNe8TzpX3vHa6c";
    QTest::newRow("empty") << QByteArray("") << "Rq4wNe8TzpX3vHa6c";
    QTest::newRow("chosen") << QByteArray("other-one") << "other-one";
}

void TestServiceInterpreter::passwordFromEnvironment()
{
    QFETCH(QByteArray, value);
    if (value.isNull())
        qunsetenv("CORVEX_SERVICE_PASSWORD");
    else
        qputenv("CORVEX_SERVICE_PASSWORD", value);
    QTEST(ServiceInterpreter::configuredPassword(), "password");
    // The variable is cleared again, so later tests see the default.
    qunsetenv("CORVEX_SERVICE_PASSWORD");
}

QTEST_GUILESS_MAIN(TestServiceInterpreter)
#include "tst_serviceinterpreter.moc"
