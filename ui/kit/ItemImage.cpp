/*
 * Builds the two default looks from the first four pictures of a resource image set, in the order
 * normal, limit, zoom, zoom-warning.
 */
#include "ui/kit/ItemImage.h"

#include "ui/kit/Resource.h"

namespace {

template <typename Images>
ItemImage look(const Images& images, bool wide, int txtXOffs)
{
    return ItemImage{&images[0], &images[1], &images[2], &images[3], wide, txtXOffs};
}

} // namespace

ItemImage ItemImage::narrowLook()
{
    return look(Resource::instance().menuImages, false, 3);
}

ItemImage ItemImage::wideLook()
{
    return look(Resource::instance().bigMenuImages, true, 25);
}
