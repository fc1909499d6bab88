#include "audio/output.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

namespace vl::audio {
namespace {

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

class StreamingOutput final : public AudioOutput {
 public:
  ~StreamingOutput() override {
    quit_.store(true);
    {
      const std::lock_guard lock(endpoint_mutex_);
      if (endpoint_ != nullptr) endpoint_->wake();
    }
    if (thread_.joinable()) thread_.join();
  }
  Mixer& mixer() override { return *mixer_; }
  bool lost() const override { return lost_.load(); }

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
  void run(const EndpointOpener& open, std::promise<Status>& opened) {
    Result<std::unique_ptr<RenderEndpoint>> endpoint = open();
    if (!endpoint) {
      opened.set_value(make_error(endpoint.error()));
      return;
    }
    RenderEndpoint& device = **endpoint;
    const DeviceFormat format = device.format();
    if (format.sample_rate == 0 || format.channels == 0 || device.buffer_frames() == 0) {
      opened.set_value(make_error("The audio device reported no usable format."));
      return;
    }
    mixer_ = Mixer::create(format.sample_rate, format.channels);
    mix_.resize(std::size_t{device.buffer_frames()} * format.channels);
    // Silence first, so the stream starts with a full buffer.
    if (pump(device, format) != RenderEndpoint::Status::Ok || device.start() != RenderEndpoint::Status::Ok) {
      opened.set_value(make_error("The audio device could not start."));
      return;
    }
    {
      const std::lock_guard lock(endpoint_mutex_);
      endpoint_ = &device;
    }
    opened.set_value(ok_status());
    while (!quit_.load()) {
      device.wait();
      if (quit_.load() || lost_.load()) continue;
      if (pump(device, format) != RenderEndpoint::Status::Ok) lost_.store(true);
    }
    const std::lock_guard lock(endpoint_mutex_);
    endpoint_ = nullptr;
  }

  RenderEndpoint::Status pump(RenderEndpoint& device, const DeviceFormat& format) {
    std::uint32_t frames = 0;
    if (device.writable(frames) != RenderEndpoint::Status::Ok) return RenderEndpoint::Status::Lost;
    frames = std::min(frames, device.buffer_frames());
    if (frames == 0) return RenderEndpoint::Status::Ok;
    unsigned char* data = nullptr;
    if (device.buffer(frames, data) != RenderEndpoint::Status::Ok) return RenderEndpoint::Status::Lost;
    mixer_->render(mix_.data(), frames);
    to_device_samples(mix_.data(), std::size_t{frames} * format.channels, format.type, data);
    return device.commit(frames);
  }

  std::thread thread_;
  std::shared_ptr<Mixer> mixer_;
  std::vector<float> mix_;
  std::atomic<bool> quit_{false}, lost_{false};
  std::mutex endpoint_mutex_;  // only for wake() against the endpoint's end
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
  std::vector<float> out(frames * mixer_->channels());
  if (!lost_) mixer_->render(out.data(), frames);
  return out;
}

Result<std::unique_ptr<AudioOutput>> start_streaming_output(EndpointOpener open) {
  auto output = std::make_unique<StreamingOutput>();
  Status started = output->start(std::move(open));
  if (!started) return make_error(started.error());
  return std::unique_ptr<AudioOutput>(std::move(output));
}

}  // namespace vl::audio
