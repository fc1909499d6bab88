/*
 * Supplies the head responses for a device's rate. Embedded responses are copied as they are; for
 * a rate without them, each ear of each 48,000 Hz response runs through the stream resampler.
 * hrtf_set() builds a set at its first request and then shares that one, unchanged, with later
 * callers.
 */
#include "audio/hrtf.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "audio/resampler.hpp"

namespace vl::audio {
namespace {

constexpr std::uint32_t kSourceRate = 48000;

// Reads one response, then ends.
class TapReader final : public FrameReader {
 public:
  explicit TapReader(const float* taps) : taps_(taps) {}
  std::size_t read(float* out, std::size_t frames) override {
    const std::size_t n = std::min(frames, static_cast<std::size_t>(kHrtfTaps) - done_);
    std::copy_n(taps_ + done_, n, out);
    done_ += n;
    return n;
  }

 private:
  const float* taps_;
  std::size_t done_ = 0;
};

std::shared_ptr<const HrtfSet> embedded(std::uint32_t rate) {
  const std::span<const float> taps = embedded_hrtf(rate);
  auto set = std::make_shared<HrtfSet>();
  set->rate = rate;
  set->taps = kHrtfTaps;
  set->data.assign(taps.begin(), taps.end());
  return set;
}

// The 48,000 Hz responses band-limited onto another rate; the gain follows
// the rate so that each response keeps its frequency response.
std::shared_ptr<const HrtfSet> converted(std::uint32_t rate) {
  const std::shared_ptr<const HrtfSet> source = embedded(kSourceRate);
  const std::shared_ptr<const ResampleKernel> kernel = ResampleKernel::make(kSourceRate, rate);
  auto set = std::make_shared<HrtfSet>();
  set->rate = rate;
  // The same time span at the new rate: 32 taps become 64 at 96,000 Hz and 15 (14.7 rounded up) at
  // 22,050 Hz.
  set->taps = std::max(4, static_cast<int>(std::ceil(static_cast<double>(kHrtfTaps) * rate / kSourceRate)));
  set->data.assign(static_cast<std::size_t>(kHrtfAzimuths) * 2 * set->taps, 0.0f);
  // Twice the rate gives twice the taps, so each counts half: 48,000 / 96,000 = 0.5.
  const float gain = static_cast<float>(static_cast<double>(kSourceRate) / rate);
  for (int entry = 0; entry < kHrtfAzimuths; ++entry) {
    for (int ear = 0; ear < 2; ++ear) {
      TapReader reader(source->kernel(entry, ear));
      // A new resampler for each ear, so that no response carries over into the next.
      StreamResampler resampler(kernel, 1, static_cast<std::size_t>(set->taps));
      float* out = set->data.data() + (static_cast<std::size_t>(entry) * 2 + ear) * set->taps;
      // If fewer frames are made, the rest stay at the 0 that assign() wrote.
      const std::size_t made = resampler.process(reader, out, static_cast<std::size_t>(set->taps));
      for (std::size_t n = 0; n < made; ++n) out[n] *= gain;
    }
  }
  return set;
}

}  // namespace

std::shared_ptr<const HrtfSet> hrtf_set(std::uint32_t rate) {
  if (rate == 0) rate = kSourceRate;  // a device without a rate plays nothing anyway
  static std::mutex mutex;
  static std::vector<std::shared_ptr<const HrtfSet>> sets;
  // Held during a conversion too, so that two callers asking for a new rate at once do not both
  // build it.
  const std::lock_guard<std::mutex> lock(mutex);
  for (const auto& s : sets) {
    if (s->rate == rate) return s;
  }
  sets.push_back(embedded_hrtf(rate).empty() ? converted(rate) : embedded(rate));
  return sets.back();
}

}  // namespace vl::audio
