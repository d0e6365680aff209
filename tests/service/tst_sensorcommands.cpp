/*
 * Covers the sensor-name texts and the getsensor, getsensoroffset and getsensors commands. These
 * commands request channels from the fake I/O manager, take sample blocks that the test pushes
 * with sendBlock, and reply with values in the channel's unit. positions builds raw samples that
 * convert back to 0, 1, 2 and so on, so each number in a reply shows which sample it came from.
 * getsensors is taken from the interpreter's own table, so tests can set its warm-up directly and
 * decide when rows start to be sent. The stream tests check which channels were requested and
 * released, and that fatalStops stays 0.
 */
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "service/procedures/SensorNameText.h"
#include "service/commands/CmdGetSensors.h"
#include "tests/service/ServiceExchange.h"

#include <QRegularExpression>

#include <limits>

namespace {

// Samples p0, p0 + 1, ... scaled so that each reads as its own position in the channel's unit.
QList<int> positions(SensorName channel, int first, int count)
{
    // This is the raw count that reads as one unit. If it were 128, positions(c, 2, 2) would give
    // 256 and 384, which read as 2 and 3.
    const int divisor = sensorValueToRaw(1.0f, channel);
    QList<int> samples;
    for (int p = first; p < first + count; ++p)
        samples.append(p * divisor);
    return samples;
}

// qobject_cast returns null if the table entry is not a CmdGetSensors.
CmdGetSensors* getsensors(ServiceExchange& x)
{
    return qobject_cast<CmdGetSensors*>(x.interpreter.findCommand("getsensors"));
}

} // namespace

// The sensor commands: one burst, offsets and the synchronised table.
class TestSensorCommands : public QObject
{
    Q_OBJECT

private slots:
    void sensorTexts();
    void namesTheDeviceGivesAreTakenBack();
    void getsensorTakesTheFirstMatchingBlock();
    void getsensorListsTheValuesWithinTheReplyLimit();
    void getsensoroffsetMeasuresTheInternalFlowOffset();
    void getsensorsSendsEveryDividerthRow();
    void getsensorsShowsSilentChannelsAsDashes();
    void getsensorsWarnsOfGapsAndRestartsAfterAbort();
};

void TestSensorCommands::sensorTexts()
{
    // Values 4 and 31 have no name and read as "INVALID".
    QCOMPARE(sensorNameToText(4), "INVALID");
    QCOMPARE(sensorNameToText(31), "INVALID");
    QCOMPARE(sensorNameToText(INTFLOW_OFFSET), "INTFLOW_OFFSET");
    // The placeholder text does not parse back, so it cannot be taken for a channel.
    QCOMPARE(parseSensorName(QStringLiteral("INVALID")), -1);
    QCOMPARE(parseSensorName(QStringLiteral("T_DEVICE")), int(T_DEVICE));
    // The short form "DROPTIME" is accepted, although the text given out is "P_DROPTIME".
    QCOMPARE(parseSensorName(QStringLiteral("DROPTIME")), int(P_DROPTIME));
    QCOMPARE(sensorNameToText(P_DROPTIME), "P_DROPTIME");
    // Every value from FLOWATP to INTFLOW_OFFSET must survive text and back unchanged.
    for (int c = FLOWATP; c <= INTFLOW_OFFSET; ++c)
        QCOMPARE(parseSensorName(QString::fromLatin1(sensorNameToText(c))), c);
}

// Every sensor name the device gives out it takes back: each name a command's help lists ("sensors
// are: ...") that command takes, each name it gives to read ("getsensor NAME", "sensor 'NAME'") in a
// help or a reply getsensor takes.
void TestSensorCommands::namesTheDeviceGivesAreTakenBack()
{
    // The texts are gathered inside a block, so that exchange, basics and settings are gone before
    // the found lines are tried.
    QList<std::pair<QByteArray, QString>> texts; // the command and what it says
    {
        ServiceExchange x;
        QVERIFY(x.unlock());
        // The basics texts and an initialised SettingManager give the helps, and testbleedtime,
        // the values they read while the texts are collected.
        Basics basics(QStringLiteral(":basics.bxml"), QStringLiteral(":languages.bxml"));
        SettingManager settings; // the bleed test's setpoints
        settings.init(false);
        for (const auto& command : x.interpreter.commands()) {
            const QByteArray name = command->name();
            texts.append({name, QString::fromLatin1(x.send("help " + name + "\r\n"))});
        }
        // The reply of testbleedtime can also name sensors to read, so it is scanned along with
        // the helps.
        texts.append({"testbleedtime", QString::fromLatin1(x.send("testbleedtime 1\r\n"))});
    }

    // Case-insensitive, so "Sensors are:" matches too. The capture holds the space-separated names
    // that follow.
    static const QRegularExpression listed(QStringLiteral("sensors are:((?: [A-Z0-9_]+)+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Only one alternative takes part in a match. The other capture is empty, so joining both
    // gives the name.
    static const QRegularExpression toRead(QStringLiteral("getsensor ([A-Z0-9_]+)|sensor '([A-Z0-9_]+)'"));
    // getsensors needs a sample count and a divider before its names. "1 1" asks for a single row.
    const QHash<QByteArray, QByteArray> leadingArguments{{"getsensors", "1 1 "}};
    QByteArrayList lines;
    for (const auto& [command, text] : texts) {
        // A text without the phrase gives an empty capture, and so adds no lines.
        const QString names = listed.match(text).captured(1);
        for (const QString& name : names.split(' ', Qt::SkipEmptyParts))
            lines.append(command + ' ' + leadingArguments.value(command) + name.toLatin1());
        for (auto it = toRead.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            lines.append("getsensor " + (m.captured(1) + m.captured(2)).toLatin1());
        }
    }
    // These spot checks make sure the scan found names from both patterns and from several
    // commands.
    QVERIFY(lines.contains("getsensor DROPTIME"));
    QVERIFY(lines.contains("getsensors 1 1 AUX7"));
    QVERIFY(lines.contains("getsensoroffset DPINT"));
    QVERIFY(lines.contains("setoffset PAMB"));
    for (const QByteArray& line : lines) {
        // Each line gets a fresh exchange. A command still running from one line would otherwise
        // refuse the next.
        ServiceExchange x; // a line of its own: some of the commands run on
        QVERIFY(x.unlock());
        const QByteArray reply = x.send(line + "\r\n");
        // Only the reply's prefix is checked: started or done, with the same echo. An error such
        // as "!:" fails the test.
        QVERIFY2(reply.startsWith("A:" + line + ":") || reply.startsWith("a:" + line + ":"), reply.constData());
    }
}

void TestSensorCommands::getsensorTakesTheFirstMatchingBlock()
{
    ServiceExchange x;
    QVERIFY(x.unlock());
    QCOMPARE(x.send("getsensor PAW\r\n"), QByteArray("A:getsensor PAW:\r\n"));
    // The command asks for its one channel as soon as it is accepted.
    QCOMPARE(x.io.requested, QList<SensorName>{PAW});

    // A block for a channel that was not asked for is ignored.
    x.io.sendBlock(PIN, {4, 8}); // another channel
    SensorDataHdr blocks[2];
    blocks[0].channel = blocks[1].channel = PAW;
    blocks[0].count = blocks[1].count = 1;
    // A packet holding two blocks is ignored, even though both blocks are for PAW.
    const InputDataHdr twoBlocks{2, blocks};
    emit x.io.newSensorData(twoBlocks); // only single-block packets count
    QCOMPARE(x.connection.takeOutput(), QByteArray());

    // The mean is an integer: 449 / 3 gives 149, which converts to 1.16 hPa. The value comes as a
    // "c::" line and then the closing "a:".
    x.io.sendBlock(PAW, {128, 256, 65}); // mean 149 -> 1.16 hPa
    QCOMPARE(x.connection.takeOutput(), QByteArray("c::1.16#[hPa]\r\na:getsensor PAW:\r\n"));
    // The channel is released once the single value is sent.
    QCOMPARE(x.io.released, QList<SensorName>{PAW});
    QCOMPARE(x.interpreter.activeCommand(), nullptr);
}

void TestSensorCommands::getsensorListsTheValuesWithinTheReplyLimit()
{
    ServiceExchange x;
    QVERIFY(x.unlock());
    QCOMPARE(x.send("getsensor PIN all\r\n"), QByteArray("A:getsensor PIN all:\r\n"));
    // "all" lists the mean and then each sample. Here 2 and 6 average to 4, which reads as 1.00
    // hPa, so each hPa is 4 raw counts.
    x.io.sendBlock(PIN, {2, 6});
    QCOMPARE(x.connection.takeOutput(), QByteArray("c::1.00 (2 2), 0.50, 1.50#[hPa]\r\na:getsensor PIN all:\r\n"));

    QCOMPARE(x.send("getsensor PIN all\r\n"), QByteArray("A:getsensor PIN all:\r\n"));
    // A full block of 4000s, each reading 1000.00 hPa, is far more than one reply line can carry.
    x.io.sendBlock(PIN, QList<int>(SensorDataHdr::capacity, 4000));
    const QByteArray answer = x.connection.takeOutput();
    // Only the "c::" line is checked; the "a:" line follows it.
    const QByteArray output = answer.left(answer.indexOf("\r\n"));
    QVERIFY(output.startsWith("c::1000.00 (502 500), 1000.00, "));
    QVERIFY(output.endsWith("1000.00#[hPa]"));
    // The text after "c::" stays within 499 characters. It is also longer than 490, because one
    // more ", 1000.00" (9 characters) would no longer fit.
    QVERIFY(output.size() - 3 <= 499);
    QVERIFY(output.size() - 3 > 499 - 9); // as many values as fit
}

void TestSensorCommands::getsensoroffsetMeasuresTheInternalFlowOffset()
{
    ServiceExchange x;
    QVERIFY(x.unlock());
    QCOMPARE(x.send("getsensoroffset DPINT\r\n"), QByteArray("A:getsensoroffset DPINT:\r\n"));
    // The offset of DPINT is read from the INTFLOW_OFFSET channel, not from DPINT itself.
    QCOMPARE(x.io.requested, QList<SensorName>{INTFLOW_OFFSET});
    // A DPINT block is therefore ignored.
    x.io.sendBlock(DPINT, {1});
    QCOMPARE(x.connection.takeOutput(), QByteArray());
    // The mean (16384 + 32768) / 2 = 24576 reads as 1.5 hPa. The value is sent on the single "a:"
    // line with six decimals.
    x.io.sendBlock(INTFLOW_OFFSET, {16384, 16384 * 2});
    QCOMPARE(x.connection.takeOutput(), QByteArray("a:getsensoroffset DPINT:1.500000#[hPa]\r\n"));
    QCOMPARE(x.io.released, QList<SensorName>{INTFLOW_OFFSET});
}

void TestSensorCommands::getsensorsSendsEveryDividerthRow()
{
    ServiceExchange x;
    QVERIFY(x.unlock());
    getsensors(x)->setWarmUp(std::numeric_limits<int>::max()); // collect first, so both channels line up
    // 10 rows are sent, one row out of every 5 samples, for the columns PIN and PAW in that order.
    QCOMPARE(x.send("getsensors 10 5 PIN PAW\r\n"), QByteArray("A:getsensors 10 5 PIN PAW:\r\n"));
    QCOMPARE(x.io.requested, (QList<SensorName>{PIN, PAW}));
    // During warm-up both blocks are collected but nothing is sent.
    x.io.sendBlock(PAW, positions(PAW, 0, 30));
    x.io.sendBlock(PIN, positions(PIN, 0, 20));
    QCOMPARE(x.connection.takeOutput(), QByteArray());

    getsensors(x)->setWarmUp(-1);
    // PIN now has samples 0 to 39 and PAW has 0 to 29. The comments name the rows each block
    // completes.
    x.io.sendBlock(PIN, positions(PIN, 20, 20)); // rows 0 to 29
    x.io.sendBlock(PAW, positions(PAW, 30, 30)); // rows 30 to 39
    x.io.sendBlock(PIN, positions(PIN, 40, 20)); // rows 40 to 59: the tenth line is row 45
    QByteArray expected;
    for (int k = 0; k < 10; ++k)
        expected += QByteArray("c::%1 %2.000 %2.000\r\n").replace("%1", QByteArray::number(k)).replace("%2", QByteArray::number(5 * k));
    expected += "a:getsensors 10 5 PIN PAW:\r\n";
    QCOMPARE(x.connection.takeOutput(), expected);
    // After the tenth line the command finishes and releases both channels in request order.
    QCOMPARE(x.io.released, (QList<SensorName>{PIN, PAW}));
    x.io.sendBlock(PIN, positions(PIN, 60, 20));
    // A block arriving after the end writes nothing.
    QCOMPARE(x.connection.takeOutput(), QByteArray());
    QCOMPARE(x.io.fatalStops, 0);
}

void TestSensorCommands::getsensorsShowsSilentChannelsAsDashes()
{
    ServiceExchange x;
    QVERIFY(x.unlock());
    // With no warm-up, rows go out as soon as samples come in.
    getsensors(x)->setWarmUp(-1);
    // A count of 0 sets no end, so only abort stops this stream.
    QCOMPARE(x.send("getsensors 0 1 PIN PAW\r\n"), QByteArray("A:getsensors 0 1 PIN PAW:\r\n"));
    x.io.sendBlock(PAW, positions(PAW, 0, 2));
    x.io.sendBlock(PAW, positions(PAW, 2, 1));
    // PIN sends nothing, so its column shows "-". Rows continue across PAW's two blocks.
    QCOMPARE(x.connection.takeOutput(), QByteArray("c::0 - 0.000\r\nc::1 - 1.000\r\nc::2 - 2.000\r\n"));
    QCOMPARE(x.send("abort\r\n"), QByteArray("a:abort:#aborted command 'getsensors'\r\n"));
}

// A gap in a channel's positions is logged but not filled in, and an abort followed by a new start
// begins from an empty table.
void TestSensorCommands::getsensorsWarnsOfGapsAndRestartsAfterAbort()
{
    ServiceExchange x;
    QVERIFY(x.unlock());
    getsensors(x)->setWarmUp(-1);
    QCOMPARE(x.send("getsensors 0 2 PAW\r\n"), QByteArray("A:getsensors 0 2 PAW:\r\n"));
    x.io.sendBlock(PAW, positions(PAW, 0, 3));
    // The fake's next block is stamped 10 positions later than the command expects.
    x.io.positions[PAW] += 10; // ten samples lost
    x.io.sendBlock(PAW, positions(PAW, 3, 2));
    // With divider 2, rows 0, 2 and 4 are sent. The samples after the gap are still counted as
    // rows 3 and 4, so the third line reads 4.000.
    QCOMPARE(x.connection.takeOutput(), QByteArray("c::0 0.000\r\nc::1 2.000\r\nc::2 4.000\r\n"));
    QCOMPARE(x.io.messages(3), QByteArrayList{"\"wrong position for sensor PAW, expected 3, got 13\""});

    QCOMPARE(x.send("abort\r\n"), QByteArray("a:abort:#aborted command 'getsensors'\r\n"));
    QCOMPARE(x.io.released, QList<SensorName>{PAW});
    // A new start begins with an empty table and counts from 0 again.
    QCOMPARE(x.send("getsensors 1 1 PAW\r\n"), QByteArray("A:getsensors 1 1 PAW:\r\n"));
    // The first sample after the restart, worth 7, becomes row 0. With a count of 1, the command
    // then ends.
    x.io.sendBlock(PAW, positions(PAW, 7, 2));
    QCOMPARE(x.connection.takeOutput(), QByteArray("c::0 7.000\r\na:getsensors 1 1 PAW:\r\n"));
    QCOMPARE(x.io.released, (QList<SensorName>{PAW, PAW}));
    QCOMPARE(x.io.fatalStops, 0);
}

QTEST_GUILESS_MAIN(TestSensorCommands)
#include "tst_sensorcommands.moc"
