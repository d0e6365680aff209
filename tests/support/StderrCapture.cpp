/*
 * Points standard error at the object's file until finish, which restores the saved descriptor and
 * returns what was written.
 */
#include "tests/support/StderrCapture.h"

#include <cstdio>
#include <unistd.h>

StderrCapture::StderrCapture()
{
    if (!file.open())
        return;
    std::fflush(stderr);
    saved = ::dup(STDERR_FILENO);
    ::dup2(file.handle(), STDERR_FILENO);
}

StderrCapture::~StderrCapture()
{
    finish();
}

QByteArray StderrCapture::finish()
{
    // A second finish, or one after a failed open, returns empty.
    if (saved < 0)
        return QByteArray();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    saved = -1;
    file.seek(0);
    return file.readAll();
}
