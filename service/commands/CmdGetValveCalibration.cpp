#include "service/commands/CmdGetValveCalibration.h"

#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

CmdGetValveCalibration::CmdGetValveCalibration()
    : ServiceCommand("getvalvecalibration", 0, 0, "get stored valve calibration data")
{
    setReturnDescription(QStringLiteral("table with valve calibration data"));
}

ServiceCommand::Reply CmdGetValveCalibration::run()
{
    const CalibrationData calibration = global::ioManager->calibration;
    const struct
    {
        const CalibrationData::ValveTable& table;
        const char* format;
    } valves[] = {{calibration.oxygenValve, "%2d = %+.3f %+6.1f # [relative flow] [mA] Oxygen"},
                  {calibration.airmixValve, "%2d = %+.3f %+6.1f # [relative flow] [mA] Airmix"}};
    for (const auto& valve : valves) {
        for (int row = 0; row < CalibrationData::valvePoints; ++row)
            send(reply(Output, valve.format, row, valve.table.relativeFlow[row] / 16384.0, valve.table.current[row] / 16.0));
    }
    return done();
}
