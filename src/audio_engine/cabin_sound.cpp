/*
 * Joins the electric-vehicle source to the mixer, with one set of controls shared between source
 * and publisher.
 */
#include "audio_engine/cabin_sound.hpp"

#include "ev_audio/cabin_controls.hpp"

namespace vl::audio {

std::size_t CabinPlayerSource::fill(float* out, std::size_t frames) {
  // Two samples per frame: 512 frames take 1,024 calls.
  for (std::size_t i = 0; i < 2 * frames; ++i) out[i] = source_->next_sample();
  return frames;
}

CabinSound make_cabin_sound() {
  auto controls = std::make_shared<CabinAudioControls>();
  CabinSound sound;
  sound.source = std::make_unique<CabinPlayerSource>(std::make_unique<EvSource>(controls));
  sound.publish = [controls](const CabinAudioParams& params) { publish_cabin_params(*controls, params); };
  return sound;
}

}  // namespace vl::audio
