#pragma once

// The embedded data the cabin sound is built from, generated at build time:
// head-related impulse responses for 37 azimuths (0, 5 ... 180 degrees), the
// measured head of the spatial player (audio/hrtf.hpp) at 44,100 Hz; two
// cabin reflection responses and 80 s of stereo cabin ambience. Frames of the
// two response sets are 32-bit little-endian words, left tap in the low half,
// right tap in the high half; the ambience is interleaved 16-bit PCM.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

extern "C" {
extern const unsigned char vl_cabin_kernels_data[];
extern const unsigned char vl_cabin_kernels_data_end[];
extern const unsigned char vl_cabin_texture_data[];
extern const unsigned char vl_cabin_texture_data_end[];
}

namespace vl::audio {

inline constexpr int kHrirTaps = 128;
inline constexpr int kHrirEntries = 37;
inline constexpr std::size_t kTextureFrames = 3'528'000;

std::span<const unsigned char> hrir_table();
std::span<const unsigned char> cabin_kernels();
std::span<const unsigned char> cabin_texture();

struct StereoKernel {
  std::array<float, kHrirTaps> left{};
  std::array<float, kHrirTaps> right{};
};

// Converts the response table to floats, once per run, whichever thread asks
// first; concurrent first callers wait for the one conversion.
void load_hrir_table();

// The binaural response for a direction in degrees, positive to the right:
// clamped to -180..180 and interpolated between the 5-degree entries; a
// negative azimuth is the mirror image with the ears swapped.
StereoKernel hrir_for_azimuth(float azimuth_deg);

// Reflection response A (0) or B (1).
StereoKernel cabin_kernel(int which);

// One sample of the ambience as a float in -1..1; `frame` below kTextureFrames,
// `channel` 0 left, 1 right.
inline float texture_sample(std::size_t frame, int channel) {
  std::int16_t v;
  std::memcpy(&v, vl_cabin_texture_data + (frame * 2 + static_cast<std::size_t>(channel)) * 2, sizeof v);
  return static_cast<float>(v) / 32768.0f;
}

}  // namespace vl::audio
