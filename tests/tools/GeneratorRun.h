#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs one of the build-time generators into a directory; returns its exit code, or -1
// when it did not start or finish.
inline int runGenerator(const QString& program, const QStringList& args, QString* errors = nullptr)
{
    QProcess proc;
    proc.start(program, args);
    if (!proc.waitForStarted() || !proc.waitForFinished(60000))
        return -1;
    if (errors)
        *errors = QString::fromLocal8Bit(proc.readAllStandardError());
    return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
}
