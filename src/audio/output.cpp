/*
 * Feeds a device from the mixer on a thread of its own and turns the mixed floats into the
 * device's sample bytes. That thread opens an endpoint, fills one buffer before starting it, then
 * repeats wait and pump until the output ends or the device is lost or has moved; it then closes
 * the endpoint and, unless the output is ending, opens another. The mixer is made with the first
 * device and kept across later ones, while the feed and the mixing buffer are set up anew for
 * each. Other threads reach this one through atomics and one mutex-guarded pointer.
 */
#include "audio/output.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "audio/resampler.hpp"

namespace vl::audio {
namespace {

// Rounds to the nearest step and stores the low `bytes` bytes, lowest first; a NaN becomes 0. With
// scale 32767, 0.5 gives floor(16383.5 + 0.5) = 16384, stored as 00 40.
template <typename Int, typename Wide>
void write_integers(const float* in, std::size_t samples, double scale, unsigned char* out,
                    std::size_t bytes) {
  for (std::size_t i = 0; i < samples; ++i) {
    const double d = in[i];
    const double x = d == d ? std::clamp(d, -1.0, 1.0) : 0.0;
    const Wide max = static_cast<Wide>(scale);
    Wide v = static_cast<Wide>(std::floor(x * scale + 0.5));
    v = std::clamp<Wide>(v, -max - 1, max);
    const auto u = static_cast<std::make_unsigned_t<Int>>(static_cast<Int>(v));
    for (std::size_t b = 0; b < bytes; ++b) out[i * bytes + b] = static_cast<unsigned char>(u >> (8 * b));
  }
}

// The mixer's sound in a device's format: as it is when the device has the
// mixer's rate (the mixer writes any number of channels), else through a
// resampler.
class DeviceFeed {
 public:
  DeviceFeed(Mixer& mixer, const DeviceFormat& format, std::uint32_t max_frames)
      : mixer_(mixer), channels_(format.channels) {
    if (format.sample_rate != mixer.sample_rate()) {
      resampler_.emplace(ResampleKernel::make(mixer.sample_rate(), format.sample_rate), 2, max_frames);
      stereo_.resize(2 * std::size_t{max_frames});
    }
  }

  // `frames` must not exceed the max_frames given at construction, which sized stereo_; pump()
  // keeps to this by capping at buffer_frames().
  void render(float* out, std::size_t frames) {
    if (resampler_) {
      MixerReader reader(mixer_);
      const std::size_t made = resampler_->process(reader, stereo_.data(), frames);
      write_channels(stereo_.data(), made, channels_, out);
    } else {
      mixer_.render(out, frames, channels_);
    }
  }

 private:
  class MixerReader final : public FrameReader {
   public:
    explicit MixerReader(Mixer& mixer) : mixer_(mixer) {}
    // Never reads short: the mixer fills whatever is asked, so the resampler meets no end of
    // input.
    std::size_t read(float* out, std::size_t frames) override {
      mixer_.render(out, frames, 2);
      return frames;
    }

   private:
    Mixer& mixer_;
  };

  Mixer& mixer_;
  std::uint32_t channels_;
  std::optional<StreamResampler> resampler_;
  std::vector<float> stereo_;
};

// How often a wait between tries looks whether the output has ended.
constexpr std::chrono::milliseconds kQuitCheck{10};

class StreamingOutput final : public AudioOutput {
 public:
  explicit StreamingOutput(MonotonicClock& clock) : clock_(clock) {}
  ~StreamingOutput() override {
    {
      // The lock keeps close_device() from destroying the endpoint during wake(). quit_ is set
      // first, so the woken thread finds it true.
      const std::lock_guard lock(mutex_);
      quit_.store(true);
      if (endpoint_ != nullptr) endpoint_->wake();
    }
    if (thread_.joinable()) thread_.join();
  }
  Mixer& mixer() override { return *mixer_; }
  bool lost() const override { return lost_.load(); }

  // Blocks until the first open has succeeded or failed. By then a successful open has set mixer_,
  // which mixer() dereferences unchecked; after a failure run() returns, so the join is short.
  Status start(EndpointOpener open) {
    std::promise<Status> opened;
    std::future<Status> result = opened.get_future();
    thread_ = std::thread(
        [this, open = std::move(open), opened = std::move(opened)]() mutable { run(open, opened); });
    Status status = result.get();
    if (!status.ok()) thread_.join();
    return status;
  }

 private:
  enum class End : std::uint8_t { Quit, Lost, Moved };

  void run(const EndpointOpener& open, std::promise<Status>& opened) {
    Status first = open_device(open);
    opened.set_value(first);
    if (!first) return;
    for (;;) {
      const End end = play();
      // A device that still plays is faded out; a lost one is past hearing.
      if (end != End::Lost) leave();
      close_device();
      if (end == End::Quit) return;
      // A moved device counts as lost too, until reopen() succeeds; its first try comes without a
      // delay.
      lost_.store(true);
      if (!reopen(open)) return;
      lost_.store(false);
    }
  }

  // Opens the default device, the mixer with the first one, and starts it
  // with the sound fading in.
  Status open_device(const EndpointOpener& open) {
    Result<std::unique_ptr<RenderEndpoint>> endpoint = open();
    if (!endpoint) return make_error(endpoint.error());
    RenderEndpoint& device = **endpoint;
    const DeviceFormat format = device.format();
    if (format.sample_rate == 0 || format.channels == 0 || device.buffer_frames() == 0) {
      return make_error("The audio device reported no usable format.");
    }
    if (mixer_ == nullptr) {
      mixer_ = Mixer::create(format.sample_rate, format.channels);
      fade_.emplace(format.sample_rate);
    }
    format_ = format;
    feed_.emplace(*mixer_, format, device.buffer_frames());
    mix_.resize(std::size_t{device.buffer_frames()} * format.channels);
    // Jumping to 0 first drops the gain left from the previous device, so each one starts from
    // silence.
    level_.jump(0.0f);
    level_.aim(1.0f, *fade_);
    // A first buffer before the start, so the stream starts with it full.
    std::uint32_t written = 0;
    if (pump(device, written) != RenderEndpoint::Status::Ok || device.start() != RenderEndpoint::Status::Ok) {
      return make_error("The audio device could not start.");
    }
    // Only a started device is published here. On the earlier returns the local `endpoint` still
    // owns it and closes it.
    const std::lock_guard lock(mutex_);
    device_ = std::move(*endpoint);
    endpoint_ = device_.get();
    return ok_status();
  }

  End play() {
    RenderEndpoint& device = *device_;
    std::uint32_t written = 0;
    // Tested before the first wait as well: a quit that came while the device was opening found
    // endpoint_ null and woke nobody.
    while (!quit_.load()) {
      device.wait();
      if (quit_.load()) break;
      if (device.moved()) return End::Moved;
      if (pump(device, written) != RenderEndpoint::Status::Ok) return End::Lost;
    }
    return End::Quit;
  }

  // Fades the sound out, then gives the device a buffer of silence, so that
  // it plays the whole fade before it is closed; within a bounded time.
  void leave() {
    RenderEndpoint& device = *device_;
    level_.aim(0.0f, *fade_);
    // Four intervals of 250 ms make one second, checked between waits, so a device that stops
    // taking frames cannot hold up the close for long.
    const auto give_up = std::chrono::steady_clock::now() + 4 * kReopenInterval;
    std::size_t silent = 0;
    while (silent < device.buffer_frames() && std::chrono::steady_clock::now() < give_up) {
      device.wait();
      // Read before pump(), because the buffer in which the fade ends still holds sound. With a
      // 960-frame buffer and pumps of 480, two further pumps must follow the fade.
      const bool faded = level_.left() == 0;
      std::uint32_t written = 0;
      if (pump(device, written) != RenderEndpoint::Status::Ok) return;
      if (faded) silent += written;
    }
  }

  // Closes the device on this thread, outside the lock.
  void close_device() {
    // Declared outside the inner block so that the endpoint is destroyed after the mutex is
    // released; the output's destructor then doesn't wait on the lock for a slow close.
    std::unique_ptr<RenderEndpoint> closing;
    {
      const std::lock_guard lock(mutex_);
      endpoint_ = nullptr;
      closing = std::move(device_);
    }
  }

  // Opens the default device again, trying every kReopenInterval until one
  // opens; the mixer keeps its time meanwhile. False when the output ends
  // first.
  bool reopen(const EndpointOpener& open) {
    // The moment up to which the mixer has been advanced; each failed try renders the time since
    // then and moves it on.
    auto kept = clock_.now();
    while (!quit_.load()) {
      if (open_device(open).ok()) return true;
      // In short steps, so that the output's end is never held up.
      const auto next = clock_.now() + kReopenInterval;
      for (auto now = clock_.now(); now < next && !quit_.load(); now = clock_.now()) {
        clock_.sleep_for(std::min<MonotonicClock::duration>(kQuitCheck, next - now));
      }
      const auto now = clock_.now();
      // After 250 ms at 48000 Hz this is 12000 frames, rendered and discarded as 46 blocks of 256
      // and one of 224.
      auto frames =
          static_cast<std::size_t>(std::chrono::duration<double>(now - kept).count() * mixer_->sample_rate());
      kept = now;
      float unheard[2 * Mixer::kBlockFrames];
      for (; frames > 0; frames -= std::min(frames, Mixer::kBlockFrames)) {
        mixer_->render(unheard, std::min(frames, Mixer::kBlockFrames), 2);
      }
    }
    return false;
  }

  // Moves one round of frames from the mixer to the device. `written` is 0 when the device has no
  // room, which is still Ok; any failed device call is reported as Lost.
  RenderEndpoint::Status pump(RenderEndpoint& device, std::uint32_t& written) {
    written = 0;
    std::uint32_t frames = 0;
    if (device.writable(frames) != RenderEndpoint::Status::Ok) return RenderEndpoint::Status::Lost;
    // mix_ and the feed's stereo buffer hold buffer_frames() frames, so a larger request would
    // write past them.
    frames = std::min(frames, device.buffer_frames());
    if (frames == 0) return RenderEndpoint::Status::Ok;
    unsigned char* data = nullptr;
    if (device.buffer(frames, data) != RenderEndpoint::Status::Ok) return RenderEndpoint::Status::Lost;
    feed_->render(mix_.data(), frames);
    const std::uint32_t ch = format_.channels;
    // Skipped only when settled at full gain. After a fade-out left() is 0 but the gain is 0 too,
    // so the samples are still multiplied down to silence, which leave() relies on.
    if (level_.left() > 0 || level_.gain() != 1.0f) {
      for (std::size_t f = 0; f < frames; ++f) {
        const float g = level_.next(*fade_);
        for (std::uint32_t c = 0; c < ch; ++c) mix_[f * ch + c] *= g;
      }
    }
    to_device_samples(mix_.data(), std::size_t{frames} * ch, format_.type, data);
    written = frames;
    return device.commit(frames);
  }

  MonotonicClock& clock_;
  std::thread thread_;
  std::shared_ptr<Mixer> mixer_;
  // The output's thread only.
  std::unique_ptr<RenderEndpoint> device_;
  DeviceFormat format_;
  std::optional<DeviceFeed> feed_;
  std::optional<FadeShape> fade_;
  Glide level_;
  std::vector<float> mix_;
  std::atomic<bool> quit_{false}, lost_{false};
  // For wake() against the endpoint's end.
  std::mutex mutex_;
  // Points at device_ from a successful open until close_device(), and is null otherwise; guarded
  // by mutex_.
  RenderEndpoint* endpoint_ = nullptr;
};

}  // namespace

std::size_t bytes_per_sample(SampleType type) {
  switch (type) {
    case SampleType::Int16:
      return 2;
    case SampleType::Int24:
      return 3;
    case SampleType::Float32:
    case SampleType::Int32:
      break;
  }
  return 4;
}

void to_device_samples(const float* in, std::size_t samples, SampleType type, unsigned char* out) {
  switch (type) {
    case SampleType::Float32:
      for (std::size_t i = 0; i < samples; ++i) {
        const float x = in[i];
        // A NaN fails both range tests, and x == x then turns it into 0. The copy goes through
        // memcpy since `out` is plain bytes with no promised float alignment.
        const float v = x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : (x == x ? x : 0.0f));
        std::memcpy(out + 4 * i, &v, 4);
      }
      return;
    case SampleType::Int16:
      return write_integers<std::int16_t, std::int32_t>(in, samples, 32767.0, out, 2);
    case SampleType::Int24:
      return write_integers<std::int32_t, std::int32_t>(in, samples, 8388607.0, out, 3);
    case SampleType::Int32:
      return write_integers<std::int32_t, std::int64_t>(in, samples, 2147483647.0, out, 4);
  }
}

OfflineOutput::OfflineOutput(std::uint32_t sample_rate, std::uint32_t channels)
    : mixer_(Mixer::create(sample_rate, channels)) {}

std::vector<float> OfflineOutput::render(std::size_t frames) {
  // Sized by the mixer's channels, so 480 frames of stereo return 960 floats.
  std::vector<float> out(frames * mixer_->channels());
  mixer_->render(out.data(), frames);
  if (lost_) std::fill(out.begin(), out.end(), 0.0f);
  return out;
}

// The output keeps a reference to `clock`, which must outlive it. On failure the thread has
// already been joined when `output` is destroyed.
Result<std::unique_ptr<AudioOutput>> start_streaming_output(EndpointOpener open, MonotonicClock& clock) {
  auto output = std::make_unique<StreamingOutput>(clock);
  Status started = output->start(std::move(open));
  if (!started) return make_error(started.error());
  return std::unique_ptr<AudioOutput>(std::move(output));
}

}  // namespace vl::audio
