/*
 * Plays the cabin sound through a real engine on an offline device and judges it by the samples
 * rendered. Time passes only when a test calls render, so each check covers an exact stretch of
 * frames. Each test builds its own Engine, so no sound carries over from one test to another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/output.hpp"
#include "audio_engine/audio_engine.hpp"
#include "audio_engine/cabin_sound.hpp"
#include "ev_audio/cabin_fixture.hpp"

namespace {

using vl::audio::DeviceAudioEngine;
using vl::audio::OfflineOutput;

// Takes frames, not samples, of interleaved stereo: 24000 to 48000 on channel 1 reads samples
// 48001, 48003 and so on to 95999. The range must not be empty, as its length is the divisor.
double rms(const std::vector<float>& x, std::size_t from, std::size_t to, int channel) {
  double sum = 0;
  for (std::size_t i = 2 * from + channel; i < 2 * to; i += 2) sum += double{x[i]} * x[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

struct Engine {
  OfflineOutput* device;
  std::unique_ptr<DeviceAudioEngine> engine;
  Engine() {
    auto out = std::make_unique<OfflineOutput>(48000, 2);
    // Taken before the move empties the pointer; the engine then owns the device, so this is valid
    // only while the engine lives.
    device = out.get();
    engine = std::make_unique<DeviceAudioEngine>(std::move(out), vl::audio::embedded_clips(),
                                                 vl::audio::make_cabin_sound);
  }
};

TEST(CabinSound, TheFirstUpdateStartsItOnTheMixerAndLaterOnesSteerIt) {
  Engine e;
  EXPECT_FALSE(e.engine->cabin_playing());
  e.engine->update_cabin_audio(vl::testing::cruise(50.0f));
  ASSERT_TRUE(e.engine->cabin_playing());
  EXPECT_EQ(e.device->mixer().player_count(), 1u);
  const std::vector<float> driving = e.device->render(48000);
  for (int channel : {0, 1}) EXPECT_GT(rms(driving, 24000, 48000, channel), 0.005) << channel;

  // The speed-only update of a paused drive fades it out; the player stays.
  vl::audio::CabinAudioParams paused;
  paused.speed_kmh = 50.0f;
  e.engine->update_cabin_audio(paused);
  const std::vector<float> fading = e.device->render(24000);
  EXPECT_TRUE(e.engine->cabin_playing());
  // Measured over the last 8000 frames, after the fade has had 16000 to act; 0.02 of the driving
  // level is about 34 dB down.
  EXPECT_LT(rms(fading, 16000, 24000, 0), 0.02 * rms(driving, 24000, 48000, 0));

  e.engine->stop_cabin();
  EXPECT_FALSE(e.engine->cabin_playing());
  const std::vector<float> after = e.device->render(4800);
  // The first 2400 frames leave room for the stop to fade; from there on the output must be
  // exactly zero.
  EXPECT_EQ(rms(after, 2400, 4800, 0), 0.0);
}

TEST(CabinSound, ALaterDriveStartsFromTheSameSoundAsTheFirst) {
  Engine e;
  e.engine->update_cabin_audio(vl::testing::cruise(40.0f));
  const std::vector<float> first = e.device->render(9600);
  e.engine->stop_cabin();
  // Lets the first drive's fade run out, so that none of it is mixed into the second recording.
  e.device->render(4800);
  e.engine->update_cabin_audio(vl::testing::cruise(40.0f));
  const std::vector<float> second = e.device->render(9600);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

TEST(CabinSound, NothingIsMadeWithoutAnOutputDevice) {
  Engine e;
  // Lost before the first update, so there is no running sound to keep; the repeated updates show
  // that later ones do not start it either.
  e.device->lose();
  for (int i = 0; i < 3; ++i) e.engine->update_cabin_audio(vl::testing::cruise(50.0f));
  EXPECT_FALSE(e.engine->cabin_playing());

  vl::audio::SilentAudioEngine silent;
  silent.update_cabin_audio(vl::testing::cruise(50.0f));
  EXPECT_FALSE(silent.cabin_playing());
}

}  // namespace
