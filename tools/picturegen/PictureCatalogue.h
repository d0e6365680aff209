#pragma once

#include "tools/picturegen/PicturePainters.h"

// One screen picture of the device bundle: its resource name (no extension), its size and
// the painter that draws it.
struct PictureEntry
{
    const char* name;
    int width;
    int height;
    PicturePainter paint;
    int variant;
};

namespace PictureCatalogue {
const PictureEntry* begin();
const PictureEntry* end();
} // namespace PictureCatalogue
