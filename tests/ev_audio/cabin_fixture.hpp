#pragma once

// A cabin sound source with its controls, rendered frame by frame.

#include <memory>

#include "ev_audio/cabin_controls.hpp"
#include "ev_audio/ev_source.hpp"

namespace vl::testing {

inline constexpr int kRate = 44100;

// A drive in the foreground at full volume, with nothing else going on.
inline audio::CabinAudioParams cruise(float speed_kmh) {
  audio::CabinAudioParams p;
  p.speed_kmh = speed_kmh;
  p.texture_level = 1.0f;
  p.road_roughness = 0.3f;
  p.volume = 1.0f;
  p.audible = 1;
  return p;
}

struct Cabin {
  std::shared_ptr<audio::CabinAudioControls> controls = std::make_shared<audio::CabinAudioControls>();
  std::unique_ptr<audio::EvSource> source = std::make_unique<audio::EvSource>(controls);

  void publish(const audio::CabinAudioParams& p) { audio::publish_cabin_params(*controls, p); }

  // Renders `frames` frames; calls f(left, right, frame signals) after each.
  template <class F>
  void render(int frames, F&& f) {
    for (int i = 0; i < frames; ++i) {
      const float left = source->next_sample();
      const float right = source->next_sample();
      f(left, right, source->last_frame());
    }
  }
  void render(int frames) {
    render(frames, [](float, float, const audio::CabinFrame&) {});
  }
};

}  // namespace vl::testing
