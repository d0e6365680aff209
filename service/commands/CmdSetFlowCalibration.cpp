/*
 * Builds a flow calibration in two phases. run checks the flows, the optional pressure nodes and
 * the optional temperature and ambient pressure, then answers Accepted. setUp subscribes to
 * ambient pressure and gas temperature samples. Once both values are known, from the line or from
 * the first sample of each, calibrate converts the flows to measured conditions, fits the
 * characteristic and saves its pressures at the record's flow nodes.
 */
#include "service/commands/CmdSetFlowCalibration.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/InputDataHdr.h"
#include "core/io/IoManager.h"
#include "core/log/LogEntry_Event.h"
#include "service/procedures/FlowCharacteristic.h"
#include "service/commands/DiffPressureNodes.h"

#include <cstdint>

namespace {

constexpr int points = DiffPressureNodes::count;
constexpr float standardTemperature = 294.15f; // K
constexpr float standardPressure = 1013.0f; // hPa
constexpr float zeroCelsius = 273.15f; // K
constexpr float maxNodePressure = 63.0f; // hPa, exclusive: the sensor's range

QString helpText()
{
    QString text = QStringLiteral("Calculate and store flow calibration. Flow is expected in STP. Parameters are:\r\n");
    for (int i = 0; i < points; ++i)
        text += QStringLiteral(" flow_%1 [l/min]").arg(i);
    text += QStringLiteral("\r\nFor development custom differential pressure nodes can be given (after ALL flow "
                           "parameters) in the form:\r\n");
    for (int i = 0; i < points; ++i)
        text += QStringLiteral(" Pdiff_%1 [hPa]").arg(i);
    text += QStringLiteral("\r\nIf custom differential pressure nodes are given the temperature and atmospherical "
                           "pressure can be given as well (as the last two parameters) in the form:\r\n"
                           " T [degree Celcius] Pamb [hPa]"
                           "\r\n( For clarification: The parameter order is: 'flow_0...flow_n [ Pdiff_0...Pdiff_n [ T Pamb ] ]' )");
    return text;
}

// The calibration record's words hold these unsigned: 293 K are 37504/128, beyond a signed word.
int16_t unsignedWord(float scaled)
{
    // Adding 0.5 before the cast rounds to the nearest value, so 37504.4 becomes 37504. Going
    // through uint16_t keeps all 16 bits of values above 32767.
    return static_cast<int16_t>(static_cast<uint16_t>(scaled + 0.5f));
}

} // namespace

CmdSetFlowCalibration::CmdSetFlowCalibration()
    : DelayedServiceCommand("setflowcalibration", 4, 10, "calculate and store flow calibration", true)
{
    setDetailedHelp(helpText());
}

// Every comparison is written so that a NaN fails it.
ServiceCommand::Reply CmdSetFlowCalibration::run()
{
    const ServiceCommandLine& line = commandLine();
    const int count = line.argumentCount();
    // With four points the only accepted counts are 4, 8 or 10. The constructor's range of 4 to 10
    // lets 5, 6, 7 and 9 through, and they are refused here.
    if (count != points && count != 2 * points && count != 2 * points + 2) {
        return reply(WrongArguments, "#either all or no pressure nodes must be given, temperature and pressure are "
                                     "allowed only in combination with differential pressure");
    }
    // The flags are reset on every run, so values given in an earlier call never stop the
    // measurement.
    temperatureKnown = ambientPressureKnown = false;
    flows.clear();
    nodes.clear();
    for (int i = 0; i < points; ++i) {
        if (!line.isFloatArgument(i))
            return reply(Failed, "#failed to read flow value %d", i);
        flows.push_back(line.argumentAsFloat(i));
        // Default nodes come from the node table in Pa divided by 100 to give hPa; 500 Pa becomes
        // 5 hPa.
        nodes.push_back(float(DiffPressureNodes::pressures[i]) / 100.0f);
    }
    if (count >= 2 * points) {
        for (int i = 0; i < points; ++i) {
            if (!line.isFloatArgument(points + i))
                return reply(Failed, "#failed to read diff pressure value %d", i);
            nodes[i] = line.argumentAsFloat(points + i);
        }
    }
    if (count == 2 * points + 2) {
        temperature = line.argumentAsFloat(2 * points);
        if (!line.isFloatArgument(2 * points) || !(temperature > 0.0f && temperature < 60.0f))
            return reply(Failed, "#failed to read temperature or temperature out of range (0 < T < 60)");
        ambientPressure = line.argumentAsFloat(2 * points + 1);
        if (!line.isFloatArgument(2 * points + 1) || !(ambientPressure >= 800.0f && ambientPressure <= 1200.0f))
            return reply(Failed, "#failed to read pressure or pressure out of range (800 < p < 1200)");
        // With both flags set, newSensorData stores nothing, and the first sample of either sensor
        // completes the calibration at once.
        temperatureKnown = ambientPressureKnown = true;
    }
    for (int i = 0; i + 1 < points; ++i) {
        // Equal neighbours do not count as increasing, so flows 10 10 20 30 are refused.
        if (!(flows[i + 1] > flows[i]))
            return reply(Failed, "#flow values must be increasing");
        if (!(nodes[i + 1] > nodes[i]))
            return reply(Failed, "#diff pressure values must be increasing");
    }
    for (int i = 0; i < points; ++i) {
        if (!(flows[i] > 0.0f))
            return reply(Failed, "#flow values must be greater zero");
        if (!(nodes[i] > 0.0f))
            return reply(Failed, "#diff pressure values must be greater zero");
    }
    // The final reply comes later, through commandDone from newSensorData.
    return reply(Accepted, "%s", "");
}

void CmdSetFlowCalibration::setUp()
{
    IoManager* const io = global::ioManager;
    // The PAMB and TGAS requests here are matched by the releases in tearDown.
    CRVX_CALL(Diagnostics::Error, connect(io, &IoManager::newSensorData, this, &CmdSetFlowCalibration::newSensorData));
    io->requestSensor(PAMB);
    io->requestSensor(TGAS);
}

void CmdSetFlowCalibration::tearDown()
{
    IoManager* const io = global::ioManager;
    if (!io)
        return; // switched off: the streams ended with the I/O manager
    io->disconnect(this);
    io->releaseSensor(TGAS);
    io->releaseSensor(PAMB);
}

void CmdSetFlowCalibration::newSensorData(const InputDataHdr& data)
{
    // Only a sample with exactly one block is used, and its mean is converted by sensorRawToValue.
    if (data.count != 1 || !data.blocks)
        return;
    const SensorDataHdr& block = *data.blocks;
    if (block.channel == PAMB && !ambientPressureKnown) {
        ambientPressure = sensorRawToValue(block.mean(), PAMB);
        ambientPressureKnown = true;
    } else if (block.channel == TGAS && !temperatureKnown) {
        temperature = sensorRawToValue(block.mean(), TGAS);
        temperatureKnown = true;
    }
    if (temperatureKnown && ambientPressureKnown)
        commandDone(calibrate());
}

ServiceCommand::Reply CmdSetFlowCalibration::calibrate() const
{
    // The flows were given at standard conditions; the sensor sees them at the measured ones.
    std::vector<float> measuredFlows;
    for (const float flow : flows)
        measuredFlows.push_back(flow * ((temperature + zeroCelsius) / standardTemperature) * (standardPressure / ambientPressure));
    const FlowCharacteristic curve(measuredFlows, nodes);

    // The current record is copied and saved whole, so the fields this command leaves alone keep
    // their values.
    CalibrationData calibration = global::ioManager->calibration;
    calibration.flowCalValid = 1;
    // Temperature is stored in Kelvin times 128 and pressure in hPa times 32. For example, 20 °C
    // gives 293.15 × 128 = 37523.2 and 1000 hPa gives 32000.
    const float kelvin128 = (temperature + zeroCelsius) * 128.0f;
    const float pressure32 = ambientPressure * 32.0f;
    // A measured value can be anything; only what the unsigned words hold is stored.
    if (!(kelvin128 >= 0.0f && kelvin128 < 65535.0f && pressure32 >= 0.0f && pressure32 < 65535.0f))
        return reply(Failed, "#measured temperature or pressure out of range");
    calibration.temperature = unsignedWord(kelvin128);
    calibration.ambientPressure = unsignedWord(pressure32);
    for (int i = 0; i < CalibrationData::flowNodes; ++i) {
        // Record flow nodes hold 128 units per l/min. The curve's pressure there is stored at 512
        // units per hPa, so values below 63 hPa fit the signed word (63 × 512 = 32256).
        const float dp = curve.evaluate(float(calibration.flowCalFlow[i]) / 128.0f);
        if (!(dp >= 0.0f && dp < maxNodePressure))
            return reply(Failed, "#calculated differential pressure node %d is out of range", i);
        calibration.flowCalDp[i] = static_cast<int16_t>(dp * 512.0f + 0.5f);
    }
    // The event is logged before the save, so it is recorded even when saving fails.
    global::ioManager->logEntry(LogEntry_Event(LogEntry_Event::CALIBRATION, "FLOWATP"));
    if (!global::ioManager->saveCalibration(calibration))
        return reply(DeviceFailed, "failed to save calibration data");
    return reply(Done, "#%3.2f degree Celcius, %4.2f hPa. %s", double(temperature), double(ambientPressure),
                 qUtf8Printable(curve.toString()));
}
