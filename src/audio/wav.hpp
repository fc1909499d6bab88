#pragma once

// 16-bit PCM WAV files held in memory, decoded into mono clips that play
// once or loop without a gap.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio/source.hpp"
#include "common/result.hpp"

namespace vl::audio {

struct PcmClip {
  std::uint32_t sample_rate = 0;
  std::vector<float> samples;  // mono
};

// Channels beyond the first are mixed down to mono.
Result<std::shared_ptr<const PcmClip>> decode_wav(std::span<const unsigned char> bytes);

enum class Repeat : std::uint8_t { Once, Loop };

std::unique_ptr<Source> clip_source(std::shared_ptr<const PcmClip> clip, Repeat repeat);

Result<std::unique_ptr<Source>> decode_wav_source(std::span<const unsigned char> bytes, Repeat repeat);

}  // namespace vl::audio
