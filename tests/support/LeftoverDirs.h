#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Directories as programs that were killed leave them, planted for the code that clears them away.
namespace LeftoverDirs {

// A program that has ended: a child that exits at once and is reaped only when the object goes, so
// that no other program can take its pid meanwhile.
class EndedChild
{
public:
    EndedChild()
        : child(::fork())
    {
        if (child == 0)
            ::_exit(0);
        siginfo_t info = {};
        ::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT); // ended, left unreaped
    }
    ~EndedChild()
    {
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    EndedChild(const EndedChild&) = delete;
    EndedChild& operator=(const EndedChild&) = delete;

    qint64 pid() const { return child; }

private:
    const pid_t child;
};

// A program that still runs, and is not this one.
inline qint64 runningPid()
{
    return ::getppid();
}

// "<parent>/<name>" made with `mode`, holding `files` (each holding its own name); false when that
// could not be made.
inline bool plant(const QString& parent, const QString& name, mode_t mode, const QStringList& files)
{
    const QString path = parent + QLatin1Char('/') + name;
    if (!QDir().mkpath(path))
        return false;
    for (const QString& file : files) {
        QFile out(path + QLatin1Char('/') + file);
        if (!out.open(QIODevice::WriteOnly) || out.write(file.toUtf8()) != file.toUtf8().size())
            return false;
    }
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// What `parent/name` holds, by name; empty when it is gone.
inline QStringList contents(const QString& parent, const QString& name)
{
    return QDir(parent + QLatin1Char('/') + name).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                | QDir::NoDotAndDotDot, QDir::Name);
}

// Removes what a test planted under `parent` with `prefix`, whatever it became.
inline void removePlanted(const QString& parent, const QString& prefix)
{
    const QDir dir(parent);
    for (const QString& name : dir.entryList({prefix + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System)) {
        const QString path = dir.filePath(name);
        const QFileInfo entry(path);
        if (entry.isSymLink() || !entry.isDir()) {
            QFile::remove(path);
            continue;
        }
        ::chmod(QFile::encodeName(path).constData(), 0700);
        QDir(path).removeRecursively();
    }
}

} // namespace LeftoverDirs
