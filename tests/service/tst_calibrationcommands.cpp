/*
 * Drives the calibration commands through the service-line interpreter. Each test sends a text
 * line to a CalibrationExchange and checks the answer prefix: "A:" while the command stays active,
 * "a:" when done, "e:" on failure, "!:" for invalid input and "c:" for table lines. It also checks
 * the settings, controller command numbers, sensor requests and releases, and saved records the
 * exchange recorded. Pending commands are completed by emitting controller replies or sensor
 * blocks, or by invoking their timeout and calibrate slots directly instead of waiting.
 */
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "service/procedures/FlowCharacteristic.h"
#include "service/commands/CmdSetOffset.h"
#include "service/commands/CmdSetValveCalibration.h"
#include "tests/service/ServiceExchange.h"

#include <cstring>

using namespace std::chrono_literals;

namespace {

// The service line with the device's settings from the repository.
struct CalibrationExchange : ServiceExchange
{
    // Declared before settings, so it is constructed first.
    Basics basics{QStringLiteral(":basics.bxml"), QStringLiteral(":languages.bxml")};
    SettingManager settings;

    CalibrationExchange()
    {
        settings.init(false);
        // Unlocks the exchange's own connection. A second connection needs its own unlock(&other)
        // before it can send.
        unlock();
    }

    // The path must name an existing setting, because the returned pointer is used directly.
    int value(const char* path) const { return settings.getSetting(BasicsPath(path))->get(); }
    template <class Command>
    Command* command(const char* word) const { return qobject_cast<Command*>(interpreter.findCommand(word)); }
};

// The set points that argumentErrors checks for being left unchanged.
constexpr const char* setpoints[] = {"settings/dPressure", "settings/pmc", "settings/flowSTP", "settings/iValve",
                                     "settings/valveEnable"};

} // namespace

// The calibration commands: set points, valve enables, offsets and the flow and valve calibrations.
class TestCalibrationCommands : public QObject
{
    Q_OBJECT

private slots:
    void argumentErrors_data();
    void argumentErrors();
    void setflowcalibrationAcceptsItsForms_data();
    void setflowcalibrationAcceptsItsForms();
    void immediateSetpoints_data();
    void immediateSetpoints();
    void regulatorsWaitForStabilisation();
    void setoffsetCalibratesAndLetsGoOfAClosedConnection();
    void setflowcalibrationStoresTheCharacteristic();
    void setflowcalibrationMeasuresTheAmbient();
    void setflowcalibrationRefusesOutOfRangeNodes();
    void valveCalibration();
    void calibrationTables();
};

void TestCalibrationCommands::argumentErrors_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("text");
    const auto row = [](const char* line, const char* text) { QTest::newRow(line) << QByteArray(line) << QByteArray(text); };
    // Each row is named by its line. The answer repeats the line between "!:" and the message.
    row("setdiffpressure 12a", "#failed to parse pressure");
    row("setdiffpressure 1701", "#pressure must be in range (0,1700)");
    row("setdiffpressure -1", "#pressure must be in range (0,1700)");
    row("setdiffpressure node x", "#failed to parse node number");
    row("setdiffpressure node 4", "#invalid sampling point, must be in range 0 ... 3");
    row("setdiffpressure node -1", "#invalid sampling point, must be in range 0 ... 3");
    row("setpmc 5.0", "#failed to parse pressure");
    // setpmc scales its argument by 10 before the range check: 500 becomes 5000, above 995.
    row("setpmc 500", "#invalid mixing chamber pressure 5000, pressure must be in range (0,995)");
    // The scaled 21474836470 shows that the product is formed without wrapping a 32-bit int.
    row("setpmc 2147483647", "#invalid mixing chamber pressure 21474836470, pressure must be in range (0,995)");
    row("setflowstp x", "#failed to parse pressure");
    row("setflowstp 121", "#invalid flow 121, flow must be in range (0,120)");
    row("setvalvecurrent 601", "#invalid valve current 601, current must be in range (0,600)");
    row("setvalvecurrent -1", "#invalid valve current -1, current must be in range (0,600)");
    // Valve enable states run from 0 to 8, so 9 is outside.
    row("setvalveenable 9", "#value out of range");
    row("setvalveenable -1", "#value out of range");
    row("setvalveenable on", "#failed to parse argument");
    row("setoffset paw", "#sensor 'paw' not found");
    row("setoffset FLOWSTP", "#sensor 'FLOWSTP' not supported");
    row("setoffset PAW x", "#failed to read offset");
    row("setoffset PAW nan", "#failed to read offset");
    row("setoffset PIN -inf", "#failed to read offset");
    // Offset limits depend on the sensor: PAMB allows -2048 to 2047.94, PAW -256 to 255.99. NaN
    // and infinities are rejected like unparsable text.
    row("setoffset PAMB 1e30", "#offset out of range (-2048.00,2047.94)");
    row("setoffset PAW 256", "#offset out of range (-256.00,255.99)");
    // Only 4, 8 or 10 numbers are accepted: the flows, optionally the four pressure nodes, and
    // then both temperature and pressure together. Hence 6 and 9 numbers fail.
    row("setflowcalibration 1 2 3 4 5 6", "#either all or no pressure nodes must be given, temperature and pressure are "
                                          "allowed only in combination with differential pressure");
    row("setflowcalibration 1 2 3 4 0.2 1 3 8 21", "#either all or no pressure nodes must be given, temperature and "
                                                   "pressure are allowed only in combination with differential pressure");
    // The failing value is reported by its zero-based index.
    row("setflowcalibration x 2 3 4", "#failed to read flow value 0");
    row("setflowcalibration 1 2 3 nan", "#failed to read flow value 3");
    row("setflowcalibration 1 2 inf 4", "#failed to read flow value 2");
    row("setflowcalibration 1 2 3 4 0.2 1 x 8", "#failed to read diff pressure value 2");
    row("setflowcalibration 1 2 3 4 0.2 1 3 inf", "#failed to read diff pressure value 3");
    // Temperatures of 0 and 60 fail, while 0.1 and 59.9 pass in the forms test.
    row("setflowcalibration 1 2 3 4 0.2 1 3 8 0 1013", "#failed to read temperature or temperature out of range (0 < T < 60)");
    row("setflowcalibration 1 2 3 4 0.2 1 3 8 60 1013", "#failed to read temperature or temperature out of range (0 < T < 60)");
    row("setflowcalibration 1 2 3 4 0.2 1 3 8 nan 1013", "#failed to read temperature or temperature out of range (0 < T < 60)");
    // 799.9 and 1200.1 fail. 800 and 1200 themselves are accepted, as the forms test shows.
    row("setflowcalibration 1 2 3 4 0.2 1 3 8 21 799.9", "#failed to read pressure or pressure out of range (800 < p < 1200)");
    row("setflowcalibration 1 2 3 4 0.2 1 3 8 21 1200.1", "#failed to read pressure or pressure out of range (800 < p < 1200)");
    row("setflowcalibration 1 2 3 4 0.2 1 3 8 21 nan", "#failed to read pressure or pressure out of range (800 < p < 1200)");
    row("setflowcalibration 1 1 3 4", "#flow values must be increasing");
    row("setflowcalibration 1 2 3 4 0.2 1 1 8", "#diff pressure values must be increasing");
    row("setflowcalibration -1 2 3 4", "#flow values must be greater zero");
    row("setflowcalibration 1 2 3 4 -1 1 3 8", "#diff pressure values must be greater zero");
}

// Every argument error answers at once and changes nothing.
void TestCalibrationCommands::argumentErrors()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, text);
    CalibrationExchange x;
    QList<int> before;
    for (const char* path : setpoints)
        before.append(x.value(path));
    // An argument error answers "!:" at once. It leaves no active command and sends neither
    // commands nor sensor requests.
    QCOMPARE(x.send(line + "\r\n"), "!:" + line + ':' + text + "\r\n");
    QCOMPARE(x.interpreter.activeCommand(), nullptr);
    QVERIFY(x.io.commands.isEmpty());
    QVERIFY(x.io.requested.isEmpty());
    for (const char* path : setpoints)
        QCOMPARE(x.value(path), before.takeFirst());
    QCOMPARE(x.io.fatalStops, 0);
}

void TestCalibrationCommands::setflowcalibrationAcceptsItsForms_data()
{
    QTest::addColumn<QByteArray>("arguments");
    // With temperature and pressure given, nothing needs measuring.
    QTest::addColumn<bool>("measured"); // temperature and ambient pressure not given
    QTest::newRow("flows") << QByteArray("1 2 3 4") << true;
    QTest::newRow("flows and nodes") << QByteArray("1 2 3 4 0.2 1 3 8") << true;
    QTest::newRow("lowest ambient pressure") << QByteArray("1 2 3 4 0.2 1 3 8 0.1 800") << false;
    QTest::newRow("highest ambient pressure") << QByteArray("1 2 3 4 0.2 1 3 8 59.9 1200") << false;
}

void TestCalibrationCommands::setflowcalibrationAcceptsItsForms()
{
    QFETCH(QByteArray, arguments);
    QFETCH(bool, measured);
    CalibrationExchange x;
    const QByteArray line = "setflowcalibration " + arguments;
    // Every form requests PAMB and TGAS, even when both values were given.
    QCOMPARE(x.send(line + "\r\n"), "A:" + line + ":\r\n");
    QCOMPARE(x.io.requested, (QList<SensorName>{PAMB, TGAS}));
    // Any sensor block makes the command check whether it can finish. It finishes only if both
    // values were given.
    x.io.sendBlock(PAW, {0}); // completes only when nothing needs measuring
    QCOMPARE(x.interpreter.activeCommand() != nullptr, measured);
}

void TestCalibrationCommands::immediateSetpoints_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<int>("value");
    QTest::addColumn<QList<int>>("commands");
    // The flow accepts hex: 0x1e is 30. The answer text here starts with a space after '#'.
    QTest::newRow("flow") << QByteArray("setflowstp 0x1e") << QByteArray("# 30 l/min") << QByteArray("settings/flowSTP") << 30 << QList<int>{52, 10};
    QTest::newRow("valve current") << QByteArray("setvalvecurrent 200") << QByteArray("#200 mA") << QByteArray("settings/iValve") << 200 << QList<int>{52, 2};
    // An unreadable current is taken as 0 instead of being rejected, unlike "setvalvecurrent 601".
    QTest::newRow("unreadable current is 0") << QByteArray("setvalvecurrent x") << QByteArray("#0 mA") << QByteArray("settings/iValve") << 0 << QList<int>{52, 2};
    QTest::newRow("diff pressure off") << QByteArray("setdiffpressure 0") << QByteArray() << QByteArray("settings/dPressure") << 0 << QList<int>{52, 5};
    // A first word other than "node" sets 0 and switches the regulation off. It does not fail the
    // way "12a" does.
    QTest::newRow("other first word is 0") << QByteArray("setdiffpressure nodes 3") << QByteArray() << QByteArray("settings/dPressure") << 0 << QList<int>{52, 5};
    QTest::newRow("pmc off") << QByteArray("setpmc 0") << QByteArray() << QByteArray("settings/pmc") << 0 << QList<int>{52, 7};
    const char* const names[] = {"Off", "MSP0_XE0_PWM0", "MSP0_XE0_PWM1", "MSP0_XE1_PWM0", "MSP0_XE1_PWM1",
                                 "MSP1_XE0_PWM0", "MSP1_XE0_PWM1", "MSP1_XE1_PWM0", "MSP1_XE1_PWM1"};
    // Each state 0 to 8 answers with its name and sends only command 9.
    for (int state = 0; state <= 8; ++state) {
        QTest::addRow("valve enable %d", state) << "setvalveenable " + QByteArray::number(state)
                                                << "#new state is '" + QByteArray(names[state]) + "'"
                                                << QByteArray("settings/valveEnable") << state << QList<int>{9};
    }
}

void TestCalibrationCommands::immediateSetpoints()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, setting);
    CalibrationExchange x;
    // Non-zero presets make the rows that set 0 show a real change.
    x.settings.getSetting("settings/dPressure")->set(300, PatientPresets::LIVE);
    x.settings.getSetting("settings/valveEnable")->set(5, PatientPresets::LIVE);
    // Immediate set points answer "a:" at once and leave no active command.
    QCOMPARE(x.send(line + "\r\n"), "a:" + line + ':' + text + "\r\n");
    QTEST(x.value(setting.constData()), "value");
    QTEST(x.io.commands, "commands");
    QCOMPARE(x.interpreter.activeCommand(), nullptr);
}

void TestCalibrationCommands::regulatorsWaitForStabilisation()
{
    CalibrationExchange x;
    XE::CommandReply stable;
    // Both stable flags are set, so only the reply's command field decides which regulator it is
    // for.
    stable.diffPressureStable = stable.pmcStable = 1;

    // The echoed line collapses the double space. Node 3 sets the differential pressure to 800.
    QCOMPARE(x.send("setdiffpressure  node 3\r\n"), QByteArray("A:setdiffpressure node 3:#waiting for stabilisation\r\n"));
    QCOMPARE(x.value("settings/dPressure"), 800);
    QCOMPARE(x.io.commands, (QList<int>{52, 5}));
    // A reply for the mixing chamber does not finish setdiffpressure.
    stable.command = XE::SetMixingChamberPressure; // the other regulator
    emit x.io.event_commandReply(stable);
    QCOMPARE(x.connection.takeOutput(), QByteArray());
    stable.command = XE::SetDiffPressure;
    emit x.io.event_commandReply(stable);
    QCOMPARE(x.connection.takeOutput(), QByteArray("a:setdiffpressure node 3:#differential pressure is now stable\r\n"));

    // setpmc 50 stores 500. Starting the pmc regulation clears the differential pressure set point
    // to 0.
    QCOMPARE(x.send("setpmc 50\r\n"), QByteArray("A:setpmc 50:#waiting for stabilisation\r\n"));
    QCOMPARE(x.value("settings/pmc"), 500);
    QCOMPARE(x.value("settings/dPressure"), 0);
    // Waiting for stabilisation cannot be aborted.
    QCOMPARE(x.send("abort\r\n"), QByteArray("a:abort:#cannot abort command 'setpmc'\r\n"));
    // Invoking the timeout slot stands in for the 15 s timer.
    QVERIFY(QMetaObject::invokeMethod(x.interpreter.findCommand("setpmc"), "timeout")); // 15 s without stabilisation
    QCOMPARE(x.connection.takeOutput(), QByteArray("e:setpmc 50:#mixing chamber pressure did not stabilise within 15000 ms\r\n"));
    QCOMPARE(x.value("settings/pmc"), 500); // the set point stays
    stable.command = XE::SetMixingChamberPressure;
    emit x.io.event_commandReply(stable); // too late: disconnected
    QCOMPARE(x.connection.takeOutput(), QByteArray());

    // Hex 0x1f4 is 500 and is stored unscaled, unlike setpmc.
    QCOMPARE(x.send("setdiffpressure 0x1f4\r\n"), QByteArray("A:setdiffpressure 0x1f4:#waiting for stabilisation\r\n"));
    QCOMPARE(x.value("settings/dPressure"), 500);
    QVERIFY(QMetaObject::invokeMethod(x.interpreter.findCommand("setdiffpressure"), "timeout"));
    QCOMPARE(x.connection.takeOutput(),
             QByteArray("e:setdiffpressure 0x1f4:#differential pressure did not stabilise within 15000 ms\r\n"));
    QCOMPARE(x.io.fatalStops, 0);
}

void TestCalibrationCommands::setoffsetCalibratesAndLetsGoOfAClosedConnection()
{
    CalibrationExchange x;
    auto* const setoffset = x.command<CmdSetOffset>("setoffset");
    // With offset 5 and samples 1 and 3, the saved offset of 7 equals 5 plus their mean 2.
    x.io.calibration.sensorOffset[0] = 5; // PAW
    QCOMPARE(x.send("setoffset PAW\r\n"), QByteArray("A:setoffset PAW:#calibrating, please be patient\r\n"));
    QCOMPARE(x.io.requested, QList<SensorName>{PAW});
    x.io.sendBlock(PAW, {1, 3});
    // Invoking calibrate ends sample collection without waiting for its timer.
    QVERIFY(QMetaObject::invokeMethod(&setoffset->pressureUtils(), "calibrate"));
    QCOMPARE(x.connection.takeOutput(), QByteArray("a:setoffset PAW:#2 samples used for calibration\r\n"));
    QCOMPARE(int(x.io.savedCalibrations.value(0).sensorOffset[0]), 7);

    QCOMPARE(x.send("setoffset PMC 0.5\r\n"), QByteArray("A:setoffset PMC 0.5:#calibrating, please be patient\r\n"));
    // Without samples the calibration fails with "e:" and reports 0 samples.
    QVERIFY(QMetaObject::invokeMethod(&setoffset->pressureUtils(), "calibrate")); // no samples
    QCOMPARE(x.connection.takeOutput(), QByteArray("e:setoffset PMC 0.5:#0 samples used for calibration\r\n"));

    {
        // Closing a connection with a pending setoffset stops the calibration, releases the sensor
        // and clears the active command. The first connection can then start again.
        FakeConnection other;
        QVERIFY(x.unlock(&other));
        QCOMPARE(x.send("setoffset PIN\r\n", &other), QByteArray("A:setoffset PIN:#calibrating, please be patient\r\n"));
    } // the client goes while the samples are collected
    QVERIFY(!setoffset->pressureUtils().isCalibrating());
    QCOMPARE(x.io.released.last(), PIN);
    QCOMPARE(x.interpreter.activeCommand(), nullptr);
    QCOMPARE(x.send("setoffset PAMB 1013\r\n"), QByteArray("A:setoffset PAMB 1013:#calibrating, please be patient\r\n"));
    QCOMPARE(x.io.fatalStops, 0);
}

void TestCalibrationCommands::setflowcalibrationStoresTheCharacteristic()
{
    CalibrationExchange x;
    // A preset offset shows that the flow calibration keeps the rest of the loaded record.
    x.io.calibration.sensorOffset[3] = 42;
    // At 21 degrees and 1013 hPa the standard flows are the measured ones; the nodes lie on y = x^2 / 1000.
    const QByteArray command = "setflowcalibration 20 40 80 160 0.4 1.6 6.4 25.6 21 1013";
    QCOMPARE(x.send(command + "\r\n"), "A:" + command + ":\r\n");
    QCOMPARE(x.io.requested, (QList<SensorName>{PAMB, TGAS}));
    x.io.sendBlock(PAW, {0}); // any single block completes: both values were given
    const FlowCharacteristic curve({20, 40, 80, 160}, {0.4f, 1.6f, 6.4f, 25.6f});
    QCOMPARE(x.connection.takeOutput(),
             "a:" + command + ":#21.00 degree Celcius, 1013.00 hPa. " + curve.toString().toLatin1() + "\r\n");
    // The sensors are released in the reverse order of their request.
    QCOMPARE(x.io.released, (QList<SensorName>{TGAS, PAMB}));
    QCOMPARE(x.io.savedCalibrations.size(), 1);
    const CalibrationData& saved = x.io.savedCalibrations.at(0);
    QCOMPARE(int(saved.flowCalValid), 1);
    // 294.15 K times 128 is 37651.2, which is stored as 37651. 1013 hPa times 32 is 32416.
    QCOMPARE(int(uint16_t(saved.temperature)), 37651); // 294.15 K * 128, beyond a signed word
    QCOMPARE(int(saved.ambientPressure), 32416);
    QCOMPARE(int(saved.sensorOffset[3]), 42);
    // Flows are stored times 128 and pressure nodes times 512. Since the nodes lie on x^2/1000,
    // each stored pair must agree to within one count.
    for (int i = 0; i < CalibrationData::flowNodes; ++i) {
        const double flow = saved.flowCalFlow[i] / 128.0;
        QVERIFY2(qAbs(saved.flowCalDp[i] - flow * flow / 1000.0 * 512.0) <= 1.0, qPrintable(QString::number(i)));
    }
    QCOMPARE(x.io.entries.size(), 1);
    // A stored flow calibration writes one log entry ending in "FLOWATP" and a tab.
    QVERIFY(x.io.entries.at(0).line.endsWith("FLOWATP\t"));

    x.io.calibrationWritable = false;
    QCOMPARE(x.send(command + "\r\n"), "A:" + command + ":\r\n");
    x.io.sendBlock(PAW, {0});
    // A failed store answers "e:" with the bare text, without '#'.
    QCOMPARE(x.connection.takeOutput(), "e:" + command + ":failed to save calibration data\r\n");
}

void TestCalibrationCommands::setflowcalibrationMeasuresTheAmbient()
{
    CalibrationExchange x;
    // The fixed nodes 0.2, 1, 3 and 8 hPa.
    QCOMPARE(x.send("setflowcalibration 5 15 30 60\r\n"), QByteArray("A:setflowcalibration 5 15 30 60:\r\n"));
    // PAMB is 16 raw counts per hPa, so 16000 is 1000 hPa, stored as 32000. Only the first block
    // counts.
    x.io.sendBlock(PAMB, {16 * 1000});
    x.io.sendBlock(PAMB, {16 * 900}); // the first value is kept
    QCOMPARE(x.connection.takeOutput(), QByteArray());
    // TGAS is 128 raw counts per degree, so 3200 is 25 °C. The answer comes only once both values
    // have been measured.
    x.io.sendBlock(TGAS, {128 * 25});
    const QByteArray answer = x.connection.takeOutput();
    QVERIFY2(answer.startsWith("a:setflowcalibration 5 15 30 60:#25.00 degree Celcius, 1000.00 hPa. Used polynominal is "),
             answer.constData());
    QCOMPARE(x.io.savedCalibrations.size(), 1);
    QCOMPARE(int(x.io.savedCalibrations.at(0).ambientPressure), 32000);

    QCOMPARE(x.send("setflowcalibration 20 40 80 160\r\n"), QByteArray("A:setflowcalibration 20 40 80 160:\r\n"));
    x.io.sendBlock(PAMB, {16 * 1000});
    // Abort is accepted while measuring. The later TGAS block then produces no answer and no
    // record, and both sensors are released again.
    QCOMPARE(x.send("abort\r\n"), QByteArray("a:abort:#aborted command 'setflowcalibration'\r\n"));
    x.io.sendBlock(TGAS, {128 * 25});
    QCOMPARE(x.connection.takeOutput(), QByteArray());
    QCOMPARE(x.io.savedCalibrations.size(), 1);
    QCOMPARE(x.io.released, (QList<SensorName>{TGAS, PAMB, TGAS, PAMB}));
}

void TestCalibrationCommands::setflowcalibrationRefusesOutOfRangeNodes()
{
    CalibrationExchange x;
    // y = x^2 / 100 reaches 63 hPa between the flow nodes 10 (74 l/min) and 11 (100 l/min).
    const QByteArray steep = "setflowcalibration 10 20 40 80 1 4 16 64 21 1013";
    QCOMPARE(x.send(steep + "\r\n"), "A:" + steep + ":\r\n");
    x.io.sendBlock(PAW, {0});
    QCOMPARE(x.connection.takeOutput(), "!:" + steep + ":#calculated differential pressure node 11 is out of range\r\n");
    // A measured ambient pressure of 0 makes every flow infinite.
    const QByteArray measured = "setflowcalibration 20 40 80 160";
    QCOMPARE(x.send(measured + "\r\n"), "A:" + measured + ":\r\n");
    // An ambient pressure of 0 is only rejected once the temperature arrives and the nodes are
    // computed.
    x.io.sendBlock(PAMB, {0});
    x.io.sendBlock(TGAS, {128 * 20});
    QCOMPARE(x.connection.takeOutput(), "!:" + measured + ":#calculated differential pressure node 0 is out of range\r\n");
    QVERIFY(x.io.savedCalibrations.isEmpty());
    QVERIFY(x.io.entries.isEmpty());
}

void TestCalibrationCommands::valveCalibration()
{
    CalibrationExchange x;
    auto* const command = x.command<CmdSetValveCalibration>("setvalvecalibration");
    // Only the state word is set; the tables stay zero.
    const auto finalReply = [&](int state) {
        XE::CommandReply reply;
        reply.command = XE::CalibratePropValves;
        const uint16_t word = uint16_t(state);
        std::memcpy(reply.valveCalibration, &word, sizeof word);
        emit x.io.event_commandReply(reply);
    };
    QCOMPARE(x.send("setvalvecalibration\r\n"), QByteArray("A:setvalvecalibration:#calibration started\r\n"));
    QCOMPARE(x.io.commands, (QList<int>{52, 8}));
    finalReply(XE::CalibRunning);
    QCOMPARE(x.connection.takeOutput(), QByteArray());
    finalReply(XE::Calibrated);
    QCOMPARE(x.connection.takeOutput(), QByteArray("a:setvalvecalibration:#calibration done\r\n"));

    QCOMPARE(x.send("setvalvecalibration\r\n"), QByteArray("A:setvalvecalibration:#calibration started\r\n"));
    // A state without its own text fails with the generic controller-error message.
    finalReply(9);
    QCOMPARE(x.connection.takeOutput(), QByteArray("e:setvalvecalibration:#xe reported error 9\r\n"));

    // A zero interval lets QTRY_COMPARE see the timeout on the next event-loop pass.
    command->calibrator().setTimeoutInterval(0ms);
    QCOMPARE(x.send("setvalvecalibration\r\n"), QByteArray("A:setvalvecalibration:#calibration started\r\n"));
    QTRY_COMPARE(x.interpreter.activeCommand(), nullptr);
    QCOMPARE(x.connection.takeOutput(), QByteArray("e:setvalvecalibration:#xe timeout\r\n"));

    // The calibrator still runs when its client has gone: the next start is refused.
    command->calibrator().setTimeoutInterval(PropvalveCalibrator::timeoutInterval);
    {
        FakeConnection other;
        QVERIFY(x.unlock(&other));
        x.send("setvalvecalibration\r\n", &other);
    }
    // The calibrator is still busy from the closed connection, so this start fails with "internal
    // error".
    QCOMPARE(x.send("setvalvecalibration\r\n"), QByteArray("e:setvalvecalibration:#internal error\r\n"));
    finalReply(XE::Calibrated); // nobody to tell
    QCOMPARE(x.connection.takeOutput(), QByteArray());
    QCOMPARE(x.io.fatalStops, 0);
}

void TestCalibrationCommands::calibrationTables()
{
    CalibrationExchange x;
    // 37651/128 prints as 294.1 K and 32416/32 as 1013.0 hPa. flowCalDp 16589/512 prints as 32.400
    // hPa.
    x.io.calibration.temperature = int16_t(uint16_t(37651));
    x.io.calibration.ambientPressure = 32416;
    x.io.calibration.flowCalDp[13] = 16589;
    // Relative flow is 16384 per unit and current 16 counts per mA: 8192 prints as +0.500 and 160
    // as +10.0, while -16384 and -8 print as -1.000 and -0.5.
    x.io.calibration.oxygenValve.relativeFlow[0] = 8192;
    x.io.calibration.oxygenValve.current[0] = 160;
    x.io.calibration.airmixValve.relativeFlow[9] = -16384;
    x.io.calibration.airmixValve.current[9] = -8;

    const QByteArrayList flow = x.send("getflowcalibration\r\n").split('\n');
    // Two header lines and 14 node lines, then the final answer, then the empty piece after the
    // last newline.
    QCOMPARE(flow.size(), 16 + 1 + 1);
    QCOMPARE(flow.at(0), QByteArray("c::294.1 # temp [K]\r"));
    QCOMPARE(flow.at(1), QByteArray("c::1013.0 # p_amb [hPa]\r"));
    QCOMPARE(flow.at(2), QByteArray("c:: 0 =   0.000   0.0 # [hPa] [l/min]\r"));
    QCOMPARE(flow.at(15), QByteArray("c::13 =  32.400 180.0 # [hPa] [l/min]\r"));
    QCOMPARE(flow.at(16), QByteArray("a:getflowcalibration:\r"));

    const QByteArrayList valve = x.send("getvalvecalibration\r\n").split('\n');
    // Ten oxygen lines, then ten airmix lines, the final answer, and the empty trailing piece.
    QCOMPARE(valve.size(), 20 + 1 + 1);
    QCOMPARE(valve.at(0), QByteArray("c:: 0 = +0.500  +10.0 # [relative flow] [mA] Oxygen\r"));
    QCOMPARE(valve.at(19), QByteArray("c:: 9 = -1.000   -0.5 # [relative flow] [mA] Airmix\r"));
    QCOMPARE(valve.at(20), QByteArray("a:getvalvecalibration:\r"));
}

QTEST_GUILESS_MAIN(TestCalibrationCommands)
#include "tst_calibrationcommands.moc"
