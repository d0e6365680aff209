#include "service/pages/FIECopyThread.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"

#include <QFile>

namespace {

const char* const cardConfig = "/crvxconf.xml";
constexpr qint64 chunkSize = 64 * 1024;

struct LogPair
{
    const char* name;
    const char* first;
    const char* second;
    const char* extension;
};

constexpr LogPair logPairs[] = {
    {"debug", "debug-1.zk", "debug-2.zk", ".zk"},
    {"status_A", "status_A-1.txt", "status_A-2.txt", ".txt"},
    {"status_B", "status_B-1.txt", "status_B-2.txt", ".txt"},
    {"status_C", "status_C-1.txt", "status_C-2.txt", ".txt"},
    {"fcheck", "fcheck-1.txt", "fcheck-2.txt", ".txt"},
};

bool appendFile(QFile& out, const QString& part)
{
    QFile in(part);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(chunkSize);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        if (out.write(chunk) != chunk.size())
            return false;
    }
    return true;
}

} // namespace

FIECopyThread::FIECopyThread(IoManager& io, CopyMode mode)
    : io(io)
    , mode(mode)
{
}

bool FIECopyThread::catFiles(const QString& dest, const QString& first, const QString& second)
{
    QStringList parts;
    for (const QString& part : {first, second}) {
        if (!part.isEmpty() && QFile::exists(part))
            parts.append(part);
    }
    if (parts.isEmpty())
        return true;
    QFile out(dest);
    bool written = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (const QString& part : std::as_const(parts))
        written = written && appendFile(out, part);
    written = written && out.flush();
    out.close();
    if (!written)
        QFile::remove(dest);
    return written;
}

void FIECopyThread::run()
{
    if (!io.isMmcPresent()) {
        fail(job.noCard);
        return;
    }
    switch (mode) {
    case CopyMode::ConfigImport: importConfig(); break;
    case CopyMode::ConfigExport: exportConfig(); break;
    case CopyMode::LogExport: exportLogs(); break;
    }
}

bool FIECopyThread::fail(const QString& text)
{
    emit statusMsg(text);
    ok = false;
    io.mountMmc(false, false);
    return false;
}

bool FIECopyThread::importConfig()
{
    if (!io.mountMmc(true, false))
        return fail(job.mountFailed);
    // No configuration on the card is a failed import, not a load of whatever was staged before.
    const QString source = io.mmcPath() + QLatin1String(cardConfig);
    if (!QFile::exists(source) || !catFiles(job.stagingFile, source, QString())) {
        CRVX_LOG(Diagnostics::Info, "failed to copy configuration from sdcard");
        return fail(job.error);
    }
    if (!io.mountMmc(false, false))
        return fail(job.error);
    return true;
}

bool FIECopyThread::exportConfig()
{
    if (!io.mountMmc(true, true))
        return fail(job.mountFailed);
    // A staging file that could not be written is a failed export.
    if (!QFile::exists(job.stagingFile) || !catFiles(io.mmcPath() + QLatin1String(cardConfig), job.stagingFile, QString())) {
        CRVX_LOG(Diagnostics::Info, "failed to copy configuration to sdcard");
        return fail(job.error);
    }
    if (!io.mountMmc(false, false))
        return fail(job.error);
    return true;
}

bool FIECopyThread::exportLogs()
{
    if (!io.mountMmc(true, true))
        return fail(job.mountFailed);
    const QString card = io.mmcPath() + QLatin1Char('/');
    const QString logs = job.persistencyDir + QLatin1Char('/');
    for (const LogPair& pair : logPairs) {
        const QString dest = card + QLatin1String(pair.name) + QLatin1Char('-') + job.tag + QLatin1String(pair.extension);
        if (!catFiles(dest, logs + QLatin1String(pair.first), logs + QLatin1String(pair.second))) {
            CRVX_LOG(Diagnostics::Info, "failed to copy%slog", pair.name);
            return fail(job.error);
        }
    }
    if (!io.mountMmc(false, false))
        return fail(job.error);
    return true;
}
