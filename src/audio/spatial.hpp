#pragma once

// Renders a mono signal for two ears from an emitter position: a spherical
// head between the ears gives each ear its path around the head (the
// interaural time difference) and its head shadow (a high shelf, bright on
// the near side, dull on the far side); a gentle shelf for sounds behind the
// listener, as the outer ear gives, tells behind from ahead.
//
// Positions are in the listener's frame, y up; the listener faces along the
// line from the left ear to the right ear turned 90 degrees to the left about
// y (so +z for ears on the x axis). The frame is scaled so that the ears lie
// a human head apart.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vl::audio {

struct Vec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

bool is_finite(const Vec3& v);

// What one emitter position means for each ear.
struct EarCues {
  float delay_left = 0.0f, delay_right = 0.0f;    // in frames, at least kMinDelay
  float shadow_left = 1.0f, shadow_right = 1.0f;  // high-frequency gain of the head shadow
  float rear = 1.0f;                              // high-frequency gain behind the head
  friend bool operator==(const EarCues&, const EarCues&) = default;
};

inline constexpr float kMinDelay = 2.0f;
inline constexpr double kHeadRadiusM = 0.0875;
inline constexpr double kSpeedOfSoundMs = 343.0;

EarCues ear_cues(const Vec3& emitter, const Vec3& left_ear, const Vec3& right_ear, std::uint32_t rate);

// Audio-thread state of one spatial player. Moving the emitter glides every
// cue across the next block, so a move makes no click.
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

 private:
  void render_chunk(const float* mono, float* stereo, std::size_t frames, const EarCues& from,
                    const EarCues& to);

  Vec3 left_ear_, right_ear_;
  std::uint32_t rate_;
  std::size_t keep_;  // frames of history that the longest delay at this rate reads
  EarCues now_, target_;
  float shadow_c0_, shadow_c1_, shadow_a1_;  // b0 = c0 + gain * c1, b1 = c0 - gain * c1
  float rear_c0_, rear_c1_, rear_a1_;
  std::array<float, kHistory + kChunk> line_{};  // the history, then the chunk being rendered
  std::array<float, kChunk> left_{}, right_{};
  // The two first-order shelves of each ear (direct form I): last input and
  // output of each, left then right.
  std::array<float, 2> shadow_x_{}, shadow_y_{}, rear_x_{}, rear_y_{};
};

// The longest delay an ear is given at `rate`, in frames.
float longest_delay(std::uint32_t rate);

}  // namespace vl::audio
