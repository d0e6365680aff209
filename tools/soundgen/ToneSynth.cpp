/*
 * Turns a SoundSpec into floating-point samples. render allocates the whole sound as silence, then
 * addPulse mixes each pulse in from its start time, so overlapping pulses add up. Each sample is a
 * sum of harmonics divided by their total weight, blended with noise, and scaled by the pulse
 * level and by envelope. One noise state runs through all pulses of a sound and starts from the
 * same seed on every call.
 */
#include "tools/soundgen/ToneSynth.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr std::uint32_t noiseSeed = 0x2545f491u;

// Small linear congruential generator: portable and reproducible, unlike std::rand.
double nextNoise(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    // The top 24 bits divided by 2^23 give 0 up to just under 2, so the result lies in -1 up to
    // just under 1.
    return static_cast<double>(state >> 8) / static_cast<double>(1u << 23) - 1.0;
}

} // namespace

ToneSynth::ToneSynth(std::uint32_t sampleRate)
    : rate(sampleRate)
{
}

std::vector<double> ToneSynth::render(const SoundSpec& sound) const
{
    // Example: 800 ms at 22050 Hz gives 17640 samples; fractions of a sample are cut off.
    const auto total = static_cast<std::size_t>(sound.lengthMs * rate / 1000.0);
    std::vector<double> out(total, 0.0);
    std::uint32_t noiseState = noiseSeed;
    for (std::size_t i = 0; i < sound.pulseCount; ++i)
        addPulse(out, sound.shape, sound.pulses[i], noiseState);
    return out;
}

double ToneSynth::envelope(const ToneShape& shape, const Pulse& pulse, double tMs) const
{
    double env = 1.0;
    if (shape.attackMs > 0.0 && tMs < shape.attackMs)
        env = tMs / shape.attackMs;
    const double untilEnd = pulse.lengthMs - tMs;
    // Taking the minimum lets a short pulse, where attack and release overlap, follow the lower of
    // the two ramps.
    if (shape.releaseMs > 0.0 && untilEnd < shape.releaseMs)
        env = std::min(env, untilEnd / shape.releaseMs);
    // Example: a decay of 40 per second leaves e^-1.4, about 0.25, of the level after 35 ms.
    return std::max(env, 0.0) * std::exp(-shape.decayPerSecond * tMs / 1000.0);
}

void ToneSynth::addPulse(std::vector<double>& out, const ToneShape& shape, const Pulse& pulse,
                         std::uint32_t& noiseState) const
{
    double harmonicSum = 0.0;
    for (const double h : shape.harmonics)
        harmonicSum += h;
    // With all weights zero the tone stays 0, and dividing by 1 avoids a division by zero.
    if (harmonicSum <= 0.0)
        harmonicSum = 1.0;

    const auto first = static_cast<std::size_t>(pulse.startMs * rate / 1000.0);
    const auto count = static_cast<std::size_t>(pulse.lengthMs * rate / 1000.0);
    // Samples past the end of the buffer are dropped, so a pulse running past the sound's length
    // is cut.
    for (std::size_t n = 0; n < count && first + n < out.size(); ++n) {
        // Time counts from the pulse start, so every pulse's sine begins at phase 0.
        const double t = static_cast<double>(n) / rate;
        double tone = 0.0;
        for (std::size_t k = 0; k < shape.harmonics.size(); ++k)
            tone += shape.harmonics[k] * std::sin(2.0 * pi * pulse.freqHz * static_cast<double>(k + 1) * t);
        tone /= harmonicSum;
        // Noise is drawn for every sample even when its share is 0, so the noise sequence depends
        // only on the pulse layout.
        const double mixed = (1.0 - shape.noise) * tone + shape.noise * nextNoise(noiseState);
        out[first + n] += pulse.level * envelope(shape, pulse, t * 1000.0) * mixed;
    }
}
