#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Replaces a file in one step: the bytes go to a temporary file beside it, created anew and
// exclusively, are flushed to the disk, and the temporary file is renamed over the target. A crash
// leaves the old file or the complete new one; a failure removes the temporary file. No link, neither
// at the temporary name nor at the target, is ever followed: a link at the target is replaced itself.
namespace AtomicFile {

// How the temporary file is named.
enum class Temporary {
    // "<file>.crvx-XXXXXX", a name no file has: for folders where others keep their files (the memory
    // card, a folder the user chose), where every other name may be someone's file. The mark tells the
    // device's temporary files from the user's ("<file>.backup", say).
    Unique,
    // "<file>~", removed first when it is there: only for the device's own files in its settings
    // directory, where that name is the device's too.
    Tilde,
};

// Each failure is reported as a warning (with the system error) and gives false; the target is
// then untouched. `error`, when given, receives a short reason for a failure: the file's name and the
// system's error text.
//
// `stillWanted`, when given, is asked right before the rename, with the new file complete on the disk:
// false drops the new file and leaves the target as it is (no warning; the result is false). The
// question and the rename of all such writes in the program are made under one lock, so a writer
// that is told to stop and asked afterwards never replaces what a later writer has put in place.
bool write(const char* file, const QByteArray& bytes, Temporary kind = Temporary::Unique, QString* error = nullptr,
           const std::function<bool()>& stillWanted = {});

// Removes from `dir` what Unique writes cut short (the program killed while the disk held a write)
// left there: regular files named as their temporary files, for targets whose whole name matches
// `targetPattern` (a regular expression). A write still going on, of this program or another one
// on the same folder, keeps its file. Nothing else in `dir` is touched. Each removal is logged.
void removeLeftovers(const QString& dir, const QString& targetPattern);

// The names of the temporary files of Unique writes to targets whose names match `targetPattern`, as
// one regular expression (not anchored).
QString temporaryPattern(const QString& targetPattern);

} // namespace AtomicFile
