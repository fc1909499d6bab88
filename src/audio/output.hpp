#pragma once

// An output device with its mixer, and the device formats the mixer's floats
// are written in. The output follows the system's default device: when its
// device goes away or another becomes the default, it goes on on the new
// one with the same mixer, every sound playing on.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "audio/mixer.hpp"
#include "common/clock.hpp"
#include "common/result.hpp"

namespace vl::audio {

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual Mixer& mixer() = 0;
  // True while no device plays the mixer: the device went away (unplugged,
  // disabled, its stream invalidated) and no default device has opened
  // since. The mixer keeps its time meanwhile: its sounds go on unheard.
  virtual bool lost() const = 0;
};

// Opens the platform's default output device in its own shared format, or
// tells why there is none. The platform layer gives one to the program.
using AudioOutputOpener = std::function<Result<std::unique_ptr<AudioOutput>>()>;

enum class SampleType : std::uint8_t { Float32, Int16, Int24, Int32 };

struct DeviceFormat {
  std::uint32_t sample_rate = 0;
  std::uint32_t channels = 0;
  SampleType type = SampleType::Float32;
};

std::size_t bytes_per_sample(SampleType type);
// Samples past full scale are clamped, never wrapped.
void to_device_samples(const float* in, std::size_t samples, SampleType type, unsigned char* out);

// Renders on demand into memory, on the calling thread: the tests' device.
class OfflineOutput final : public AudioOutput {
 public:
  explicit OfflineOutput(std::uint32_t sample_rate = 48000, std::uint32_t channels = 2);
  Mixer& mixer() override { return *mixer_; }
  bool lost() const override { return lost_; }

  // The next `frames` frames, interleaved, as the device's thread would mix
  // them; silence while lost, though the mixer goes on.
  std::vector<float> render(std::size_t frames);
  // As if the device had been unplugged, and as if one had come back.
  void lose() { lost_ = true; }
  void regain() { lost_ = false; }

 private:
  std::shared_ptr<Mixer> mixer_;
  bool lost_ = false;
};

// A device stream that a thread of the output feeds from the mixer. A
// platform implements it; every call but wake() comes from that thread.
class RenderEndpoint {
 public:
  enum class Status : std::uint8_t { Ok, Lost };

  virtual ~RenderEndpoint() = default;
  virtual DeviceFormat format() const = 0;
  // The most frames writable() ever reports.
  virtual std::uint32_t buffer_frames() const = 0;
  virtual Status start() = 0;
  // Returns when the device may want frames, after wake(), or after a short
  // time-out.
  virtual void wait() = 0;
  // Any thread: ends the current wait().
  virtual void wake() = 0;
  virtual Status writable(std::uint32_t& frames) = 0;
  // The device's memory for the next `frames` frames, then handing them over.
  virtual Status buffer(std::uint32_t frames, unsigned char*& data) = 0;
  virtual Status commit(std::uint32_t frames) = 0;
  // True once another device has become the default output; this one still
  // plays.
  virtual bool moved() { return false; }
};

using EndpointOpener = std::function<Result<std::unique_ptr<RenderEndpoint>>()>;

// Opens the endpoint on a thread of its own, which then keeps it fed; waits
// until it is open. When the endpoint reports itself lost or moved, the
// thread closes it (a moved one after fading the sound out on it) and opens
// the default device again, every kReopenInterval of `clock` while none
// opens, the output lost meanwhile and the mixer's time going on by the
// clock. The sound fades in on each device; on one of another format than
// the first it is converted.
Result<std::unique_ptr<AudioOutput>> start_streaming_output(EndpointOpener open,
                                                            MonotonicClock& clock = steady_monotonic_clock());
inline constexpr std::chrono::milliseconds kReopenInterval{250};

}  // namespace vl::audio
