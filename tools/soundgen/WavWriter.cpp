/*
 * Encodes samples as a mono 16-bit PCM WAV file: a 44-byte header of RIFF, fmt and data chunks,
 * then one little-endian value per sample. Every multi-byte field is written byte by byte, low
 * byte first. write only encodes and then stores the bytes, reporting whether the file could be
 * opened and written.
 */
#include "tools/soundgen/WavWriter.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace {

constexpr std::uint16_t channels = 1;
constexpr std::uint16_t bitsPerSample = 16;
// 1 channel of 16 bits gives 2 bytes per sample frame.
constexpr std::uint16_t blockAlign = channels * bitsPerSample / 8;

void put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xff));
}

void putTag(std::vector<std::uint8_t>& out, const char (&tag)[5])
{
    // Only the four characters go out; the literal's terminating null is skipped.
    out.insert(out.end(), tag, tag + 4);
}

std::int16_t toPcm(double s)
{
    const double clipped = std::clamp(s, -1.0, 1.0);
    // Example: 1.0 becomes 32767 and -1.0 becomes -32767, so -32768 never occurs.
    return static_cast<std::int16_t>(std::lround(clipped * 32767.0));
}

} // namespace

WavWriter::WavWriter(std::uint32_t sampleRate)
    : rate(sampleRate)
{
}

std::vector<std::uint8_t> WavWriter::encode(const std::vector<double>& samples) const
{
    // Example: 22050 samples give 44100 data bytes.
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * blockAlign);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    // The RIFF size counts everything after this field: 4 bytes of "WAVE", 24 of fmt chunk and 8
    // of data chunk header, plus the data.
    put32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, channels);
    put32(out, rate);
    // Byte rate: at 22050 Hz, 22050 times 2 gives 44100 bytes per second.
    put32(out, rate * blockAlign);
    put16(out, blockAlign);
    put16(out, bitsPerSample);
    putTag(out, "data");
    put32(out, dataBytes);
    for (const double s : samples)
        put16(out, static_cast<std::uint16_t>(toPcm(s)));
    return out;
}

bool WavWriter::write(const std::string& path, const std::vector<double>& samples) const
{
    const std::vector<std::uint8_t> bytes = encode(samples);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    // The stream is checked after close, so a failed final flush also returns false.
    return !file.fail();
}
