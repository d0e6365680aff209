#pragma once

#include <QByteArray>

// Reads a settings file only when it is a regular file. The persistency directory may be one that
// every local user can write to: a named pipe or a device planted under a settings name must neither
// block the start nor be read as settings.
namespace RegularFile {

enum class Result {
    Read,
    Missing, // no such file: a first start
    NotRegular, // a pipe, device, socket or directory under that name
    Failed, // could not be opened or read; errno tells why
};

// At most `maxSize` bytes of `file` into `bytes`.
Result read(const char* file, qint64 maxSize, QByteArray& bytes);

// Whether anything, a dangling link included, is there under that name.
bool present(const char* file);

} // namespace RegularFile
