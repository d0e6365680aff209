#include "core/log/LogEntry.h"

#include "core/diagnostics/Global.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"

#include <QDateTime>

int LogEntry::liveValue(const BasicsPath& gid)
{
    // Entries are also made before the settings exist (a fatal stop at start-up); they count as 0.
    const SettingManager* const manager = global::settingManager;
    // Not an error either while the manager is still filling its catalogue: the fatal stop builds an
    // entry, and a report from here would start another fatal stop.
    const Setting* const setting = manager ? manager->getSetting(gid, false) : nullptr;
    return setting ? setting->get() : 0;
}

QByteArray LogEntry::fields(std::initializer_list<QByteArray> parts)
{
    QByteArray joined;
    bool first = true;
    for (const QByteArray& part : parts) {
        if (!first)
            joined += '\t';
        joined += part;
        first = false;
    }
    return joined;
}

void LogEntry::init(const QByteArray& tail, int uid)
{
    const QDateTime now = QDateTime::currentDateTime();
    line = now.toString(QStringLiteral("yyyy-MM-dd\thh:mm:ss")).toLatin1() + '\t'
           + QByteArray::number(liveValue(PATH::settings_powerCycles)) + '\t' + QByteArray::number(uid) + '\t' + tail
           + '\t';
}
