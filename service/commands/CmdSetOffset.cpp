/*
 * Calibrates the offset of a supported pressure sensor asynchronously. run checks the sensor name
 * and an optional target, starts the calibration on its pressure utilities and answers Accepted.
 * calibrationDone later ends the command with the sample count, and release stops a running
 * calibration and drops the connection.
 */
#include "service/commands/CmdSetOffset.h"

#include "core/diagnostics/Diagnostics.h"
#include "service/procedures/SensorNameText.h"
#include "service/procedures/SensorOffset.h"

#include <cstdint>
#include <limits>

CmdSetOffset::CmdSetOffset()
    : ServiceCommand("setoffset", 1, 2, "set offset of a (pressure) sensor")
{
    setDetailedHelp(QStringLiteral("Set offset for the given sensor. First argument is the name of the sensor, second "
                                   "the current offset (0 if omitted).\r\nSupported sensors are: PAW PIN PMC PAMB"));
}

ServiceCommand::Reply CmdSetOffset::run()
{
    const ServiceCommandLine& line = commandLine();
    const QString name = line.argument(0);
    const int sensor = parseSensorName(name);
    if (sensor < 0)
        return reply(Failed, "#sensor '%s' not found", qUtf8Printable(Diagnostics::printable(name)));
    // A sensor that parses may still have no offset slot; SensorOffset::index decides which
    // sensors can be calibrated.
    if (SensorOffset::index(sensor) < 0)
        return reply(Failed, "#sensor '%s' not supported", qUtf8Printable(Diagnostics::printable(name)));
    const SensorName channel = static_cast<SensorName>(sensor);
    float target = 0.0f;
    if (line.argumentCount() == 2) {
        if (!line.isFloatArgument(1))
            return reply(Failed, "#failed to read offset");
        target = line.argumentAsFloat(1);
        // The sensor must be able to read the target at all: within its 16-bit raw word.
        const float lowest = sensorRawToValue(std::numeric_limits<int16_t>::min(), channel);
        const float highest = sensorRawToValue(std::numeric_limits<int16_t>::max(), channel);
        // A NaN target fails here. The bounds are inclusive and come from converting the raw words
        // -32768 and 32767 for this channel.
        if (!(target >= lowest && target <= highest))
            return reply(Failed, "#offset out of range (%.2f,%.2f)", double(lowest), double(highest));
    }
    // The connection is made on each run and removed in calibrationDone or release, so a later run
    // does not receive the signal twice.
    CRVX_CALL(Diagnostics::Error, connect(&utils, &PressureUtils::calibrationDone, this, &CmdSetOffset::calibrationDone));
    CRVX_ASSERT(Diagnostics::Error, !utils.isCalibrating());
    utils.startCalibration(channel, target);
    return reply(Accepted, "#calibrating, please be patient");
}

void CmdSetOffset::release()
{
    utils.stopCalibration();
    utils.disconnect(this);
}

void CmdSetOffset::calibrationDone(SensorName /*sensor*/, float /*value*/, bool ok, int sampleCount)
{
    CRVX_CALL(Diagnostics::Error, utils.disconnect(this));
    // A failed calibration still reports the sample count, under DeviceFailed.
    commandDone(reply(ok ? Done : DeviceFailed, "#%d samples used for calibration", sampleCount));
}
