/*
 * Builds the alarm set once, then keeps the active alarms in a list sorted by priority, highest
 * first, updating it as the alarms report their own changes. Each report reorders the list and
 * emits a new view only when the first entry changes. It also writes a log entry and decides
 * whether the rotation timer runs. That timer runs only while the first two active alarms share a
 * priority, and each timeout moves the first alarm behind its equals. Whether the single-shot mute
 * timer is running is what "muted" means for the view and the log.
 */
#include "core/alarms/AlarmManager.h"

#include "core/alarms/AlarmTextBox.h"
#include "core/alarms/Alarm_BatteryDefective.h"
#include "core/alarms/Alarm_BatteryNearEmpty.h"
#include "core/alarms/Alarm_BatteryOperation.h"
#include "core/alarms/Alarm_BatteryTempHigh.h"
#include "core/alarms/Alarm_BatteryWeak.h"
#include "core/alarms/Alarm_DeviceError.h"
#include "core/alarms/Alarm_Quilotrigger.h"
#include "core/alarms/Alarm_XE.h"
#include "core/alarms/Alarm_noBattery.h"
#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"
#include "core/log/LogEntry_Alarm.h"
#include "core/log/LogEntry_Event.h"

#include <algorithm>

namespace {

// One table row: the alarm id, the mask of its bit in the controller's alarm word, the priority
// and the text key path.
struct XeAlarm
{
    int id;
    int bit;
    Alarm::ALARM_PRIO prio;
    const char* key;
};

// The controller alarm word's bits that raise an alarm; the controller summary and the unused bits
// raise none.
constexpr XeAlarm xeAlarms[] = {
    {1, XE::AlarmBit::SupplyPressureLow, Alarm::PRIO_HIGH, "strings/alarms/Pinput_low"},
    {2, XE::AlarmBit::SupplyPressureHigh, Alarm::PRIO_HIGH, "strings/alarms/Pinput_high"},
    {3, XE::AlarmBit::PeepHigh, Alarm::PRIO_HIGH, "strings/alarms/peep_high"},
    {4, XE::AlarmBit::AirwayPressureLow, Alarm::PRIO_HIGH, "strings/alarms/Paw_low"},
    {5, XE::AlarmBit::Apnoea, Alarm::PRIO_HIGH, "strings/alarms/apnoe"},
    {6, XE::AlarmBit::TidalVolumeNotAchievable, Alarm::PRIO_MEDIUM, "strings/alarms/flow_unrealisable"},
    {7, XE::AlarmBit::TemperatureHigh, Alarm::PRIO_LOW, "strings/alarms/temp_high"},
    {8, XE::AlarmBit::TemperatureCritical, Alarm::PRIO_HIGH, "strings/alarms/temp_crit"},
    {9, XE::AlarmBit::TemperatureLow, Alarm::PRIO_HIGH, "strings/alarms/temp_low"},
    {10, XE::AlarmBit::AirwayPressureHigh, Alarm::PRIO_HIGH, "strings/alarms/airwayPressureHigh"},
    {11, XE::AlarmBit::SupplyPressureCritical, Alarm::PRIO_HIGH_UNMUTABLE, "strings/alarms/Pinput_crit"},
};

} // namespace

// With unitTest set, the timers stay unconnected and no alarms exist. underConstruction is cleared
// on both paths so that later reports pass the assertion in reportAlarmActivation.
AlarmManager::AlarmManager(bool unitTest)
{
    if (unitTest) {
        CRVX_LOG(Diagnostics::Warning, "skipping initialization of alarms because in unittest");
        underConstruction = false;
        return;
    }
    alarmRotationTimer.setInterval(rotationMs);
    CRVX_CALL(Diagnostics::Error,
              connect(&alarmRotationTimer, &QTimer::timeout, this, &AlarmManager::rotateAlarms));
    alarmMuteTimer.setInterval(muteMs);
    alarmMuteTimer.setSingleShot(true);
    CRVX_CALL(Diagnostics::Error, connect(&alarmMuteTimer, &QTimer::timeout, this, &AlarmManager::stopMuting));
    // Alarms created here must not report an activation before underConstruction is cleared;
    // reportAlarmActivation asserts this.
    createAlarms();
    underConstruction = false;
}

void AlarmManager::createAlarms()
{
    // Ids 1 to 11 come from the table, and the other kinds take fixed ids 20 to 27. Every alarm
    // receives this object as its manager, and Alarm passes it on as its QObject parent.
    for (const XeAlarm& xe : xeAlarms)
        alarms.push_back(new Alarm_XE(this, xe.id, xe.bit, xe.prio, BasicsPath(xe.key)));
    alarms.push_back(new Alarm_DeviceError(this, 20));
    alarms.push_back(new Alarm_noBattery(this, 21));
    alarms.push_back(new Alarm_BatteryDefective(this, 22));
    alarms.push_back(new Alarm_BatteryTempHigh(this, 23));
    alarms.push_back(new Alarm_BatteryWeak(this, 24));
    alarms.push_back(new Alarm_BatteryNearEmpty(this, 25));
    alarms.push_back(new Alarm_BatteryOperation(this, 26));
    alarms.push_back(new Alarm_Quilotrigger(this, 27));
}

void AlarmManager::reportAlarmActivation(const Alarm* const alarm)
{
    CRVX_ASSERT(Diagnostics::Error, !underConstruction);
    CRVX_ASSERT(Diagnostics::Error, alarm->getPriority() > 0);
    // A tie counts as a new top. With active priorities {300, 200}, a new 300 alarm goes to the
    // front, emits the view and restarts the rotation.
    const bool topChanged = activeAlarms.empty() || alarm->getPriority() >= activeAlarms.front()->getPriority();
    if (topChanged) {
        activeAlarms.push_front(alarm);
    } else {
        // Before the first alarm of its own or a lower priority: a new alarm comes first among its equals.
        const auto at = std::find_if(activeAlarms.begin(), activeAlarms.end(), [alarm](const Alarm* a) {
            return a->getPriority() <= alarm->getPriority();
        });
        activeAlarms.insert(at, alarm);
    }
    DEBUG_checkLists();
    if (topChanged)
        emitView();
    logAlarm(alarm);
    updateRotation(topChanged);
}

void AlarmManager::reportAlarmDeactivation(const Alarm* const alarm)
{
    // Captured before erasing, because afterwards the front is another alarm.
    const bool wasTop = getTopAlarm() == alarm;
    const auto at = std::find(activeAlarms.begin(), activeAlarms.end(), alarm);
    // An alarm that is not in the list is only reported as an error: nothing is emitted, logged as
    // an alarm entry or rescheduled.
    if (at == activeAlarms.end()) {
        CRVX_LOG(Diagnostics::Error, "failed to remove alarm '%s'", alarm->getKey());
        return;
    }
    activeAlarms.erase(at);
    DEBUG_checkLists();
    if (wasTop)
        emitView();
    logAlarm(alarm);
    updateRotation(wasTop);
}

const Alarm* AlarmManager::getTopAlarm() const
{
    return activeAlarms.empty() ? nullptr : activeAlarms.front();
}

void AlarmManager::toggleMute()
{
    // Muting toggles on whether the timer is running, so a second toggle within muteMs ends the
    // mute early.
    if (alarmMuteTimer.isActive())
        stopMuting();
    else
        mute();
}

void AlarmManager::mute()
{
    // Starting a timer that is already running restarts it, so calling mute again renews the full
    // muteMs.
    alarmMuteTimer.start();
    if (global::ioManager)
        global::ioManager->logEntry(LogEntry_Event(LogEntry_Event::ALARMS_MUTED, std::string()));
    emitView();
}

void AlarmManager::stopMuting()
{
    if (global::ioManager)
        global::ioManager->logEntry(LogEntry_Event(LogEntry_Event::ALARMS_UNMUTED, std::string()));
    alarmMuteTimer.stop();
    emitView();
}

void AlarmManager::rotateAlarms()
{
    // Example: {300a, 300b, 200}. a is removed, the search finds the 200, and a is inserted before
    // it, giving {300b, 300a, 200} and a new view.
    if (activeAlarms.size() >= 2) {
        const Alarm* const top = activeAlarms.front();
        activeAlarms.pop_front();
        const auto at = std::find_if(activeAlarms.begin(), activeAlarms.end(), [top](const Alarm* a) {
            return a->getPriority() != top->getPriority();
        });
        activeAlarms.insert(at, top);
        DEBUG_checkLists();
        // If the same alarm is still at the front, it had no peer of equal priority, and control
        // falls through to the warning.
        if (activeAlarms.front() != top) {
            emitView();
            return;
        }
    }
    CRVX_LOG(Diagnostics::Warning, "no need to rotate (this might be a logical error !)");
}

void AlarmManager::emitView()
{
    const bool muted = alarmMuteTimer.isActive();
    emit alarmViewChanged(muted, getTopAlarm());
    emit alarmsMuted(muted);
}

void AlarmManager::logAlarm(const Alarm* const alarm) const
{
    if (global::ioManager)
        global::ioManager->logEntry(LogEntry_Alarm(alarm, alarmMuteTimer.isActive(), activeAlarms));
}

void AlarmManager::updateRotation(bool restart)
{
    // Because the list is sorted, equal priorities at the first two places mean the top priority
    // holds more than one alarm.
    const bool equalTop = activeAlarms.size() >= 2
                          && (*activeAlarms.begin())->getPriority() == (*std::next(activeAlarms.begin()))->getPriority();
    if (!equalTop)
        alarmRotationTimer.stop();
    else if (restart || !alarmRotationTimer.isActive())
        alarmRotationTimer.start();
}

// Asserts the invariants: every active alarm is owned, listed once and reports itself active;
// owned alarms are distinct; priorities never rise along the active list.
void AlarmManager::DEBUG_checkLists() const
{
    for (auto iter = activeAlarms.begin(); iter != activeAlarms.end(); ++iter) {
        const auto iter2 = std::find(alarms.begin(), alarms.end(), *iter);
        CRVX_ASSERT(Diagnostics::Error, iter2 != alarms.end());
        // Counting from iter onward finds a duplicate at its first occurrence, where the count
        // would be 2.
        const auto count = std::count(iter, activeAlarms.end(), *iter);
        CRVX_ASSERT(Diagnostics::Error, count == 1);
        CRVX_ASSERT(Diagnostics::Error, (*iter)->isActive());
    }
    for (auto iter = alarms.begin(); iter != alarms.end(); ++iter) {
        const auto count = std::count(iter, alarms.end(), *iter);
        CRVX_ASSERT(Diagnostics::Error, count == 1);
    }
    if (activeAlarms.size() < 2)
        return;
    int prio = activeAlarms.front()->getPriority();
    for (auto iter = std::next(activeAlarms.begin()); iter != activeAlarms.end(); ++iter) {
        const int prio_next = (*iter)->getPriority();
        CRVX_ASSERT(Diagnostics::Error, prio_next <= prio);
        prio = prio_next;
    }
}

// One text-length test per owned alarm, checked against the alarm line's box. The list is empty
// when the manager was built for unit tests.
mkList<TLT::Test> AlarmManager::getTextLengthTests()
{
    mkList<TLT::Test> tests;
    for (const Alarm* alarm : alarms)
        tests.append(TLT::Test(alarm->getText(), QSize(AlarmTextBox::width, AlarmTextBox::height),
                               AlarmTextBox::fontSize, QStringLiteral("alarmtext"), 0));
    return tests;
}
