#pragma once

// A sound the mixer pulls on the audio device's thread. Each source keeps its
// own frame rate and channel count; the mixer converts both to the device's.
//
// Plugging in an endless stereo source (44,100 frames per second, say):
//
//   class CabinSource final : public audio::Source {
//    public:
//     std::uint32_t sample_rate() const override { return 44100; }
//     std::uint32_t channels() const override { return 2; }
//     std::size_t fill(float* out, std::size_t frames) override {
//       for (std::size_t i = 0; i < frames; ++i) {
//         out[2 * i] = next_left();
//         out[2 * i + 1] = next_right();
//       }
//       return frames;  // never fewer: an endless source never ends
//     }
//   };
//
//   audio::Player player = output.mixer().add_player();  // on the UI thread
//   player.set_volume(1.0f);
//   player.append(std::make_unique<CabinSource>(controls));
//
// The mixer owns the source from then on and destroys it on the UI thread
// once the dropped player has faded out. fill() runs on the audio thread: it must not lock,
// allocate, or wait; whatever the UI thread changes while it plays goes
// through atomics that the source reads.

#include <cstddef>
#include <cstdint>

namespace vl::audio {

class Source {
 public:
  virtual ~Source() = default;

  // Fixed for the life of the source.
  virtual std::uint32_t sample_rate() const = 0;
  virtual std::uint32_t channels() const = 0;

  // Writes up to `frames` interleaved frames (samples in -1..1) and returns
  // how many it wrote; fewer than asked means the source has ended and is not
  // called again. `frames` is never above kMaxFillFrames.
  virtual std::size_t fill(float* out, std::size_t frames) = 0;
};

inline constexpr std::size_t kMaxFillFrames = 1024;
// Channels beyond this are not read; the first two are left and right.
inline constexpr std::uint32_t kMaxSourceChannels = 8;

}  // namespace vl::audio
