#include "audio/output.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include "audio/signals.hpp"
#include "audio_engine/audio_engine.hpp"
#include "map/demo.hpp"
#include "support/manual_clock.hpp"

namespace vl::audio {
namespace {

using namespace std::chrono_literals;
using testing::channel;
using testing::energy;
using vl::testing::ManualClock;

constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
constexpr std::uint32_t kPeriod = 240;

// The fake default devices, seen from the test: each one opened hears its
// own stream. Paced, a device takes a period every 2 ms; clocked, the
// devices take only the frames the test allows.
struct Devices {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::vector<float>> heard;  // one per device opened, interleaved
  std::vector<std::uint32_t> channels;
  DeviceFormat next{48000, 2, SampleType::Float32};  // of the device opened next
  bool absent = false;                               // no default device: opening fails
  std::size_t lose_at = kNever;                      // frames of the current device after which it goes away
  std::size_t move_at = kNever;                      // ... after which another device becomes the default
  bool paced = true;
  std::size_t allowed = kNever, taken = 0;
  int open = 0;
  std::size_t tries = 0;         // of the opener, each counted as it starts
  std::size_t hold_at = kNever;  // the try that waits until the test lets go

  std::size_t frames(std::size_t device) {
    return device < heard.size() ? heard[device].size() / channels[device] : 0;
  }
  // Lets the devices take `n` more frames and waits until they have.
  void run(std::size_t n) {
    std::unique_lock lock(mutex);
    allowed = taken + n;
    changed.notify_all();
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return taken >= allowed; })) << taken << " of " << allowed;
  }
  template <typename Done>
  bool wait_until(Done done, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, done);
  }
};

class FakeEndpoint final : public RenderEndpoint {
 public:
  explicit FakeEndpoint(std::shared_ptr<Devices> d) : d_(std::move(d)) {
    const std::lock_guard lock(d_->mutex);
    format_ = d_->next;
    index_ = d_->heard.size();
    d_->heard.emplace_back();
    d_->channels.push_back(format_.channels);
    ++d_->open;
    memory_.resize(std::size_t{4} * format_.channels * 2 * kPeriod);
  }
  ~FakeEndpoint() override {
    const std::lock_guard lock(d_->mutex);
    --d_->open;
    d_->changed.notify_all();
  }
  DeviceFormat format() const override { return format_; }
  std::uint32_t buffer_frames() const override { return 2 * kPeriod; }
  Status start() override { return Status::Ok; }
  void wait() override {
    std::unique_lock lock(d_->mutex);
    if (d_->paced) {
      d_->changed.wait_for(lock, 2ms, [&] { return woken_; });
    } else {
      d_->changed.wait_for(lock, 50ms, [&] { return woken_ || d_->taken < d_->allowed; });
    }
    woken_ = false;
  }
  void wake() override {
    const std::lock_guard lock(d_->mutex);
    woken_ = true;
    d_->changed.notify_all();
  }
  Status writable(std::uint32_t& frames) override {
    const std::lock_guard lock(d_->mutex);
    const std::size_t heard = d_->frames(index_);
    if (heard >= d_->lose_at) {
      d_->lose_at = kNever;  // only this device goes away
      lost_ = true;
    }
    if (lost_) return Status::Lost;
    if (heard >= d_->move_at) {
      d_->move_at = kNever;
      moved_ = true;
    }
    std::size_t n = std::min<std::size_t>(kPeriod, d_->allowed - d_->taken);
    if (d_->lose_at != kNever) n = std::min(n, d_->lose_at - heard);
    if (d_->move_at != kNever) n = std::min(n, d_->move_at - heard);
    frames = static_cast<std::uint32_t>(n);
    return Status::Ok;
  }
  Status buffer(std::uint32_t, unsigned char*& data) override {
    data = memory_.data();
    return Status::Ok;
  }
  Status commit(std::uint32_t frames) override {
    const std::lock_guard lock(d_->mutex);
    std::vector<float>& heard = d_->heard[index_];
    const std::size_t n = heard.size(), samples = std::size_t{frames} * format_.channels;
    heard.resize(n + samples);
    std::memcpy(heard.data() + n, memory_.data(), samples * sizeof(float));
    d_->taken += frames;
    d_->changed.notify_all();
    return Status::Ok;
  }
  bool moved() override {
    const std::lock_guard lock(d_->mutex);
    return moved_;
  }

 private:
  std::shared_ptr<Devices> d_;
  DeviceFormat format_;
  std::size_t index_ = 0;
  std::vector<unsigned char> memory_;
  bool woken_ = false, lost_ = false, moved_ = false;
};

EndpointOpener fake(const std::shared_ptr<Devices>& d) {
  return [d]() -> Result<std::unique_ptr<RenderEndpoint>> {
    {
      std::unique_lock lock(d->mutex);
      ++d->tries;
      d->changed.notify_all();
      d->changed.wait(lock, [&] { return d->tries < d->hold_at; });
      if (d->absent) return make_error("There is no default audio output device.");
    }
    return std::unique_ptr<RenderEndpoint>(std::make_unique<FakeEndpoint>(d));
  };
}

TEST(StreamingOutput, FeedsTheDeviceFromTheMixerOnItsOwnThread) {
  auto d = std::make_shared<Devices>();
  Result<std::unique_ptr<AudioOutput>> output = start_streaming_output(fake(d));
  ASSERT_TRUE(output);
  EXPECT_EQ((*output)->mixer().sample_rate(), 48000u);
  Player player = (*output)->mixer().add_player();
  player.append(std::make_unique<testing::ConstantSource>(48000, std::vector<float>{0.25f, -0.5f}, 1u << 30));
  EXPECT_TRUE(d->wait_until([&] {
    const std::vector<float>& heard = d->heard[0];
    return heard.size() >= 2 && heard.back() == -0.5f && heard[heard.size() - 2] == 0.25f;
  }));
  player = Player();
  output->reset();
  const std::lock_guard lock(d->mutex);
  EXPECT_EQ(d->open, 0);  // closed on the output's own thread before it ended
}

TEST(StreamingOutput, ReportsADeviceThatDoesNotOpen) {
  auto d = std::make_shared<Devices>();
  d->absent = true;
  Result<std::unique_ptr<AudioOutput>> output = start_streaming_output(fake(d));
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error(), "There is no default audio output device.");
}

const Point kHere{kDemoCenterLat, kDemoCenterLon};
const Point kEast{kDemoCenterLat, kDemoCenterLon + 0.0066};

// The device goes away and, two tries later, another becomes the default,
// of another rate: the output is lost meanwhile, tries again every
// kReopenInterval of its clock, then goes on on the new one, the beacon
// toward its target on the right and the cabin sound on.
TEST(StreamingOutput, FollowsTheDefaultDeviceWhenItGoesAwayAndComesBack) {
  auto d = std::make_shared<Devices>();
  ManualClock clock;
  Result<std::unique_ptr<AudioOutput>> output = start_streaming_output(fake(d), clock);
  ASSERT_TRUE(output);
  AudioOutput* out = output->get();
  DeviceAudioEngine engine(std::move(*output), embedded_clips(), [] {
    return CabinSound{std::make_unique<testing::SineSource>(44100, 2, 300.0, 0.05f), {}};
  });
  ASSERT_TRUE(engine.toggle_beacon(kEast, kHere, 0.0));
  engine.update_cabin_audio({});
  ASSERT_TRUE(d->wait_until([&] { return d->frames(0) >= 9600; }));
  std::size_t third = 0;
  {
    const std::lock_guard lock(d->mutex);
    d->absent = true;
    d->lose_at = d->frames(0);
    d->next = {44100, 2, SampleType::Float32};
    third = d->hold_at = d->tries + 3;
  }
  // Two tries found no device; the third waits, and the output's thread
  // with it, so the clock is read while nothing moves it.
  ASSERT_TRUE(d->wait_until([&] { return d->tries == third; }));
  EXPECT_TRUE(out->lost());
  EXPECT_FALSE(engine.has_output());
  EXPECT_EQ(clock.slept, 2 * kReopenInterval);
  engine.update_listener(kHere.lat, kHere.lon, 0.0, true);
  EXPECT_TRUE(engine.beacon_position());
  EXPECT_TRUE(engine.cabin_playing());
  {
    const std::lock_guard lock(d->mutex);
    d->absent = false;
    d->hold_at = kNever;
    d->changed.notify_all();
  }
  ASSERT_TRUE(d->wait_until([&] { return d->frames(1) >= 3 * 44100; }));
  EXPECT_TRUE(engine.has_output());
  EXPECT_FALSE(out->lost());
  std::vector<float> heard;
  {
    const std::lock_guard lock(d->mutex);
    EXPECT_EQ(d->tries, third) << "the third try opened the new device";
    heard = d->heard[1];
  }
  const std::vector<float> l = channel(heard, 2, 0), r = channel(heard, 2, 1);
  // The 300 Hz stand-in for the cabin, in both ears.
  EXPECT_NEAR(testing::tone_amplitude(l, 300.0, 44100), 0.05, 0.005);
  EXPECT_NEAR(testing::tone_amplitude(r, 300.0, 44100), 0.05, 0.005);
  const double cabin = 0.5 * 0.05 * 0.05 * static_cast<double>(l.size());
  EXPECT_GT(energy(r) - cabin, 2.0 * (energy(l) - cabin));
}

// The largest sample-to-sample step of either channel.
float largest_step(const std::vector<float>& stereo) {
  float step = 0.0f;
  for (std::size_t i = 2; i < stereo.size(); ++i)
    step = std::fmax(step, std::fabs(stereo[i] - stereo[i - 2]));
  return step;
}

// The beacon, with the device going away or another becoming the default at
// hundreds of moments of it: the sound fades out on a device that still
// plays and in on the new one, never with a step larger than the beacon's
// own.
TEST(StreamingOutput, ChangesDeviceWithoutAClick) {
  const std::size_t after = 4800, last = std::size_t{106551} * 48000 / 44100;
  const auto beacon_on = [](const std::shared_ptr<Devices>& d) {
    d->paced = false;
    d->allowed = 0;
    Result<std::unique_ptr<AudioOutput>> output = start_streaming_output(fake(d));
    auto engine = std::make_unique<DeviceAudioEngine>(std::move(output.value()));
    engine->toggle_beacon(kEast, kHere, 20.0);
    return engine;
  };
  const auto finish = [](Devices& d, std::unique_ptr<DeviceAudioEngine> engine) {
    {
      const std::lock_guard lock(d.mutex);
      d.allowed = kNever;
      d.changed.notify_all();
    }
    engine.reset();
  };
  float playing = 0.0f;
  {
    auto d = std::make_shared<Devices>();
    auto engine = beacon_on(d);
    d->run(last + after);
    playing = largest_step(d->heard[0]);
    finish(*d, std::move(engine));
  }
  for (const bool moved : {false, true}) {
    float worst = 0.0f;
    constexpr int kMoments = 200;
    for (int m = 0; m < kMoments; ++m) {
      auto d = std::make_shared<Devices>();
      auto engine = beacon_on(d);
      const std::size_t at = 1 + last * static_cast<std::size_t>(m) / kMoments;
      (moved ? d->move_at : d->lose_at) = at;
      // A moved device plays its fade and a buffer of silence before it closes.
      d->run(at + (moved ? 4 * kPeriod : 0));
      d->run(after);
      {
        const std::lock_guard lock(d->mutex);
        ASSERT_EQ(d->heard.size(), 2u);
        // The new device from its silence before the start through its fade
        // in.
        const std::vector<float>& next = d->heard[1];
        std::vector<float> start{0.0f, 0.0f};
        start.insert(start.end(), next.begin(), next.begin() + 2 * (kPeriod + 1));
        worst = std::fmax(worst, largest_step(start));
        if (moved) {
          // The old one's fade out and silence; a device gone plays nothing
          // more.
          const std::vector<float>& old = d->heard[0];
          const std::vector<float> end(old.end() - 2 * (3 * kPeriod + 1), old.end());
          EXPECT_EQ(std::vector<float>(end.end() - 4 * kPeriod, end.end()), std::vector<float>(4 * kPeriod))
              << at;
          worst = std::fmax(worst, largest_step(end));
        }
      }
      finish(*d, std::move(engine));
    }
    std::printf("the beacon as %s: largest step at the change %.4f, while playing %.4f\n",
                moved ? "another device becomes the default" : "its device goes away", worst, playing);
    EXPECT_LE(worst, playing) << moved;
  }
}

}  // namespace
}  // namespace vl::audio
