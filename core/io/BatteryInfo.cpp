/*
 * Answers whether there is a battery error, and whether current is flowing into or out of the
 * battery beyond a dead band. Each answer is false while no battery is present.
 */
#include "core/io/BatteryInfo.h"

bool BatteryInfo::hasError() const
{
    // An error is reported only when both of these bits are set; one of them alone is not an
    // error.
    constexpr int bothFaultBits = 0x4000 | 0x800;
    return batteryPresent
           && (!(statusWord & statusNoError) || (statusWord & bothFaultBits) == bothFaultBits);
}

bool BatteryInfo::isCharging() const
{
    return batteryPresent && current_now > chargeCurrentThreshold;
}

bool BatteryInfo::isDischarging() const
{
    return batteryPresent && current_now < -chargeCurrentThreshold;
}
