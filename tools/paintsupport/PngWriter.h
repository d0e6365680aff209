#pragma once

#include <QByteArray>

class QImage;

// Writes pictures as PNG with every row unfiltered. The programs decode their pictures at start-up,
// and undoing the adaptive filters of a general writer (Paeth above all) costs more than the
// decompression itself; flat drawings like ours compress as well without them.
class PngWriter
{
public:
    // The PNG file of `image`: 8-bit RGB, or RGBA when the image has an alpha channel, with the
    // image's resolution. Decoding it gives the pixels and the format of `image` back.
    static QByteArray encode(const QImage& image);
};
