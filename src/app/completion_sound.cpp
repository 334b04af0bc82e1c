// The completion sound: two bell strikes, each a few sine partials that die away, written as a
// 16-bit mono PCM RIFF WAVE of fixed length.
#include "app/completion_sound.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lanjing {

namespace {

constexpr std::uint32_t kSampleRate = 22050;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::uint16_t kChannels = 1;
constexpr std::uint16_t kBlockAlign = kChannels * kBitsPerSample / 8;
constexpr std::uint32_t kByteRate = kSampleRate * kBlockAlign;

void putText(std::vector<std::uint8_t>& out, const char* text) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(text[i]));
}
void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xff));
}

struct Partial {
    double ratio;      // frequency as a multiple of the strike's note
    double amplitude;  // relative loudness at the strike
    double decay;      // per second; higher partials fade sooner
};

// A bell-like strike: the note, its octave and a soft upper partial, each fading exponentially.
constexpr Partial kPartials[] = {{1.0, 1.0, 2.2}, {2.0, 0.45, 3.5}, {3.01, 0.18, 5.5}, {4.2, 0.08, 8.0}};

struct Strike {
    double start;  // seconds
    double note;   // Hz
    double gain;
};

// E6 then B5: a falling fifth, like a doorbell's "ding-dong".
constexpr Strike kStrikes[] = {{0.0, 1318.51, 0.55}, {0.42, 987.77, 0.6}};

double sampleAt(double t, double total) {
    double value = 0.0;
    for (const Strike& strike : kStrikes) {
        const double local = t - strike.start;
        if (local < 0.0) continue;
        const double attack = std::min(1.0, local / 0.004);  // 4 ms rise avoids a click
        for (const Partial& partial : kPartials) {
            value += strike.gain * attack * partial.amplitude * std::exp(-partial.decay * local) *
                     std::sin(2.0 * std::numbers::pi * strike.note * partial.ratio * local);
        }
    }
    // The last 150 ms fade to silence so the sound ends without a click.
    const double tail = total - t;
    if (tail < 0.15) value *= std::max(0.0, tail / 0.15);
    return value * 0.5;
}

std::vector<std::uint8_t> buildCompletionSound() {
    std::vector<std::uint8_t> wave;
    wave.reserve(kCompletionSoundBytes);
    putText(wave, "RIFF");
    put32(wave, static_cast<std::uint32_t>(kCompletionSoundBytes - 8));
    putText(wave, "WAVE");
    putText(wave, "fmt ");
    put32(wave, 16);
    put16(wave, 1);  // PCM
    put16(wave, kChannels);
    put32(wave, kSampleRate);
    put32(wave, kByteRate);
    put16(wave, kBlockAlign);
    put16(wave, kBitsPerSample);
    putText(wave, "data");
    put32(wave, static_cast<std::uint32_t>(kCompletionSoundDataBytes));

    const std::size_t samples = kCompletionSoundDataBytes / kBlockAlign;
    const double total = static_cast<double>(samples) / kSampleRate;
    for (std::size_t i = 0; i < samples; ++i) {
        const double value = std::clamp(sampleAt(static_cast<double>(i) / kSampleRate, total), -1.0, 1.0);
        put16(wave, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value * 32767.0))));
    }
    return wave;
}

}  // namespace

const std::vector<std::uint8_t>& completionSound() {
    static const std::vector<std::uint8_t> wave = buildCompletionSound();
    return wave;
}

}  // namespace lanjing
