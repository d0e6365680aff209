#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The timbre shared by all pulses of one sound.
struct ToneShape
{
    double attackMs;                  // linear rise at each pulse start
    double releaseMs;                 // linear fall at each pulse end
    double decayPerSecond;            // exponential decay over a pulse (0: held level)
    double noise;                     // share of noise mixed in (clicks), 0..1
    std::array<double, 4> harmonics;  // relative levels of partials 1 to 4
};

// One tone pulse of a sound.
struct Pulse
{
    double startMs;
    double lengthMs;
    double freqHz;
    double level;  // peak level, 0..1
};

struct SoundSpec
{
    const char* fileName;
    double lengthMs;  // whole file, including trailing silence
    ToneShape shape;
    const Pulse* pulses;
    std::size_t pulseCount;
};

// Renders a sound description into samples (-1..1). The noise generator is seeded per
// sound, so every run produces identical files.
class ToneSynth
{
public:
    explicit ToneSynth(std::uint32_t sampleRate);

    std::vector<double> render(const SoundSpec& sound) const;

private:
    void addPulse(std::vector<double>& out, const ToneShape& shape, const Pulse& pulse,
                  std::uint32_t& noiseState) const;
    double envelope(const ToneShape& shape, const Pulse& pulse, double tMs) const;

    std::uint32_t rate;
};
