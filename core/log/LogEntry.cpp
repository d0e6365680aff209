#include "core/log/LogEntry.h"

#include <QDateTime>

namespace {

// The running number of power cycles; the setting manager keeps it once it exists.
int powerCycles()
{
    return 0;
}

} // namespace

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
           + QByteArray::number(powerCycles()) + '\t' + QByteArray::number(uid) + '\t' + tail + '\t';
}
