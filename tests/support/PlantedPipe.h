#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A named pipe planted under a file's name. Opening it only for reading or only for writing waits
// for the other side; `release` plays that side once, so code that wrongly opens it is freed and the
// test fails instead of hanging. Removed with the object when it is still a pipe.
class PlantedPipe
{
public:
    explicit PlantedPipe(const QString& path)
        : name(QFile::encodeName(path))
        , made(::mkfifo(name.constData(), 0600) == 0)
    {
    }
    ~PlantedPipe()
    {
        if (isPipe())
            ::unlink(name.constData());
    }
    PlantedPipe(const PlantedPipe&) = delete;
    PlantedPipe& operator=(const PlantedPipe&) = delete;

    bool isMade() const { return made; }
    bool isPipe() const
    {
        struct stat status;
        return ::lstat(name.constData(), &status) == 0 && S_ISFIFO(status.st_mode);
    }
    // Both ends at once never wait, and they let a waiting reader or writer go on.
    void release() const
    {
        const int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }

private:
    const QByteArray name;
    const bool made;
};
