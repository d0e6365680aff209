/*
 * Builds the log line of an alarm activation or deactivation. The fields name the alarm, its new
 * state, the mute state, the uids of the other active alarms and the ventilation mode. The live
 * values of five settings are then appended, each after a tab. The entry takes the alarm's id plus
 * 4000 as its uid.
 */
#include "core/log/LogEntry_Alarm.h"

#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"
#include "resources/Path.h"

namespace {

// Alarm ids are offset by this base both in the entry's uid and in the list of active alarms, so
// id 3 is logged as 4003.
constexpr int alarmUidBase = 4000;
constexpr const BasicsPath* loggedSettings[] = {&PATH::settings_vt, &PATH::settings_freq, &PATH::settings_pMax,
                                               &PATH::settings_peep, &PATH::settings_airmix};

} // namespace

LogEntry_Alarm::LogEntry_Alarm(const LoggedAlarm& alarm, bool muted, const std::vector<int>& activeIds)
{
    logClass = 2;
    QByteArrayList ids;
    for (const int id : activeIds)
        ids.append(QByteArray::number(id + alarmUidBase));
    const QByteArray key = alarm.getTextKey();
    // Without an IoManager, or when the device is not ventilating, the mode field is "-" and the
    // mode setting is not read.
    const bool ventilating = global::ioManager && global::ioManager->status.deviceMode == XE::Ventilating;
    const QByteArray mode = ventilating
                                ? QByteArray(modeName(XE::VentilationMode(liveValue(PATH::settings_ventilationMode))))
                                : QByteArray("-");
    // "strings/alarms/apnoe" gives "apnoe". A key without '/' is kept whole, since lastIndexOf
    // gives -1 and mid(0) is the whole key.
    QByteArray tail = fields({"alarm", alarm.isActive() ? "activation" : "deactivation",
                              key.mid(key.lastIndexOf('/') + 1), muted ? "muted" : "not muted", ids.join(", "),
                              mode});
    // The values follow the order of loggedSettings.
    for (const BasicsPath* gid : loggedSettings)
        tail += '\t' + QByteArray::number(liveValue(*gid));
    init(tail, alarm.getId() + alarmUidBase);
}
