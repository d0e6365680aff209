#pragma once

#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

// Redirects a standard stream (stdout or stderr) into a file until finish() or destruction. Header
// only: the tests of the texts library use it without the support library.
class StreamCapture
{
public:
    explicit StreamCapture(std::FILE* stream)
        : stream(stream)
        , descriptor(::fileno(stream))
    {
        if (!file.open())
            return;
        std::fflush(stream);
        saved = ::dup(descriptor);
        ::dup2(file.handle(), descriptor);
    }
    ~StreamCapture() { finish(); }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    // Restores the stream and returns what was written meanwhile.
    QByteArray finish()
    {
        if (saved < 0)
            return QByteArray();
        std::fflush(stream);
        ::dup2(saved, descriptor);
        ::close(saved);
        saved = -1;
        file.seek(0);
        return file.readAll();
    }

private:
    std::FILE* const stream;
    const int descriptor;
    QTemporaryFile file;
    int saved = -1;
};
