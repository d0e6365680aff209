/*
 * Sets the next maintenance to a number of days from now through the I/O manager. The reply gives
 * the days the manager then reports, rounded to the nearest day.
 */
#include "service/commands/CmdSetNextMaintenance.h"

#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

#include <algorithm>
#include <limits>

namespace {
constexpr long long secondsPerDay = 86400;
}

CmdSetNextMaintenance::CmdSetNextMaintenance()
    : ServiceCommand("setnextmaintenance", 1, 1, "set next maintenance date to x days in the future")
{
}

ServiceCommand::Reply CmdSetNextMaintenance::run()
{
    if (!global::settingManager)
        return reply(DeviceFailed, "%s", ""); // the due date is a setting
    if (!commandLine().isIntArgument(0))
        return reply(Failed, "failed to parse number of days");
    // Far-off days are held at the largest span in seconds rather than wrapping around.
    const long long seconds = std::clamp<long long>(commandLine().argumentAsInt(0) * secondsPerDay,
                                                    std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    IoManager* const io = global::ioManager;
    io->setMaintenanceIn(static_cast<int>(seconds));
    // The reported seconds are divided by 86400 and rounded half up, so 129600 s gives 1.5 + 0.5,
    // which is 2 days.
    const int days = static_cast<int>(static_cast<float>(io->secondsToMaintenance()) / secondsPerDay + 0.5f);
    return reply(Done, "#set next maintenance to %d days", days);
}
