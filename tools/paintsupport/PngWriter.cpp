/*
 * Encodes a QImage as a PNG file in memory. encode converts the image to byte-ordered RGB or RGBA,
 * puts the no-filter byte before each row and deflates the rows with qCompress. appendChunk then
 * wraps each part in a chunk, whose CRC comes from crc32 and its compile-time table.
 */
#include "tools/paintsupport/PngWriter.h"

#include <QImage>
#include <QtEndian>

#include <array>

namespace {

constexpr char signature[] = "\x89PNG\r\n\x1a\n";
constexpr quint8 colourTypeRgb = 2;
constexpr quint8 colourTypeRgba = 6;
constexpr quint8 bitDepth = 8;
constexpr char filterNone = 0;
constexpr int bestCompression = 9;
constexpr quint8 unitMetre = 1;

// Evaluated at compile time for crc32's byte-at-a-time loop.
constexpr std::array<quint32, 256> crcTable()
{
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

quint32 crc32(const QByteArray& bytes)
{
    static constexpr std::array<quint32, 256> table = crcTable();
    // The register starts at all ones and is inverted at the end, as the PNG CRC requires.
    quint32 c = 0xffffffffu;
    for (const char byte : bytes)
        c = table[(c ^ quint8(byte)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

void appendUint32(QByteArray& out, quint32 value)
{
    const quint32 big = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&big), sizeof big);
}

void appendChunk(QByteArray& out, const char* type, const QByteArray& data)
{
    // The length field counts only the data, while the CRC covers the type code and the data.
    const QByteArray typed = QByteArray(type) + data;
    appendUint32(out, quint32(data.size()));
    out.append(typed);
    appendUint32(out, crc32(typed));
}

} // namespace

QByteArray PngWriter::encode(const QImage& image)
{
    const bool alpha = image.hasAlphaChannel();
    // Straight (not premultiplied) colour in byte order R, G, B[, A], as PNG stores it.
    const QImage rows = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // Only this many bytes of each row are copied, so any padding QImage keeps at the end of a
    // scanline stays out of the stream.
    const qsizetype rowBytes = qsizetype(rows.width()) * (alpha ? 4 : 3);

    QByteArray raw;
    // One filter byte per row: a 10 by 2 RGB image needs 2 × (30 + 1) = 62 bytes.
    raw.reserve((rowBytes + 1) * rows.height());
    for (int y = 0; y < rows.height(); ++y) {
        raw.append(filterNone);
        raw.append(reinterpret_cast<const char*>(rows.constScanLine(y)), rowBytes);
    }

    QByteArray header;
    appendUint32(header, quint32(rows.width()));
    appendUint32(header, quint32(rows.height()));
    header.append(char(bitDepth)).append(char(alpha ? colourTypeRgba : colourTypeRgb));
    // That makes 13 header bytes: width and height of four bytes each, depth, colour type and
    // these three.
    header.append(3, '\0'); // deflate, adaptive filtering method, no interlace

    QByteArray png(signature, sizeof signature - 1);
    appendChunk(png, "IHDR", header);
    // The resolution chunk is written only when both densities are positive.
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        QByteArray resolution;
        appendUint32(resolution, quint32(image.dotsPerMeterX()));
        appendUint32(resolution, quint32(image.dotsPerMeterY()));
        resolution.append(char(unitMetre));
        appendChunk(png, "pHYs", resolution);
    }
    // qCompress puts the uncompressed length (4 bytes) before the zlib stream that PNG expects.
    appendChunk(png, "IDAT", qCompress(raw, bestCompression).mid(4));
    appendChunk(png, "IEND", QByteArray());
    return png;
}
