#pragma once

#include <QByteArray>
#include <QTemporaryFile>

// Redirects the standard error stream into a file until finish() or destruction.
class StderrCapture
{
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Restores the stream and returns what was written meanwhile.
    QByteArray finish();

private:
    QTemporaryFile file;
    int saved = -1;
};
