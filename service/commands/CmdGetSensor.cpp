#include "service/commands/CmdGetSensor.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/InputDataHdr.h"
#include "core/io/IoManager.h"
#include "service/procedures/SensorNameText.h"

namespace {
constexpr int maxReplyText = 499;
}

CmdGetSensor::CmdGetSensor()
    : DelayedServiceCommand("getsensor", 1, 2, "read sensor value", true)
{
    QString help = QStringLiteral("Read one burst of sensor values from given sensors.\r\n"
                                  "If second argument is given all values will be transmitted.\r\n"
                                  "available sensors are:");
    for (int c = FLOWATP; c <= INTFLOW_OFFSET; ++c)
        help += ' ' + QString::fromLatin1(sensorNameToText(c));
    setDetailedHelp(help);
    setReturnDescription(QStringLiteral("mean[ (abscounter, count) valuelist] #float[varies by sensor]"));
}

ServiceCommand::Reply CmdGetSensor::run()
{
    const int parsed = parseSensorName(commandLine().argument(0));
    if (parsed < 0)
        return reply(Failed, "#sensor '%s' not found", qUtf8Printable(Diagnostics::printable(commandLine().argument(0))));
    channel = static_cast<SensorName>(parsed);
    return reply(Accepted, "%s", "");
}

void CmdGetSensor::setUp()
{
    CRVX_CALL(Diagnostics::Error, connect(global::ioManager, &IoManager::newSensorData, this,
                                          &CmdGetSensor::newSensorData));
    global::ioManager->requestSensor(channel);
}

void CmdGetSensor::tearDown()
{
    IoManager* const io = global::ioManager;
    if (!io)
        return; // switched off: the stream ended with the I/O manager
    io->disconnect(this);
    io->releaseSensor(channel);
}

void CmdGetSensor::newSensorData(const InputDataHdr& data)
{
    if (data.count != 1 || !data.blocks || data.blocks->channel != channel)
        return;
    const SensorDataHdr& block = *data.blocks;
    const QString unitPart = QStringLiteral("#[%1]").arg(QString::fromLatin1(sensorUnit(channel)));
    QString text = QString::asprintf("%.2f", double(sensorRawToValue(block.mean(), channel)));
    if (commandLine().argumentCount() > 1) {
        text += QString::asprintf(" (%lld %d)", static_cast<long long>(block.index), block.produced);
        const int count = qBound(0, block.count, SensorDataHdr::capacity);
        for (int i = 0; i < count; ++i) {
            const QString value = QString::asprintf(", %.2f", double(sensorRawToValue(block.samples[i], channel)));
            if (text.size() + value.size() + unitPart.size() > maxReplyText)
                break;
            text += value;
        }
    }
    send(reply(Output, "%s", qUtf8Printable(text + unitPart)));
    commandDone(done());
}
