/*
 * Starts the differential pressure regulator at a set point given either directly in Pa or as the
 * index of a fixed node. The regulator base then waits for the pressure to report stable or for
 * the wait to run out. The help text lists every node with its pressure from the same table that
 * the node form reads, so help and behaviour agree.
 */
#include "service/commands/CmdSetDiffPressure.h"

#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"
#include "service/procedures/ServiceSetpoints.h"
#include "service/commands/DiffPressureNodes.h"

namespace {

QString helpText()
{
    QString text = QStringLiteral("Activate differential pressure regulator. The pressure ca be given either "
                                  "directly in Pa or as a fixed node.\r\nSupported nodes are:");
    for (int node = 0; node < DiffPressureNodes::count; ++node)
        text += QStringLiteral("\r\nnode %1 -> %2 Pa").arg(node).arg(DiffPressureNodes::pressures[node]);
    text += QStringLiteral("\r\nWhen using a fixed node the first argument must be \"node\", the second the node number."
                           "\r\nWhen using pressure the only argument must be the pressure in Pa.");
    return text;
}

} // namespace

CmdSetDiffPressure::CmdSetDiffPressure()
    : RegulatorCommand("setdiffpressure", 1, 2, "set constant differential pressure", &PressureUtils::diffPressureStable,
                       "#differential pressure is now stable", "#differential pressure did not stabilise within %d ms")
{
    setDetailedHelp(helpText());
}

ServiceCommand::Reply CmdSetDiffPressure::run()
{
    const ServiceCommandLine& line = commandLine();
    int pressure = 0; // Pa, the stored unit of the set point
    if (line.argumentCount() == 1) {
        if (!line.isIntArgument(0))
            return reply(Failed, "#failed to parse pressure");
        pressure = line.argumentAsInt(0);
        const Setting* const setting = global::settingManager->getSetting(PATH::settings_dPressure);
        // A direct pressure must lie within the stored setting's minimum and maximum, both
        // inclusive, although the message prints them in parentheses.
        if (pressure < setting->getMinValue() || pressure > setting->getMaxValue())
            return reply(Failed, "#pressure must be in range (%d,%d)", setting->getMinValue(), setting->getMaxValue());
    } else if (line.argument(0) == QLatin1String("node")) {
        if (!line.isIntArgument(1))
            return reply(Failed, "#failed to parse node number");
        const int node = line.argumentAsInt(1);
        // Nodes index the pressure table, so only 0 to count minus one pass; with a count of 4,
        // "node 4" fails here.
        if (node < 0 || node >= DiffPressureNodes::count)
            return reply(Failed, "#invalid sampling point, must be in range 0 ... %d", DiffPressureNodes::count - 1);
        pressure = DiffPressureNodes::pressures[node];
    }
    // The set point goes out before the wait begins, and the command's reply is whatever the wait
    // returns.
    ServiceSetpoints::setDiffPressure(pressure);
    return waitForStabilisation(pressure);
}
