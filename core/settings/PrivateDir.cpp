#include "core/settings/PrivateDir.h"

#include "core/diagnostics/Diagnostics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <climits>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What QTemporaryDir puts in place of the template's "XXXXXX": six letters.
const char* const randomPart = "[A-Za-z]{6}";
constexpr mode_t ownerOnly = S_IRWXU;

QString nameTemplate(const QString& prefix)
{
    return prefix + QString::number(QCoreApplication::applicationPid()) + QLatin1String("-XXXXXX");
}

// A program killed but not yet reaped by its parent is a zombie: it has ended.
bool isZombie(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')'); // the state follows the program's name
    return nameEnd > 0 && line.mid(nameEnd + 1).trimmed().startsWith('Z');
}

// A program that runs under another user counts as running too: it is not ours to judge.
bool programRuns(qint64 pid)
{
    if (pid == QCoreApplication::applicationPid())
        return true;
    return (::kill(pid_t(pid), 0) == 0 || errno == EPERM) && !isZombie(pid);
}

// Made by this user's program as `PrivateDir` makes them: a directory, no link, owner only.
bool madeAsOurs(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == ::geteuid() && (info.st_mode & 07777) == ownerOnly;
}

// The directory's entries when each is a regular file named as `files` says; nothing otherwise.
bool onlyFilesOf(const QString& path, const QRegularExpression& files, QStringList& names)
{
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isFile() || !files.match(entry.fileName()).hasMatch())
            return false;
        names.append(entry.fileName());
    }
    return true;
}

} // namespace

PrivateDir::PrivateDir(const QString& parent, const QString& prefix)
    : dir(parent + QLatin1Char('/') + nameTemplate(prefix))
{
}

QString PrivateDir::filePath(const QString& name) const
{
    return isValid() ? dir.filePath(name) : QString();
}

void PrivateDir::removeLeftovers(const QString& parent, const QString& prefix, const QString& filesPattern)
{
    const QRegularExpression leftover(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(prefix) + QLatin1String("([1-9][0-9]{0,9})-") + QLatin1String(randomPart)));
    const QRegularExpression files(QRegularExpression::anchoredPattern(filesPattern));
    const QDir folder(parent);
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = leftover.match(name);
        if (!match.hasMatch())
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        const QString path = folder.filePath(name);
        QStringList names;
        if (pid > INT_MAX || programRuns(pid) || !madeAsOurs(path) || !onlyFilesOf(path, files, names))
            continue;
        for (const QString& file : names)
            QFile::remove(path + QLatin1Char('/') + file);
        if (folder.rmdir(name))
            CRVX_LOG(Diagnostics::Info, "removed %s, left by a program that has ended",
                     qUtf8Printable(Diagnostics::printable(path)));
    }
}
