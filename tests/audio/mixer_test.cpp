#include "audio/mixer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "audio/output.hpp"
#include "audio/signals.hpp"

namespace vl::audio {
namespace {

using testing::channel;
using testing::ConstantSource;
using testing::energy;
using testing::peak;
using testing::SineSource;
using testing::tone_amplitude;

struct RateCase {
  std::uint32_t source_rate, device_rate;
  double tone_hz;
  double stray_hz;  // where a naive resampler puts an image or an alias of the tone
  bool audible;     // whether the tone lies below the lower Nyquist frequency
};

class MixerRates : public ::testing::TestWithParam<RateCase> {};

// The tone keeps its pitch and level at the device rate; the images and
// aliases that nearest-sample or linear conversion leave are far below it.
TEST_P(MixerRates, ConvertsToTheDeviceRateBandLimited) {
  const RateCase c = GetParam();
  OfflineOutput out(c.device_rate, 2);
  Player player = out.mixer().add_player();
  player.append(std::make_unique<SineSource>(c.source_rate, 1, c.tone_hz, 0.5f));
  out.render(4096);  // past the start
  const std::vector<float> left = channel(out.render(c.device_rate / 2), 2, 0);
  if (c.audible) {
    EXPECT_NEAR(tone_amplitude(left, c.tone_hz, c.device_rate), 0.5, 0.01);
  }
  EXPECT_LT(tone_amplitude(left, c.stray_hz, c.device_rate), 0.5 * 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Rates, MixerRates,
                         ::testing::Values(RateCase{44100, 48000, 10000.0, 48000.0 - (44100.0 - 10000.0),
                                                    true},
                                           RateCase{48000, 44100, 15000.0, 48000.0 - 44100.0 + 15000.0, true},
                                           RateCase{48000, 44100, 23000.0, 44100.0 - 23000.0, false},
                                           RateCase{22050, 48000, 5000.0, 22050.0 - 5000.0, true},
                                           RateCase{44100, 44100, 1000.0, 3000.0, true}));

TEST(Mixer, PlaysSourcesOneAfterAnotherAndIsEmptyAfterTheLast) {
  OfflineOutput out(48000, 2);
  Player player = out.mixer().add_player();
  EXPECT_TRUE(player.empty());
  player.append(std::make_unique<ConstantSource>(48000, std::vector<float>{0.25f, -0.25f}, 300));
  player.append(std::make_unique<ConstantSource>(48000, std::vector<float>{0.5f}, 200));
  EXPECT_FALSE(player.empty());
  const std::vector<float> mix = out.render(600);
  EXPECT_FLOAT_EQ(mix[0], 0.25f);
  EXPECT_FLOAT_EQ(mix[1], -0.25f);
  EXPECT_FLOAT_EQ(mix[2 * 299 + 1], -0.25f);
  EXPECT_FLOAT_EQ(mix[2 * 300], 0.5f);  // mono on both sides
  EXPECT_FLOAT_EQ(mix[2 * 499 + 1], 0.5f);
  EXPECT_FLOAT_EQ(mix[2 * 500], 0.0f);
  EXPECT_TRUE(player.empty());
}

TEST(Mixer, PauseHoldsTheSoundWhereItWasAndResumeGoesOn) {
  OfflineOutput out(48000, 1);
  Player player = out.mixer().add_player();
  player.append(std::make_unique<ConstantSource>(48000, std::vector<float>{0.5f}, 2000));
  EXPECT_EQ(out.render(1000).back(), 0.5f);
  player.pause();
  out.render(Mixer::kBlockFrames);  // fades out
  const std::vector<float> paused = out.render(5000);
  EXPECT_EQ(peak(paused), 0.0f);
  EXPECT_FALSE(player.empty());
  player.resume();
  const std::vector<float> resumed = out.render(2000);
  // The fades took about a block of the sound each way; the rest plays on.
  std::size_t heard = 0;
  for (float v : resumed) heard += v > 0.0f ? 1 : 0;
  EXPECT_GE(heard, 2000u - 1000u - 2 * Mixer::kBlockFrames);
  EXPECT_LE(heard, 1000u);
  EXPECT_TRUE(player.empty());
}

TEST(Mixer, StopEndsEveryQueuedSoundAtOnceAndThePlayerStaysUsable) {
  OfflineOutput out(48000, 1);
  Player player = out.mixer().add_player();
  player.append(std::make_unique<SineSource>(48000, 1, 440.0));
  player.append(std::make_unique<SineSource>(48000, 1, 880.0));
  out.render(1000);
  player.stop();
  EXPECT_TRUE(player.empty());
  const std::vector<float> fade = out.render(Mixer::kBlockFrames);
  EXPECT_LT(std::fabs(fade.back()), 0.01f);  // faded out within one block, no click
  EXPECT_EQ(peak(out.render(4800)), 0.0f);
  player.append(std::make_unique<ConstantSource>(48000, std::vector<float>{0.5f}, 4800));
  EXPECT_FALSE(player.empty());
  EXPECT_EQ(out.render(2000).back(), 0.5f);
}

// A source that tells when it is freed.
class WatchedSource final : public audio::Source {
 public:
  explicit WatchedSource(bool& freed) : freed_(freed) {}
  ~WatchedSource() override { freed_ = true; }
  std::uint32_t sample_rate() const override { return 48000; }
  std::uint32_t channels() const override { return 1; }
  std::size_t fill(float* out, std::size_t frames) override {
    std::fill_n(out, frames, 0.1f);
    return frames;
  }

 private:
  bool& freed_;
};

// A dropped player fades out on the device's thread; the UI thread frees
// it only after that.
TEST(Mixer, DroppingAPlayerFadesItOutAndFreesItAfterwards) {
  OfflineOutput out(48000, 2);
  Player a = out.mixer().add_player();
  a.set_volume(0.5f);
  a.append(std::make_unique<ConstantSource>(48000, std::vector<float>{0.4f}, 100000));
  bool freed = false;
  Player b = out.mixer().add_player();
  b.append(std::make_unique<WatchedSource>(freed));
  EXPECT_FLOAT_EQ(out.render(10).back(), 0.3f);
  EXPECT_EQ(out.mixer().player_count(), 2u);
  b = Player();
  EXPECT_EQ(out.mixer().player_count(), 1u);
  out.mixer().reclaim();
  EXPECT_FALSE(freed);  // not yet faded
  const std::vector<float> fade = channel(out.render(480), 2, 0);
  for (std::size_t i = 1; i < fade.size(); ++i) ASSERT_LE(fade[i], fade[i - 1]) << i;
  EXPECT_GT(fade[0], 0.29f);
  EXPECT_FLOAT_EQ(fade[240], 0.2f);  // 5 ms
  EXPECT_FALSE(freed);
  out.render(Mixer::kBlockFrames);
  out.mixer().reclaim();
  EXPECT_TRUE(freed);
  EXPECT_FLOAT_EQ(out.render(10).back(), 0.2f);
}

// The device may mix a new player before the UI thread has set its volume
// and given it a sound: the sound still starts at that volume, with no
// louder onset.
TEST(Mixer, AVolumeSetBeforeTheFirstSoundHoldsFromItsFirstFrame) {
  OfflineOutput out(48000, 2);
  Player player = out.mixer().add_player();
  out.render(Mixer::kBlockFrames);
  player.set_volume(0.25f);
  player.append(std::make_unique<ConstantSource>(48000, std::vector<float>{1.0f}, 1000));
  EXPECT_FLOAT_EQ(peak(out.render(Mixer::kBlockFrames)), 0.25f);
}

// Sums past full scale are clamped, never wrapped, in floats and in every
// integer device format.
TEST(Mixer, ClampsTheFinalMixToFullScale) {
  OfflineOutput out(48000, 2);
  std::vector<Player> players;
  for (int i = 0; i < 4; ++i) {
    players.push_back(out.mixer().add_player());
    players.back().append(std::make_unique<ConstantSource>(48000, std::vector<float>{0.9f, -0.9f}, 1000));
  }
  const std::vector<float> mix = out.render(100);
  EXPECT_EQ(mix[0], 1.0f);
  EXPECT_EQ(mix[1], -1.0f);

  const float samples[] = {3.5f, -3.5f, 0.5f, NAN};
  unsigned char b16[8], b24[12], b32[16], f32[16];
  to_device_samples(samples, 4, SampleType::Int16, b16);
  to_device_samples(samples, 4, SampleType::Int24, b24);
  to_device_samples(samples, 4, SampleType::Int32, b32);
  to_device_samples(samples, 4, SampleType::Float32, f32);
  const auto s16 = [&](int i) { return static_cast<std::int16_t>(b16[2 * i] | b16[2 * i + 1] << 8); };
  EXPECT_EQ(s16(0), 32767);
  EXPECT_EQ(s16(1), -32767);  // symmetric: -1 and 1 are equally loud
  EXPECT_EQ(s16(2), 16384);
  EXPECT_EQ(s16(3), 0);
  const auto s24 = [&](int i) {
    const std::int32_t v = b24[3 * i] | b24[3 * i + 1] << 8 | b24[3 * i + 2] << 16;
    return v >= 0x800000 ? v - 0x1000000 : v;
  };
  EXPECT_EQ(s24(0), 8388607);
  EXPECT_EQ(s24(1), -8388607);
  std::int32_t i32[4];
  std::memcpy(i32, b32, sizeof i32);
  EXPECT_EQ(i32[0], 2147483647);
  EXPECT_EQ(i32[1], -2147483647);
  float f[4];
  std::memcpy(f, f32, sizeof f);
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[1], -1.0f);
  EXPECT_EQ(f[3], 0.0f);
}

TEST(Mixer, MapsStereoOntoTheDeviceChannels) {
  for (std::uint32_t channels : {1u, 2u, 6u}) {
    OfflineOutput out(48000, channels);
    Player p = out.mixer().add_player();
    p.append(std::make_unique<ConstantSource>(48000, std::vector<float>{0.6f, 0.2f, 0.9f}, 100));
    const std::vector<float> mix = out.render(1);
    if (channels == 1) {
      EXPECT_FLOAT_EQ(mix[0], 0.4f);
    } else {
      EXPECT_FLOAT_EQ(mix[0], 0.6f);
      EXPECT_FLOAT_EQ(mix[1], 0.2f);
      for (std::uint32_t c = 2; c < channels; ++c) EXPECT_EQ(mix[c], 0.0f);
    }
  }
}

TEST(Mixer, RefusesSourcesWithoutChannelsOrRate) {
  OfflineOutput out(48000, 2);
  Player p = out.mixer().add_player();
  EXPECT_FALSE(p.append(std::make_unique<ConstantSource>(0, std::vector<float>{0.5f}, 10)));
  EXPECT_FALSE(p.append(std::make_unique<ConstantSource>(48000, std::vector<float>{}, 10)));
  EXPECT_FALSE(p.append(std::make_unique<ConstantSource>(48000, std::vector<float>(9, 0.1f), 10)));
  EXPECT_TRUE(p.empty());
}

// The device's thread mixes on while the UI thread makes, feeds, moves and
// drops players: nothing freed is read (the sanitizer build checks).
TEST(Mixer, RendersWhilePlayersComeAndGo) {
  std::shared_ptr<Mixer> mixer = Mixer::create(48000, 2);
  std::atomic<bool> done{false};
  std::thread device([&] {
    std::vector<float> out(2 * 480);
    while (!done.load()) mixer->render(out.data(), 480);
  });
  std::vector<SpatialPlayer> players;
  for (int i = 0; i < 3000; ++i) {
    if (players.size() < 12) {
      players.push_back(
          mixer->add_spatial_player({1.0f, 0.0f, 0.0f}, {-0.2f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.0f}));
      players.back().append(std::make_unique<SineSource>(i % 2 ? 44100 : 48000, 1, 500.0, 0.1f, 2000));
    }
    players[static_cast<std::size_t>(i) % players.size()].set_emitter(
        {static_cast<float>(i % 7) - 3.0f, 0.0f, 1.0f});
    if (i % 3 == 0) players.erase(players.begin() + (i % static_cast<int>(players.size())));
    if (i % 5 == 0 && !players.empty()) players.front().stop();
  }
  players.clear();
  done.store(true);
  device.join();
  EXPECT_EQ(mixer->player_count(), 0u);
}

}  // namespace
}  // namespace vl::audio
