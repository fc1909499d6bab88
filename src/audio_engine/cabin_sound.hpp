#pragma once

// The cabin sound as the audio engine plays it: a fresh EvSource with its
// controls for every drive, on a player of the mixer as an endless 2-channel
// source of 44,100 frames per second (the mixer converts it to the device's
// rate and channels).

#include <cstddef>
#include <memory>

#include "audio/source.hpp"
#include "audio_engine/audio_engine.hpp"
#include "ev_audio/ev_source.hpp"

namespace vl::audio {

class CabinPlayerSource final : public Source {
 public:
  explicit CabinPlayerSource(std::unique_ptr<EvSource> source) : source_(std::move(source)) {}
  std::uint32_t sample_rate() const override { return kCabinFrameRate; }
  std::uint32_t channels() const override { return kCabinChannels; }
  // Never fewer frames than asked: the cabin never ends.
  std::size_t fill(float* out, std::size_t frames) override;

 private:
  std::unique_ptr<EvSource> source_;
};

// The engine's maker of the cabin sound: new controls (all 0), a source
// built from them (its response table converted on the way, on this thread)
// and the publication of each update into the controls.
CabinSound make_cabin_sound();

}  // namespace vl::audio
