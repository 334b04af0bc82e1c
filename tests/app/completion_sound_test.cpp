// The completion sound: a RIFF WAVE of the fixed length and format, and an audible chime that
// starts and ends quietly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/completion_sound.h"

namespace lanjing {
namespace {

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::string tag(const std::vector<std::uint8_t>& b, std::size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

TEST(CompletionSound, IsAPcmMonoWaveOfTheFixedLength) {
    const std::vector<std::uint8_t>& wave = completionSound();
    ASSERT_EQ(wave.size(), 153380u);
    EXPECT_EQ(tag(wave, 0), "RIFF");
    EXPECT_EQ(le32(wave, 4), 153372u);
    EXPECT_EQ(tag(wave, 8), "WAVE");
    EXPECT_EQ(tag(wave, 12), "fmt ");
    EXPECT_EQ(le32(wave, 16), 16u);
    EXPECT_EQ(le16(wave, 20), 1);       // PCM
    EXPECT_EQ(le16(wave, 22), 1);       // mono
    EXPECT_EQ(le32(wave, 24), 22050u);  // samples per second
    EXPECT_EQ(le32(wave, 28), 44100u);  // bytes per second
    EXPECT_EQ(le16(wave, 32), 2);       // block size
    EXPECT_EQ(le16(wave, 34), 16);      // bits per sample
    EXPECT_EQ(tag(wave, 36), "data");
    EXPECT_EQ(le32(wave, 40), 153336u);
    EXPECT_EQ(&wave, &completionSound());  // built once
}

TEST(CompletionSound, IsAnAudibleChimeThatEndsInSilenceWithoutClipping) {
    const std::vector<std::uint8_t>& wave = completionSound();
    std::vector<int> samples;
    for (std::size_t at = 44; at + 1 < wave.size(); at += 2) samples.push_back(static_cast<std::int16_t>(le16(wave, at)));
    ASSERT_EQ(samples.size(), 76668u);
    auto peak = [&](std::size_t from, std::size_t to) {
        int most = 0;
        for (std::size_t i = from; i < to; ++i) most = std::max(most, std::abs(samples[i]));
        return most;
    };
    EXPECT_EQ(samples.front(), 0);
    EXPECT_GT(peak(0, 4410), 8000);                            // loud within the first 0.2 s
    EXPECT_LT(peak(0, samples.size()), 32000);                 // never clipped
    EXPECT_LT(peak(samples.size() - 100, samples.size()), 50);  // fades out to silence
}

}  // namespace
}  // namespace lanjing
