#pragma once

// The cabin sound's building blocks, all in 32-bit floats: second-order
// filters, binaural voices, xorshift noise, texture grains and the passing
// car's record.

#include <array>
#include <cstdint>

#include "ev_audio/cabin_data.hpp"

namespace vl::audio {

inline constexpr float kSampleRate = 44100.0f;
inline constexpr float kFrameSeconds = 1.0f / 44100.0f;
inline constexpr float kPi = 3.14159265f;

// Transposed direct form II, normalised so that a0 = 1.
struct Biquad {
  float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  float s1 = 0, s2 = 0;

  float step(float x) {
    const float y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return y;
  }
};

// Audio-EQ cookbook filters at 44,100 Hz, computed in single precision.
Biquad low_pass(float f0);            // Q 0.707
Biquad band_pass(float f0, float q);  // constant 0 dB peak

// 32-bit xorshift (13, 17, 5).
struct Xorshift32 {
  std::uint32_t state;

  std::uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // Bipolar white noise in -1..1.
  float white() { return static_cast<float>(static_cast<std::int32_t>(next())) * 0x1p-31f; }
  // Uniform in 0..1.
  float uniform() { return (white() + 1.0f) / 2.0f; }
};

// Convolves a mono input with a 128-tap stereo response.
class HrirVoice {
 public:
  HrirVoice() = default;
  HrirVoice(const StereoKernel& kernel, float azimuth_deg) { set_kernel(kernel, azimuth_deg); }

  // Takes new kernels; the input ring is kept.
  void set_kernel(const StereoKernel& kernel, float azimuth_deg);
  float azimuth() const { return azimuth_; }

  struct Out {
    float left;
    float right;
  };
  // Writes v into the ring and returns the sum over k of tap k times the
  // input k frames ago. The sum runs as sixteen interleaved partial sums
  // added in a fixed order, so it is the same on every run.
  Out step(float v);

 private:
  // Taps stored newest-last (tap 127 first) so the sum reads the ring in
  // order; the ring is doubled so the 128 inputs always lie contiguous.
  alignas(32) std::array<float, kHrirTaps> left_rev_{};
  alignas(32) std::array<float, kHrirTaps> right_rev_{};
  alignas(32) std::array<float, 2 * kHrirTaps> history_{};
  int position_ = 0;
  float azimuth_ = 0;
};

// The last result of a pure function of two floats: the smoothed controls
// settle to exact values while cruising, so the same call repeats for many
// frames and gives the same bits as computing it again. A NaN never matches.
struct LastResult {
  float x = 0, y = 0, result = 0;
  bool valid = false;

  template <class F>
  float operator()(float a, float b, F f) {
    if (!valid || a != x || b != y) {
      x = a;
      y = b;
      result = f(a, b);
      valid = true;
    }
    return result;
  }
};

struct GrainPlayer {
  std::uint64_t start = 0;     // frame of cabin_texture
  std::uint32_t position = 0;  // frames played of this grain
  std::uint32_t length = 0;    // frames in the grain
  float rate = 1.0f;
};

struct PassingCar {
  bool active = false;
  float side = 0;  // -1 left, +1 right
  float elapsed = 0;
  float duration = 0;
  float gain = 0;
  float tone_phase = 0;  // cycles
};

}  // namespace vl::audio
