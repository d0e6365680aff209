#pragma once

#include <QString>
#include <QTemporaryFile>

#include <memory>
#include <vector>

// Local copies of sound files from the bundle: the desktop player cannot read the bundle itself.
// Each copy is removed with this object.
class SoundFiles
{
public:
    explicit SoundFiles(std::initializer_list<const char*> resources);

    // The local file of the index-th sound; empty when its copy could not be made.
    QString path(int index) const;
    int size() const { return int(copies.size()); }

private:
    std::vector<std::unique_ptr<QTemporaryFile>> copies;
};
