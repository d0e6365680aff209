#pragma once

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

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

// Releases `pipe` from a thread of its own after three seconds unless stopped first: code under test
// that wrongly waits in the pipe inside the GUI thread is freed, so the test fails instead of hanging.
class PipeRescue
{
public:
    explicit PipeRescue(const PlantedPipe& pipe)
        : thread([this, &pipe] {
            for (int i = 0; i < 300 && !stopped; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!stopped)
                pipe.release();
        })
    {
    }
    ~PipeRescue() { stop(); }
    PipeRescue(const PipeRescue&) = delete;
    PipeRescue& operator=(const PipeRescue&) = delete;

    void stop()
    {
        stopped = true;
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> stopped{false};
    std::thread thread;
};
