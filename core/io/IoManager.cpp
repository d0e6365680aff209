/*
 * Implements the I/O manager's default behaviour. It registers itself as the diagnostics sink for
 * its lifetime, writes each report and event-log entry as one coloured stderr line stamped with
 * its uptime, and ends the process on fatal. Maintenance date, operating time and filter load are
 * computed from settings read through global::settingManager; filter load also uses the airmix
 * timer. The simulate slots change the status record and emit the matching event signal only when
 * a value really changes. OutputHold switches off event logging for as long as it lives.
 */
#include "core/io/IoManager.h"

#include "core/io/BTAdapter_void.h"
#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/QuiloProcess.h"
#include "core/log/LogEntry_Error.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>
#include <climits>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// These escape sequences wrap the "UP" tag at the start of every line.
const char* const highlight = "\033[31;49m\033[1m";
const char* const reset = "\033[0m";

// Levels 0, 1, 2, 3 and 5 each have their own sequence; level 4 and any unknown level share the
// default, which is the same sequence as highlight.
const char* levelColour(int level)
{
    switch (level) {
    case 0: return "\033[36;49m\033[1m";
    case 1: return "\033[34;49m\033[1m";
    case 2: return "\033[32;49m\033[1m";
    case 3: return "\033[33;49m\033[1m";
    case 5: return "\033[35;49m\033[1m";
    default: return "\033[31;49m\033[1m";
    }
}

// Keeps sums computed in long long within int range: 3000000000 becomes INT_MAX.
int clampToInt(long long v)
{
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// The live setting at `gid`; null (after the error report) while there is no setting manager.
Setting* setting(const BasicsPath& gid)
{
    SettingManager* const manager = global::settingManager;
    CRVX_ASSERT(Diagnostics::Error, manager);
    return manager ? manager->getSetting(gid, true) : nullptr;
}

} // namespace

// uptime is started first, so every line this manager logs carries an elapsed time measured from
// its construction.
IoManager::IoManager()
    : tcpConnections(this)
{
    uptime.start();
    CRVX_ASSERT(Diagnostics::Error, global::ioManager == 0);
    global::ioManager = this;
    // From here on every report goes to log(), and every Error-level report, including a failed
    // CRVX_CALL, ends in fatal().
    Diagnostics::setSink(this);
    CRVX_CALL(Diagnostics::Error, connect(&tcpConnections, &TcpConnections::newServiceData, this,
                                          &IoManager::newServiceData));
    versionInfo.epcVersion = QString::fromLatin1(deviceSoftwareVersion);
    versionInfo.epcVersionNumber = deviceSoftwareVersionNumber;
}

IoManager::~IoManager()
{
    CRVX_ASSERT(Diagnostics::Error, global::ioManager == this);
    global::ioManager = nullptr;
    // The sink is cleared before the members are destroyed, so a report made while this object is
    // being torn down is printed and never reaches a half-destroyed manager.
    Diagnostics::setSink(nullptr);
    root = nullptr;
    // The adapter is owned because getBTAdapter creates it; root is only a reference and is not
    // deleted.
    delete btAdapter;
}

QByteArray IoManager::diagnosticLine(int level, qint64 uptimeMs, const char* location, const char* message)
{
    // A negative uptime is clamped to 0. For example, 83456 ms becomes "[  83.456]", with %4llu
    // padding the seconds to four characters.
    const auto ms = static_cast<unsigned long long>(qMax<qint64>(uptimeMs, 0));
    char uptimeText[32];
    std::snprintf(uptimeText, sizeof uptimeText, "[%4llu.%03llu]", ms / 1000, ms % 1000);
    return QByteArray("[") + highlight + "UP" + reset + "]" + uptimeText + location + levelColour(level)
           + message + reset + "\n";
}

void IoManager::log(int level, const char* location, const char* message)
{
    // One write per line, so lines from the copy thread never interleave with ours.
    const QByteArray line = diagnosticLine(level, uptimeMs(), location, message);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

// Remembers the earlier state, so nested holds unwind correctly: an inner hold restores true and
// only the outer hold restores false. A null manager makes the hold do nothing.
IoManager::OutputHold::OutputHold(IoManager* io)
    : io(io)
    , previous(io && io->holdOutputs)
{
    if (io)
        io->holdOutputs = true;
}

IoManager::OutputHold::~OutputHold()
{
    if (io)
        io->holdOutputs = previous;
}

void IoManager::logEntry(const LogEntry& entry)
{
    if (holdOutputs)
        return;
    // An entry is written as a Status-level line with the location "[status]".
    log(Diagnostics::Status, "[status]", entry.getLine().constData());
}

void IoManager::fatal()
{
    logEntry(LogEntry_Error(LogEntry_Error::VIOLATED_ASSERTION, std::string()));
    fatalShutdown();
    // _Exit need not flush stdio buffers, so both streams are flushed by hand to keep the last
    // lines.
    std::fflush(stdout);
    std::fflush(stderr);
    // Leave at once: unwinding the event loop and the widgets could run into the broken state again.
    std::_Exit(-1);
}

QString IoManager::persistencyPath()
{
    return temporaryDirectory();
}

QString IoManager::temporaryDirectory()
{
    // QDir::tempPath() is empty once the directory has been removed, which would move the files to
    // the root of the file system; the configured path makes their saves fail instead.
    const QString path = QDir::tempPath();
    if (!path.isEmpty())
        return path;
    const QString configured = qEnvironmentVariable("TMPDIR");
    // The fallback path is normalised, so a trailing slash or a "." segment in TMPDIR does not end
    // up in file names.
    return QDir::cleanPath(configured.isEmpty() ? QStringLiteral("/tmp") : configured);
}

bool IoManager::getRtcTime(struct tm& time)
{
    // There is no clock to read here, so the time is all zeros and the call still reports success.
    std::memset(&time, 0, sizeof time);
    return true;
}

qint64 IoManager::uptimeMs()
{
    return uptime.elapsed();
}

// The setting holds the due date in seconds since the epoch: a due date one hour ahead gives 3600,
// and a past one gives a negative value.
int IoManager::secondsToMaintenance()
{
    const Setting* const maintenance = setting(PATH::settings_maintenance);
    const int due = maintenance ? maintenance->get() : 0;
    if (due == 0)
        return 0;
    return clampToInt(static_cast<long long>(due) - QDateTime::currentSecsSinceEpoch());
}

void IoManager::setMaintenanceIn(int seconds)
{
    Setting* const maintenance = setting(PATH::settings_maintenance);
    if (!maintenance)
        return;
    const long long due = QDateTime::currentSecsSinceEpoch() + seconds;
    // Adding in long long cannot overflow before the clamp; a due date beyond the setting's
    // maximum is stored as the maximum.
    maintenance->set(int(std::clamp<long long>(due, maintenance->getMinValue(), maintenance->getMaxValue())));
}

int IoManager::getOperatingTime()
{
    const Setting* const uptimeSetting = setting(PATH::settings_uptime);
    const long long saved = uptimeSetting ? uptimeSetting->get() : 0;
    // Adds only whole seconds of uptime: a saved 1000 plus 65432 ms gives 1065.
    return clampToInt(saved + uptimeMs() / 1000);
}

void IoManager::setOperatingTime(int seconds)
{
    if (Setting* const uptimeSetting = setting(PATH::settings_uptime))
        uptimeSetting->set(seconds);
}

int IoManager::getFilterLoad()
{
    const Setting* const filterLoad = setting(PATH::settings_filterLoad);
    const long long percent = filterLoad ? filterLoad->get() : 0;
    // Because percent is long long, the product cannot overflow: 3600 s of airmix at 50 gives
    // 1800.
    return clampToInt(airmixTimer.getSeconds() * percent / 100);
}

QuiloProcess* IoManager::newProcess()
{
    return new QuiloProcess; // the caller owns it
}

BTAdapter* IoManager::getBTAdapter()
{
    // Created without a parent, so the destructor's delete is what frees it.
    if (!btAdapter)
        btAdapter = new BTAdapter_void;
    return btAdapter;
}

void IoManager::reportDeviceError(const LogEntry_Error& entry)
{
    const bool wasSet = deviceErrorFlag;
    deviceErrorFlag = true;
    CRVX_LOG(Diagnostics::Warning, "detected deviceerror '%s'", entry.getLine().constData());
    logEntry(entry);
    // deviceError is emitted only for the first error, while the warning and the log entry are
    // repeated for every one.
    if (!wasSet)
        emit deviceError();
}

void IoManager::updateBatteryInfo(const BatteryInfo& info)
{
    // The signal goes out before the record is stored, so a receiver connected directly still sees
    // the previous batteryInfo.
    emit newBatteryInfo(info);
    batteryInfo = info;
}

template <typename Field>
bool IoManager::simulate(Field VentilatorStatus::*field, Field value,
                         void (IoManager::*changed)(const VentilatorStatus&))
{
    // Outside simulation this assertion fails at Error level, and with this manager as the sink
    // that ends the process.
    CRVX_ASSERT(Diagnostics::Error, isSimulation);
    VentilatorStatus next = status;
    // An unchanged value returns false without emitting anything, so receivers hear only real
    // changes.
    if (next.*field == value)
        return false;
    next.*field = value;
    // Receivers get the new record while `status` still holds the old one.
    emit(this->*changed)(next);
    status = next;
    return true;
}

void IoManager::simulateVentilationphase(bool inspiration)
{
    simulate(&VentilatorStatus::inspiration, int32_t(inspiration ? 1 : 0),
             &IoManager::event_ventilationphaseChanged);
}

void IoManager::simulateAlarms(int alarms)
{
    simulate(&VentilatorStatus::alarms, int32_t(alarms), &IoManager::event_alarmChanged);
}

void IoManager::simulateQuilotrigger(int triggerStatus)
{
    simulate(&VentilatorStatus::quiloTriggerStatus, int32_t(triggerStatus),
             &IoManager::event_quilotriggerChanged);
}

void IoManager::simulateDeviceMode(XE::DeviceMode mode)
{
    // The airmix timer follows only a real mode change, and it counts only while the mode is
    // Ventilating.
    if (!simulate(&VentilatorStatus::deviceMode, int32_t(mode), &IoManager::event_devicemodeChanged))
        return;
    airmixTimer.ventilating = mode == XE::Ventilating;
    airmixTimer.update();
}
