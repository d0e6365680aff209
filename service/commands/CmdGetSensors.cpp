#include "service/commands/CmdGetSensors.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/InputDataHdr.h"
#include "core/io/IoManager.h"
#include "service/procedures/SensorNameText.h"

namespace {
constexpr int maxRowText = 499;
}

CmdGetSensors::CmdGetSensors()
    : DelayedServiceCommand("getsensors", 3, 2 + maxChannels, "get synchronised continuous data from given sensors",
                            true)
{
    QString help = QStringLiteral("Get syncronised continuous data from given sensors.\r\n"
                                  "arguments: numSamples divider SENSOR1 [ SENSOR2 ... [ SENSORS10 ] ]\r\n"
                                  "Requesting zero samples results in infinite samples.\r\n"
                                  "A divider of 1 results in one sample each 2ms.\r\n"
                                  "Available sensors are:");
    for (int c = FLOWATP; c <= AUX7; ++c)
        help += ' ' + QString::fromLatin1(sensorNameToText(c));
    setDetailedHelp(help);
    setReturnDescription(QStringLiteral("counter value1 [ value2 [ value3 ... ] ] #int floats [varies by sensor]"));
}

ServiceCommand::Reply CmdGetSensors::run()
{
    channels.clear();
    const ServiceCommandLine& line = commandLine();
    if (!line.isIntArgument(0))
        return reply(Failed, "#failed to parse number of samples");
    linesWanted = line.argumentAsInt(0);
    if (!line.isIntArgument(1))
        return reply(Failed, "#failed to parse divider");
    divider = line.argumentAsInt(1);
    if (divider <= 0)
        return reply(Failed, "#divider must be greater 0");
    for (int i = 2; i < line.argumentCount(); ++i) {
        const int channel = parseSensorName(line.argument(i));
        if (channel < 0 || channel > AUX7)
            return reply(Failed, "#sensor '%s' not found or not supported", qUtf8Printable(Diagnostics::printable(line.argument(i))));
        if (channels.contains(static_cast<SensorName>(channel)))
            return reply(Failed, "#every sensor must be listes only once");
        channels.append(static_cast<SensorName>(channel));
    }
    return reply(Accepted, "%s", "");
}

void CmdGetSensors::setUp()
{
    CRVX_CALL(Diagnostics::Error, connect(global::ioManager, &IoManager::newSensorData, this,
                                          &CmdGetSensors::newSensorData));
    for (const SensorName channel : channels)
        global::ioManager->requestSensor(channel);
    startedMs = global::ioManager->uptimeMs();
    lines = 0;
    dividerPhase = 0;
}

void CmdGetSensors::tearDown()
{
    // After switch-off the streams ended with the I/O manager.
    if (IoManager* const io = global::ioManager) {
        CRVX_CALL(Diagnostics::Error, io->disconnect(this));
        for (const SensorName channel : channels)
            io->releaseSensor(channel);
    }
    channels.clear();
    synchroniser.clear();
}

void CmdGetSensors::newSensorData(const InputDataHdr& data)
{
    if (data.count != 1 || !data.blocks || !channels.contains(static_cast<SensorName>(data.blocks->channel)))
        return;
    synchroniser.addData(*data.blocks);
    if (global::ioManager->uptimeMs() - startedMs <= warmUpMs)
        return;
    if (writeRows())
        synchroniser.dropWritten();
}

bool CmdGetSensors::writeRows()
{
    const int rows = synchroniser.align();
    for (int row = 0; row < rows; ++row) {
        const QString text = rowText(lines);
        if (dividerPhase == 0) {
            ++lines;
            send(reply(Output, "%s", qUtf8Printable(text)));
            if (linesWanted > 0 && lines >= linesWanted) {
                commandDone(done()); // tears the command down
                return false;
            }
        }
        dividerPhase = (dividerPhase + 1) % divider;
    }
    return true;
}

QString CmdGetSensors::rowText(int counter)
{
    QString text = QString::number(counter);
    for (const SensorName channel : channels) {
        SensorSynchroniser::SensorData* const data = synchroniser.channel(channel);
        const QString value = data ? QString::asprintf(" %.3f", double(data->data.value(data->readPosition++)))
                                   : QStringLiteral(" -");
        if (text.size() + value.size() > maxRowText)
            break;
        text += value;
    }
    return text;
}
