#include "service/commands/CmdGetSensorOffset.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/InputDataHdr.h"
#include "core/io/IoManager.h"
#include "service/procedures/SensorNameText.h"
#include "service/procedures/SensorOffset.h"

namespace {

// The order the help lists them in.
constexpr SensorName helpOrder[] = {PMC, PAW, PIN, PAMB, DPINT};

} // namespace

CmdGetSensorOffset::CmdGetSensorOffset()
    : DelayedServiceCommand("getsensoroffset", 1, 1, "read sensor offset", true)
{
    QString help = QStringLiteral("Read offset of given sensor.\r\nAvailable sensors are:");
    for (const SensorName sensor : helpOrder)
        help += ' ' + QString::fromLatin1(sensorNameToText(sensor));
    setDetailedHelp(help);
    setReturnDescription(QStringLiteral("sensoroffset #float[hPa]"));
}

ServiceCommand::Reply CmdGetSensorOffset::run()
{
    const QString name = commandLine().argument(0);
    const int sensor = parseSensorName(name);
    if (sensor < 0)
        return reply(Failed, "#sensor '%s' not found", qUtf8Printable(Diagnostics::printable(name)));
    if (sensor == DPINT)
        return reply(Accepted, "%s", "");
    const int offset = SensorOffset::index(sensor);
    if (offset < 0)
        return reply(Failed, "#sensor '%s' has no offset", qUtf8Printable(Diagnostics::printable(name)));
    const CalibrationData calibration = global::ioManager->calibration;
    return reply(Done, "%f#[hPa]",
                 double(sensorRawToValue(calibration.sensorOffset[offset], static_cast<SensorName>(sensor))));
}

void CmdGetSensorOffset::setUp()
{
    CRVX_CALL(Diagnostics::Error, connect(global::ioManager, &IoManager::newSensorData, this,
                                          &CmdGetSensorOffset::newSensorData));
    global::ioManager->requestSensor(INTFLOW_OFFSET);
}

void CmdGetSensorOffset::tearDown()
{
    IoManager* const io = global::ioManager;
    if (!io)
        return; // switched off: the stream ended with the I/O manager
    io->disconnect(this);
    io->releaseSensor(INTFLOW_OFFSET);
}

void CmdGetSensorOffset::newSensorData(const InputDataHdr& data)
{
    if (data.count != 1 || !data.blocks || data.blocks->channel != INTFLOW_OFFSET)
        return;
    commandDone(reply(Done, "%f#[hPa]", double(sensorRawToValue(data.blocks->mean(), INTFLOW_OFFSET))));
}
