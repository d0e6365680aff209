// corvex-soundgen <outdir>: synthesises the simulator's alarm tones and metronome clicks.
//
// The alarm tones follow the usual medical alarm scheme: the more urgent the alarm, the
// higher, faster and more numerous the pulses. The metronome's last three clicks of a series
// rise in pitch, so the rescuer hears the ventilation coming.

#include "tools/soundgen/ToneSynth.h"
#include "tools/soundgen/WavWriter.h"

#include <cstdio>
#include <string>

namespace {

constexpr std::uint32_t sampleRate = 22050;

// Alarm pulses: a few partials with soft edges, held level.
constexpr ToneShape alarmShape{15.0, 25.0, 0.0, 0.0, {1.0, 0.55, 0.35, 0.2}};
// Metronome clicks: sharp attack, fast decay, a little noise for the "tick".
constexpr ToneShape clickShape{0.5, 4.0, 40.0, 0.12, {1.0, 0.3, 0.15, 0.05}};

// High: two bursts of 3 + 2 fast pulses.
constexpr Pulse alarmHigh[] = {
    {0, 110, 880, 0.85},    {170, 110, 880, 0.85},  {340, 110, 880, 0.85},
    {680, 110, 880, 0.85},  {850, 110, 880, 0.85},
    {1700, 110, 880, 0.85}, {1870, 110, 880, 0.85}, {2040, 110, 880, 0.85},
    {2380, 110, 880, 0.85}, {2550, 110, 880, 0.85},
};
// Medium: three even pulses at a middle pitch.
constexpr Pulse alarmMedium[] = {
    {0, 200, 660, 0.7}, {330, 200, 660, 0.7}, {660, 200, 660, 0.7},
};
// Low: two slow, soft, falling pulses.
constexpr Pulse alarmLow[] = {
    {0, 260, 494, 0.5}, {480, 260, 440, 0.5},
};

constexpr Pulse metronomeTick[] = {{0, 35, 1800, 0.7}};
constexpr Pulse metronomeThirdLast[] = {{0, 70, 1000, 0.65}};
constexpr Pulse metronomeSecondLast[] = {{0, 70, 1250, 0.75}};
constexpr Pulse metronomeLast[] = {{0, 70, 1600, 0.85}, {100, 90, 1600, 0.85}};

template <std::size_t N>
constexpr SoundSpec sound(const char* name, double lengthMs, const ToneShape& shape, const Pulse (&pulses)[N])
{
    return SoundSpec{name, lengthMs, shape, pulses, N};
}

constexpr SoundSpec sounds[] = {
    sound("alarm_low.wav", 800, alarmShape, alarmLow),
    sound("alarm_medium.wav", 920, alarmShape, alarmMedium),
    sound("alarm_high.wav", 2720, alarmShape, alarmHigh),
    sound("metronome_0.wav", 60, clickShape, metronomeTick),
    sound("metronome_1.wav", 100, clickShape, metronomeThirdLast),
    sound("metronome_2.wav", 100, clickShape, metronomeSecondLast),
    sound("metronome_3.wav", 220, clickShape, metronomeLast),
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <outdir>\n", argv[0]);
        return 2;
    }
    const std::string outDir = argv[1];
    const ToneSynth synth(sampleRate);
    const WavWriter writer(sampleRate);
    for (const SoundSpec& sound : sounds) {
        const std::string path = outDir + "/" + sound.fileName;
        if (!writer.write(path, synth.render(sound))) {
            std::fprintf(stderr, "corvex-soundgen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
