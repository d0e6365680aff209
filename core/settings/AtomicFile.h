#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file in one step: the bytes go to a temporary file beside it, created anew and
// exclusively, are flushed to the disk, and the temporary file is renamed over the target. A crash
// leaves the old file or the complete new one; a failure removes the temporary file. No link, neither
// at the temporary name nor at the target, is ever followed: a link at the target is replaced itself.
namespace AtomicFile {

// How the temporary file is named.
enum class Temporary {
    // "<file>.XXXXXX", a name no file has: for folders where others keep their files (the memory card,
    // a folder the user chose), where every other name may be someone's file.
    Unique,
    // "<file>~", removed first when it is there: only for the device's own files in its settings
    // directory, where that name is the device's too.
    Tilde,
};

// Each failure is reported as a warning (with the system error) and gives false; the target is
// then untouched. `error`, when given, receives a short reason for a failure: the file's name and the
// system's error text.
bool write(const char* file, const QByteArray& bytes, Temporary kind = Temporary::Unique, QString* error = nullptr);

} // namespace AtomicFile
