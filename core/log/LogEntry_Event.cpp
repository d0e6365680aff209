/*
 * Logs an operator or service event. The event's table row gives its log class, uid and text, and
 * the caller's text follows as one more field.
 */
#include "core/log/LogEntry_Event.h"

#include "core/log/LogTable.h"

namespace {

// uids 5007 and 5008 are retired.
constexpr LogTableRow events[] = {
    {LogEntry_Event::SOFTWARE_UPDATE, 0, 5000, "software update"},
    {LogEntry_Event::SERVICEMENU, 0, 5001, "servicemenu"},
    {LogEntry_Event::OPERATORMENU_MASTERCODE, 1, 5002, "operatormenu mastercode"},
    {LogEntry_Event::CALIBRATION, 0, 5003, "calibration"},
    {LogEntry_Event::CHANGED_DATE, 1, 5004, "changed date"},
    {LogEntry_Event::FILTER_COUNTER_RESET, 2, 5005, "filter counter reset"},
    {LogEntry_Event::MAINTENANCE_COUNTER_SET, 0, 5006, "maintenance counter set to x days"},
    {LogEntry_Event::CHANGED_ACCESSCODE, 1, 5009, "changed accesscode"},
    {LogEntry_Event::CHANGED_PRESET, 1, 5010, "changed preset"},
    {LogEntry_Event::QUILOTRIGGER_EVENT, 2, 5011, "quilotrigger event"},
    {LogEntry_Event::ALARMS_MUTED, 2, 5012, "alarms muted"},
    {LogEntry_Event::ALARMS_UNMUTED, 2, 5013, "alarms unmuted"},
};

} // namespace

LogEntry_Event::LogEntry_Event(EVENT code, const std::string& text)
{
    // The uid is not derived from the code: CHANGED_ACCESSCODE (7) logs 5009. An unknown code logs
    // class 2, uid -1 and the text "?".
    const LogTableRow row = LogTable::find(events, code);
    logClass = row.logClass;
    init(fields({"event", row.text, QByteArray::fromStdString(text)}), row.uid);
}
