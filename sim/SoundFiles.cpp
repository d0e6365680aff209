#include "sim/SoundFiles.h"

#include "core/diagnostics/Diagnostics.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// The names of the bundle's sounds: all that a directory of sound copies may hold.
QString soundNamesPattern()
{
    QStringList names = QDir(QStringLiteral(":/")).entryList({QStringLiteral("*.wav")}, QDir::Files);
    for (QString& name : names)
        name = QRegularExpression::escape(name);
    return names.join(QLatin1Char('|'));
}

// The temporary directory, rid of the sound copies of programs that have ended.
QString parentRidOfLeftovers()
{
    const QString parent = QDir::tempPath();
    PrivateDir::removeLeftovers(parent, QLatin1String(SoundFiles::directoryPrefix), soundNamesPattern());
    return parent;
}

// The copy of ":<name>" under its own name in `dir`; empty when it could not be made. Written here,
// not by QFile::copy, which stages a copy from the bundle under a name of its own.
QString copyOf(const PrivateDir& dir, const QString& resource)
{
    const QString copy = dir.filePath(resource.mid(1));
    QFile source(resource);
    const QByteArray bytes = source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
    QFile target(copy);
    const bool copied = !bytes.isEmpty() && !copy.isEmpty() && target.open(QIODevice::WriteOnly | QIODevice::NewOnly)
                        && target.write(bytes) == bytes.size() && target.flush();
    if (!copied) {
        CRVX_LOG(Diagnostics::Warning, "failed to copy sound %s", qUtf8Printable(resource));
        return QString();
    }
    return copy;
}

} // namespace

SoundFiles::SoundFiles(std::initializer_list<const char*> resources)
    : dir(parentRidOfLeftovers(), QLatin1String(directoryPrefix))
{
    for (const char* const resource : resources)
        copies.append(copyOf(dir, QString::fromLatin1(resource)));
}

QString SoundFiles::path(int index) const
{
    return copies.value(index);
}
