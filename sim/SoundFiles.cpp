#include "sim/SoundFiles.h"

SoundFiles::SoundFiles(std::initializer_list<const char*> resources)
{
    for (const char* const resource : resources)
        copies.emplace_back(QTemporaryFile::createNativeFile(QString::fromLatin1(resource)));
}

QString SoundFiles::path(int index) const
{
    if (index < 0 || index >= size() || !copies[size_t(index)])
        return QString();
    return copies[size_t(index)]->fileName();
}
