#pragma once

// The measured head: head-related impulse responses in the horizontal plane
// for azimuths 0, 5 ... 180 degrees (positive to the right, so there the right
// ear is the near one), made at build time by make_hrtf.cpp from a measured
// set. A direction on the left is the mirror image: the ears swap.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vl::audio {

inline constexpr int kHrtfAzimuths = 37;
// Taps per ear at 44,100 and 48,000 Hz: about two thirds of a millisecond,
// where a head and its outer ears leave their mark.
inline constexpr int kHrtfTaps = 32;

// The spatial player's responses at one rate: minimum phase, the time of
// arrival left out.
struct HrtfSet {
  std::uint32_t rate = 0;
  int taps = 0;
  std::vector<float> data;  // entry, then ear (left, right), then tap

  const float* kernel(int entry, int ear) const {
    return data.data() + (static_cast<std::size_t>(entry) * 2 + static_cast<std::size_t>(ear)) * taps;
  }
};

// The set for `rate`: the embedded one at 44,100 or 48,000 Hz, for any other
// rate the 48,000 Hz set converted once and kept for the run. Called on the
// thread that makes players, never on the device's.
std::shared_ptr<const HrtfSet> hrtf_set(std::uint32_t rate);

// The embedded responses at `rate` (44,100 or 48,000; empty for any other),
// laid out as HrtfSet::data with kHrtfTaps taps.
std::span<const float> embedded_hrtf(std::uint32_t rate);

// The same measured set at 44,100 Hz in 37 entries of 128 frames, each a
// little-endian 32-bit word with the left tap in its low and the right tap in
// its high 16 bits; each ear keeps its measured time of arrival.
std::span<const unsigned char> measured_hrir_table();

}  // namespace vl::audio
