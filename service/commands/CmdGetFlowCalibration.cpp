#include "service/commands/CmdGetFlowCalibration.h"

#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

#include <cstdint>

CmdGetFlowCalibration::CmdGetFlowCalibration()
    : ServiceCommand("getflowcalibration", 0, 0, "get stored flow calibration data")
{
    setReturnDescription(QStringLiteral("table with flowcalibration data"));
}

ServiceCommand::Reply CmdGetFlowCalibration::run()
{
    const CalibrationData calibration = global::ioManager->calibration;
    // Temperature and ambient pressure are unsigned words (see setflowcalibration).
    send(reply(Output, "%.1f # temp [K]", uint16_t(calibration.temperature) / 128.0));
    send(reply(Output, "%.1f # p_amb [hPa]", uint16_t(calibration.ambientPressure) / 32.0));
    for (int i = 0; i < CalibrationData::flowNodes; ++i) {
        send(reply(Output, "%2d = %7.3f %5.1f # [hPa] [l/min]", i, calibration.flowCalDp[i] / 512.0,
                   calibration.flowCalFlow[i] / 128.0));
    }
    return done();
}
