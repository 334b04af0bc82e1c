// The completion sound: a short chime built by the program as a RIFF WAVE in memory
// (PCM, mono, 22050 samples per second, 16 bits), played once when a job ends.
#pragma once

#include <cstdint>
#include <vector>

namespace lanjing {

inline constexpr std::size_t kCompletionSoundBytes = 153380;
inline constexpr std::size_t kCompletionSoundDataBytes = 153336;

// The whole WAVE file, header included; built on first use and kept for the run.
const std::vector<std::uint8_t>& completionSound();

}  // namespace lanjing
