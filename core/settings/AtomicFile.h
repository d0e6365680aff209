#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file in one step: the bytes go to "<file>~", created anew and exclusively, are flushed to
// the disk, and the temporary file is renamed over the target. A crash leaves the old file or the
// complete new one; a failure removes the temporary file. No link, neither at the temporary name nor
// at the target, is ever followed.
namespace AtomicFile {

// Each failure is reported as a warning (with the system error) and gives false; the target is
// then untouched. `error`, when given, receives a short reason for a failure: the file's name and the
// system's error text.
bool write(const char* file, const QByteArray& bytes, QString* error = nullptr);

} // namespace AtomicFile
