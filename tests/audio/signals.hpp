/*
 * Makes repeatable sounds to feed through the audio code and measures what comes out. The sources
 * are pulled: fill writes up to the frames asked for, interleaved, and returns how many it wrote,
 * so a short count and then zero mark the end. Each source keeps its own position and cannot be
 * rewound, so a second run needs a new one. The measurements hold no state and know nothing of
 * channels; stereo output goes through channel first.
 */
#pragma once

// Test signals and measurements for the audio tests.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/source.hpp"

namespace vl::testing {

inline constexpr double kPi = 3.14159265358979323846;

// A sine on every channel; endless unless given a length.
class SineSource final : public audio::Source {
 public:
  SineSource(std::uint32_t rate, std::uint32_t channels, double hz, float amplitude = 0.5f,
             std::size_t frames = static_cast<std::size_t>(-1))
      : rate_(rate), channels_(channels), hz_(hz), amplitude_(amplitude), left_(frames) {}
  std::uint32_t sample_rate() const override { return rate_; }
  std::uint32_t channels() const override { return channels_; }
  std::size_t fill(float* out, std::size_t frames) override {
    // With 5 frames left, requests for 3, 8 and 8 return 3, 2 and 0; samples past the returned
    // count are left untouched.
    const std::size_t n = frames < left_ ? frames : left_;
    // The phase comes from the running frame count, not from a sum of steps, so the wave continues
    // across calls and is the same however it is split into blocks.
    for (std::size_t f = 0; f < n; ++f, ++t_) {
      const float v =
          amplitude_ * static_cast<float>(std::sin(2.0 * kPi * hz_ * static_cast<double>(t_) / rate_));
      for (std::uint32_t c = 0; c < channels_; ++c) out[f * channels_ + c] = v;
    }
    left_ -= n;
    return n;
  }

 private:
  std::uint32_t rate_, channels_;
  double hz_;
  float amplitude_;
  std::size_t left_;
  std::size_t t_ = 0;
};

// Constant samples, `frames` long: easy to follow through the mixer.
class ConstantSource final : public audio::Source {
 public:
  ConstantSource(std::uint32_t rate, std::vector<float> frame, std::size_t frames)
      : rate_(rate), frame_(std::move(frame)), left_(frames) {}
  std::uint32_t sample_rate() const override { return rate_; }
  std::uint32_t channels() const override { return static_cast<std::uint32_t>(frame_.size()); }
  std::size_t fill(float* out, std::size_t frames) override {
    const std::size_t n = frames < left_ ? frames : left_;
    for (std::size_t f = 0; f < n; ++f) {
      for (std::size_t c = 0; c < frame_.size(); ++c) out[f * frame_.size() + c] = frame_[c];
    }
    left_ -= n;
    return n;
  }

 private:
  std::uint32_t rate_;
  std::vector<float> frame_;
  std::size_t left_;
};

// Interleaved samples, `channels` to a frame, played once.
class RecordedSource final : public audio::Source {
 public:
  RecordedSource(std::uint32_t rate, std::uint32_t channels,
                 std::shared_ptr<const std::vector<float>> samples)
      : rate_(rate), channels_(channels), samples_(std::move(samples)) {}
  std::uint32_t sample_rate() const override { return rate_; }
  std::uint32_t channels() const override { return channels_; }
  std::size_t fill(float* out, std::size_t frames) override {
    // Counted in frames, not samples; the division drops an incomplete last frame, so 7 samples on
    // 2 channels play as 3 frames.
    const std::size_t left = samples_->size() / channels_ - at_;
    const std::size_t n = frames < left ? frames : left;
    std::copy_n(samples_->data() + at_ * channels_, n * channels_, out);
    at_ += n;
    return n;
  }

 private:
  std::uint32_t rate_, channels_;
  // Shared and read-only: many sources can play one recording without copying it, each from its
  // own position.
  std::shared_ptr<const std::vector<float>> samples_;
  std::size_t at_ = 0;
};

// One channel of interleaved frames.
inline std::vector<float> channel(const std::vector<float>& frames, std::size_t channels, std::size_t c) {
  std::vector<float> out;
  for (std::size_t i = c; i < frames.size(); i += channels) out.push_back(frames[i]);
  return out;
}

// Sum of squares over [from, to), cut off at the end of the signal. It is not divided by the
// length, so compare only ranges of equal length.
inline double energy(const std::vector<float>& s, std::size_t from = 0,
                     std::size_t to = static_cast<std::size_t>(-1)) {
  double e = 0.0;
  for (std::size_t i = from; i < s.size() && i < to; ++i) e += double{s[i]} * s[i];
  return e;
}

inline float peak(const std::vector<float>& s) {
  float m = 0.0f;
  for (float v : s) m = std::fmax(m, std::fabs(v));
  return m;
}

// Amplitude of the component at `hz` (Goertzel over the whole signal).
inline double tone_amplitude(const std::vector<float>& s, double hz, double rate) {
  const double w = 2.0 * kPi * hz / rate, k = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (float x : s) {
    const double s0 = x + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // The squared magnitude of the signal's correlation with the tone. A sine of amplitude A over N
  // samples gives a magnitude near A * N / 2, hence the 2 / N below: 0.5 over 48000 samples gives
  // 12000, and back to 0.5.
  const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
  // Rounding can leave a tiny negative power where the tone is absent, which would turn the root
  // into NaN.
  return 2.0 * std::sqrt(std::fmax(power, 0.0)) / static_cast<double>(s.size());
}

// The first frame whose magnitude reaches `threshold`.
inline std::size_t onset(const std::vector<float>& s, float threshold) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (std::fabs(s[i]) >= threshold) return i;
  }
  // The size, one past the last index, means that nothing reached the threshold.
  return s.size();
}

}  // namespace vl::testing
