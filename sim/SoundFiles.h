#pragma once

#include "core/settings/PrivateDir.h"

#include <QString>
#include <QStringList>

#include <initializer_list>

// Local copies of sound files from the bundle: the desktop player cannot read the bundle itself.
// The copies lie in a private directory of this program's in the temporary directory, removed with
// this object; the directories that killed programs left there go when the next copies are made.
class SoundFiles
{
public:
    explicit SoundFiles(std::initializer_list<const char*> resources);

    // The local file of the index-th sound; empty when its copy could not be made.
    QString path(int index) const;
    int size() const { return int(copies.size()); }

    // The directories' names: "<prefix><pid>-XXXXXX".
    static constexpr const char* directoryPrefix = "corvex-sounds-";

private:
    PrivateDir dir;
    QStringList copies;
};
