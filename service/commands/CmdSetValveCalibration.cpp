/*
 * Starts the prop-valve calibrator and answers Accepted at once. The calibrator's calibrationDone
 * signal later ends the command, with Done or with the calibrator's own message.
 */
#include "service/commands/CmdSetValveCalibration.h"

#include "core/diagnostics/Diagnostics.h"

CmdSetValveCalibration::CmdSetValveCalibration()
    : DelayedServiceCommand("setvalvecalibration", 0, 0, "calibrate the proportial valve", false)
{
    CRVX_CALL(Diagnostics::Error, connect(&valveCalibrator, &PropvalveCalibrator::calibrationDone, this,
                                          &CmdSetValveCalibration::calibrationDone));
}

ServiceCommand::Reply CmdSetValveCalibration::run()
{
    // A calibration that is still in progress is not restarted; the new request fails instead.
    if (valveCalibrator.isRunning())
        return reply(DeviceFailed, "#internal error");
    valveCalibrator.startCalibration();
    return reply(Accepted, "#calibration started");
}

void CmdSetValveCalibration::calibrationDone(bool ok)
{
    if (!isRunning())
        return; // its connection closed while the controller calibrated
    if (ok)
        commandDone(reply(Done, "#calibration done"));
    else
        commandDone(reply(DeviceFailed, "#%s", qUtf8Printable(valveCalibrator.message())));
}
