#include "service/pages/FIECopyThread.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/MemoryCard.h"
#include "core/settings/AtomicFile.h"
#include "core/settings/Md5Xml.h"
#include "core/settings/RegularFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

const char* const cardConfig = "/crvxconf.xml";
// The tag of the log files, as the page makes it: "SN<serial>_yyyy-MM-dd_hhmmss".
const char* const tagPattern = "SN\\d+_\\d{4}-\\d{2}-\\d{2}_\\d{6}";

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

// The names of the files the copies write on the card, as one regular expression.
QString cardFilesPattern()
{
    QStringList names{QRegularExpression::escape(QLatin1String(cardConfig).mid(1))}; // without its "/"
    for (const LogPair& pair : logPairs) {
        names.append(QRegularExpression::escape(QString::fromLatin1(pair.name) + QLatin1Char('-'))
                     + QLatin1String(tagPattern) + QRegularExpression::escape(QLatin1String(pair.extension)));
    }
    return names.join(QLatin1Char('|'));
}

} // namespace

FIECopyThread::FIECopyThread(CopyMode mode)
    : mode(mode)
{
}

bool FIECopyThread::catFiles(const QString& dest, const QString& first, const QString& second, qint64 maxPartSize,
                             const std::function<bool()>& stillWanted)
{
    QByteArray joined;
    bool found = false;
    for (const QString& part : {first, second}) {
        if (!part.isEmpty() && !appendPart(joined, part, maxPartSize, found))
            return false;
    }
    // The card is the user's: no name beside `dest` but its own is touched.
    return !found
           || AtomicFile::write(QFile::encodeName(dest).constData(), joined, AtomicFile::Temporary::Unique, nullptr,
                                stillWanted);
}

bool FIECopyThread::join(const QString& dest, const QString& first, const QString& second, qint64 maxPartSize)
{
    return catFiles(dest, first, second, maxPartSize, [this] { return !isInterruptionRequested(); });
}

void FIECopyThread::run()
{
    if (!job.card || !job.card->isPresent()) {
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
    if (usingCard) {
        usingCard = false;
        job.card->endUse();
    }
    return false;
}

bool FIECopyThread::mount(bool writable)
{
    if (!job.card->beginUse(writable))
        return fail(job.mountFailed);
    usingCard = true;
    // A page that went while the card answered slowly wants nothing more from it.
    if (isInterruptionRequested())
        return fail(job.error);
    if (writable)
        AtomicFile::removeLeftovers(job.card->path(), cardFilesPattern());
    return true;
}

bool FIECopyThread::unmount()
{
    usingCard = false;
    return job.card->endUse() || fail(job.error);
}

bool FIECopyThread::importConfig()
{
    if (job.stagingFile.isEmpty()) // no private place to stage it
        return fail(job.error);
    if (!mount(false))
        return false;
    // No configuration on the card is a failed import, not a load of whatever was staged before.
    const QString source = job.card->path() + QLatin1String(cardConfig);
    if (!QFile::exists(source) || !join(job.stagingFile, source, QString(), Md5Xml::maxDocumentSize)) {
        CRVX_LOG(Diagnostics::Info, "failed to copy configuration from sdcard");
        return fail(job.error);
    }
    return unmount();
}

bool FIECopyThread::exportConfig()
{
    if (!mount(true))
        return false;
    // A staging file that could not be written is a failed export.
    if (!QFile::exists(job.stagingFile)
        || !join(job.card->path() + QLatin1String(cardConfig), job.stagingFile, QString(), Md5Xml::maxDocumentSize)) {
        CRVX_LOG(Diagnostics::Info, "failed to copy configuration to sdcard");
        return fail(job.error);
    }
    return unmount();
}

bool FIECopyThread::exportLogs()
{
    if (!mount(true))
        return false;
    const QString card = job.card->path() + QLatin1Char('/');
    const QString logs = job.persistencyDir + QLatin1Char('/');
    for (const LogPair& pair : logPairs) {
        if (isInterruptionRequested())
            return fail(job.error);
        const QString dest = card + QLatin1String(pair.name) + QLatin1Char('-') + job.tag + QLatin1String(pair.extension);
        if (!join(dest, logs + QLatin1String(pair.first), logs + QLatin1String(pair.second), maxLogPartSize)) {
            CRVX_LOG(Diagnostics::Info, "failed to copy%slog", pair.name);
            return fail(job.error);
        }
    }
    return unmount();
}
