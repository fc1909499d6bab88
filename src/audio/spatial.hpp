#pragma once

// Renders a mono signal for two ears from an emitter position through a
// measured head. The emitter's direction picks each ear's response from the
// measured set (hrtf.hpp), interpolated between the measured directions; the
// path from the emitter around a spherical head to each ear gives that ear's
// time of arrival, so the interaural delay follows the geometry of the ears
// and the emitter's distance.
//
// Positions are in the listener's frame, y up; the listener faces along the
// line from the left ear to the right ear turned 90 degrees to the left about
// y (so +z for ears on the x axis). The frame is scaled so that the ears lie
// a human head apart. The direction is taken in the plane of the ears and
// the facing direction, where the measured set lies.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "audio/hrtf.hpp"

namespace vl::audio {

struct Vec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

bool is_finite(const Vec3& v);

// What one emitter position means for each ear.
struct EarCues {
  float delay_left = 0.0f, delay_right = 0.0f;  // in frames, at least kMinDelay
  float azimuth = 0.0f;                         // degrees clockwise from ahead, -180..180
  friend bool operator==(const EarCues&, const EarCues&) = default;
};

inline constexpr float kMinDelay = 2.0f;
inline constexpr double kHeadRadiusM = 0.0875;
inline constexpr double kSpeedOfSoundMs = 343.0;

EarCues ear_cues(const Vec3& emitter, const Vec3& left_ear, const Vec3& right_ear, std::uint32_t rate);

// Audio-thread state of one spatial player. A move of the emitter cross-fades
// from the old responses and delays to the new ones over kMoveFrames, so it
// makes no click.
class SpatialRenderer {
 public:
  SpatialRenderer(const Vec3& emitter, const Vec3& left_ear, const Vec3& right_ear, std::uint32_t rate);

  void aim(const Vec3& emitter);
  // `frames` mono samples in, as many interleaved stereo frames out.
  void render(const float* mono, float* stereo, std::size_t frames);
  const EarCues& cues() const { return target_; }

  // Input kept from earlier blocks, enough for the longest delay.
  static constexpr std::size_t kHistory = 512;
  static constexpr std::size_t kChunk = 256;
  static constexpr std::size_t kMoveFrames = 256;
  // The longest response, at 192,000 frames a second.
  static constexpr int kMaxTaps = 4 * kHrtfTaps;
  // The filter works on this many frames at a time, so it may read and write
  // up to that far past a chunk.
  static constexpr std::size_t kFilterGroup = 32;

  using Kernel = std::array<float, kMaxTaps>;

 private:
  using Filter = void (*)(const float* x, const float* left, const float* right, int taps, std::size_t frames,
                          float* out_left, float* out_right);

  void kernels_for(float azimuth, Kernel& left, Kernel& right) const;
  void render_chunk(const float* mono, float* stereo, std::size_t frames);

  std::shared_ptr<const HrtfSet> set_;
  Vec3 left_ear_, right_ear_;
  std::uint32_t rate_;
  std::size_t keep_;  // frames of history that the longest delay at this rate reads
  int taps_;
  Filter filter_;
  // A move runs from `from_` to `target_`; `moved_` frames of it are done.
  EarCues from_, target_;
  std::size_t moved_ = kMoveFrames;
  Kernel from_left_{}, from_right_{}, left_{}, right_{};
  // Chunks follow one another along the lines for kRun frames before the
  // lines shift back, so that history is copied only now and then.
  static constexpr std::size_t kRun = 8 * kChunk;
  std::size_t at_ = 0;  // frames of the run written so far
  // The input: kMaxTaps frames of history, then the run (and room to read a
  // whole filter group past it).
  std::array<float, kMaxTaps + kRun + kFilterGroup> input_{};
  // Each ear's filtered signal: the history, then the run.
  std::array<float, kHistory + kRun + kFilterGroup> ear_left_{}, ear_right_{};
  std::array<float, kChunk + kFilterGroup> scratch_left_{}, scratch_right_{}, out_left_{}, out_right_{};
};

// The width in floats (16, 8 or 4) of the vectors that renderers made from
// now on filter with: the widest the processor has, at most
// `widest_vectors_allowed`, which tests lower to compare the widths. Every
// width gives the same bits.
int vector_width();
extern int widest_vectors_allowed;

// The longest delay an ear is given at `rate`, in frames.
float longest_delay(std::uint32_t rate);

}  // namespace vl::audio
