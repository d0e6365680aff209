#include "service/pages/FIECopyThread.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"
#include "core/settings/AtomicFile.h"
#include "core/settings/Md5Xml.h"
#include "core/settings/RegularFile.h"

#include <QFile>

namespace {

const char* const cardConfig = "/crvxconf.xml";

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

// Appends `part` to `joined` and sets `found` when it is there; a missing part adds nothing. One byte
// more than the bound is asked for, so a larger file is refused unread.
bool appendPart(QByteArray& joined, const QString& part, qint64 maxSize, bool& found)
{
    QByteArray bytes;
    switch (RegularFile::read(QFile::encodeName(part).constData(), maxSize + 1, bytes)) {
    case RegularFile::Result::Missing:
        return true;
    case RegularFile::Result::NotRegular:
        CRVX_LOG(Diagnostics::Warning, "'%s' is no regular file, not read.", qUtf8Printable(part));
        return false;
    case RegularFile::Result::Failed:
        return false;
    case RegularFile::Result::Read:
        break;
    }
    if (bytes.size() > maxSize) {
        CRVX_LOG(Diagnostics::Warning, "'%s' is larger than %lld bytes, not read.", qUtf8Printable(part),
                 static_cast<long long>(maxSize));
        return false;
    }
    joined += bytes;
    found = true;
    return true;
}

} // namespace

FIECopyThread::FIECopyThread(IoManager& io, CopyMode mode)
    : io(io)
    , mode(mode)
{
}

bool FIECopyThread::catFiles(const QString& dest, const QString& first, const QString& second, qint64 maxPartSize)
{
    QByteArray joined;
    bool found = false;
    for (const QString& part : {first, second}) {
        if (!part.isEmpty() && !appendPart(joined, part, maxPartSize, found))
            return false;
    }
    return !found || AtomicFile::write(QFile::encodeName(dest).constData(), joined);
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
    if (job.stagingFile.isEmpty()) // no private place to stage it
        return fail(job.error);
    if (!io.mountMmc(true, false))
        return fail(job.mountFailed);
    // No configuration on the card is a failed import, not a load of whatever was staged before.
    const QString source = io.mmcPath() + QLatin1String(cardConfig);
    if (!QFile::exists(source) || !catFiles(job.stagingFile, source, QString(), Md5Xml::maxDocumentSize)) {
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
    if (!QFile::exists(job.stagingFile)
        || !catFiles(io.mmcPath() + QLatin1String(cardConfig), job.stagingFile, QString(), Md5Xml::maxDocumentSize)) {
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
        if (isInterruptionRequested())
            return fail(job.error);
        const QString dest = card + QLatin1String(pair.name) + QLatin1Char('-') + job.tag + QLatin1String(pair.extension);
        if (!catFiles(dest, logs + QLatin1String(pair.first), logs + QLatin1String(pair.second), maxLogPartSize)) {
            CRVX_LOG(Diagnostics::Info, "failed to copy%slog", pair.name);
            return fail(job.error);
        }
    }
    if (!io.mountMmc(false, false))
        return fail(job.error);
    return true;
}
