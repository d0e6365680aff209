/*
 * Logs a power event with its row's class, uid and text, followed by the operating time in whole
 * hours.
 */
#include "core/log/LogEntry_Power.h"

#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"
#include "core/log/LogTable.h"

namespace {

constexpr LogTableRow powerEvents[] = {
    {LogEntry_Power::ON, 1, 1000, "on"},
    {LogEntry_Power::OFF, 1, 1001, "off"},
    {LogEntry_Power::BATTERY_NEAR_EMPTY, 1, 1002, "battery near empty"},
    {LogEntry_Power::OFF_POWERFAIL, 1, 1003, "off powerfail"},
    {LogEntry_Power::OFF_FAILURE, 0, 1004, "off failure"},
    {LogEntry_Power::OFF_SOFTWARE_UPDATE_MENU, 1, 1005, "off software update menu"},
    {LogEntry_Power::OFF_DEVELOP, 1, 1006, "off develop"},
    {LogEntry_Power::ON_SIMULATION, 1, 1007, "on simulation"},
};

constexpr int secondsPerHour = 3600;

} // namespace

LogEntry_Power::LogEntry_Power(POWER code)
{
    const LogTableRow row = LogTable::find(powerEvents, code);
    logClass = row.logClass;
    // Integer division truncates, so 7199 gives 1. Without an IoManager, 0 is logged.
    const int hours = global::ioManager ? global::ioManager->getOperatingTime() / secondsPerHour : 0;
    init(fields({"power", row.text, QByteArray::number(hours)}), row.uid);
}
