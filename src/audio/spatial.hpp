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

 private:
  struct Ear {
    float shadow_state = 0.0f, rear_state = 0.0f;
  };
  static constexpr std::size_t kRing = 1024;  // frames; a power of two

  Vec3 left_ear_, right_ear_;
  std::uint32_t rate_;
  EarCues now_, target_;
  float shadow_c0_, shadow_c1_, shadow_a1_;  // b0 = c0 + gain * c1, b1 = c0 - gain * c1
  float rear_c0_, rear_c1_, rear_a1_;
  std::array<float, kRing> ring_{};
  std::size_t write_ = 0;
  Ear left_, right_;
};

}  // namespace vl::audio
