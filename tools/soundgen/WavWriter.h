#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes 16-bit PCM mono WAV files. The byte order is written explicitly, so the output is
// the same on every host.
class WavWriter
{
public:
    explicit WavWriter(std::uint32_t sampleRate);

    // Samples in -1.0 .. 1.0; values beyond are clipped. Returns false when the file
    // cannot be written completely.
    bool write(const std::string& path, const std::vector<double>& samples) const;

    // The complete file contents (header and data).
    std::vector<std::uint8_t> encode(const std::vector<double>& samples) const;

private:
    std::uint32_t rate;
};
