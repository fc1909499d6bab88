#include "audio_engine/audio_engine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "audio/signals.hpp"
#include "audio_engine/cabin_sound.hpp"
#include "ev_audio/cabin_fixture.hpp"
#include "map/demo.hpp"

namespace vl::audio {
namespace {

using testing::channel;
using testing::energy;
using testing::peak;

constexpr double kLat = kDemoCenterLat, kLon = kDemoCenterLon;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// About 500 m east and west of the listener.
const Point kEast{kLat, kLon + 0.0066};
const Point kWest{kLat, kLon - 0.0066};

// An engine on an offline device; the test mixes what the device would.
struct Engine {
  explicit Engine(CabinSoundMaker cabin = make_cabin_sound)
      : Engine(std::make_unique<OfflineOutput>(48000, 2), std::move(cabin)) {}
  Engine(std::unique_ptr<OfflineOutput> out, CabinSoundMaker cabin)
      : device(out.get()),
        mixer(out->mixer().shared_from_this()),
        engine(std::move(out), embedded_clips(), std::move(cabin)) {}

  std::vector<float> render(double seconds) { return device->render(frames(seconds)); }
  static std::size_t frames(double seconds) { return static_cast<std::size_t>(seconds * 48000); }
  std::vector<float> left(const std::vector<float>& mix) { return channel(mix, 2, 0); }
  std::vector<float> right(const std::vector<float>& mix) { return channel(mix, 2, 1); }

  OfflineOutput* device;  // owned by the engine
  std::shared_ptr<Mixer> mixer;
  DeviceAudioEngine engine;
};

// The delay d (within +-max) that best lines up l[n] with r[n - d].
int lag_of(const std::vector<float>& l, const std::vector<float>& r, int max) {
  int best = 0;
  double best_sum = -1e300;
  const int n = static_cast<int>(l.size());
  for (int d = -max; d <= max; ++d) {
    double sum = 0.0;
    for (int i = std::max(0, d); i < n && i - d < n; ++i) sum += double{l[i]} * r[i - d];
    if (sum > best_sum) {
      best_sum = sum;
      best = d;
    }
  }
  return best;
}

double high_band_energy(const std::vector<float>& s) {
  double e = 0.0;
  for (std::size_t i = 1; i < s.size(); ++i) e += double{s[i] - s[i - 1]} * (s[i] - s[i - 1]);
  return e;
}

TEST(AudioEngine, PutsTheEmitterOnTheUnitCircleClockwiseFromAhead) {
  struct Case {
    double angle;
    float x, z;
  };
  for (const Case& c :
       {Case{0, 0, 1}, Case{90, 1, 0}, Case{180, 0, -1}, Case{-90, -1, 0}, Case{270, -1, 0}}) {
    const Vec3 e = emitter_at(c.angle);
    EXPECT_NEAR(e.x, c.x, 1e-6) << c.angle;
    EXPECT_EQ(e.y, 0.0f) << c.angle;
    EXPECT_NEAR(e.z, c.z, 1e-6) << c.angle;
  }
  EXPECT_EQ(emitter_at(0).x, 0.0f);
  EXPECT_EQ(emitter_at(0).z, 1.0f);
}

// Right of the listener a cue is louder on the right and reaches that ear
// first; on the left the mirror; ahead and behind both ears hear the same,
// and behind sounds duller than ahead.
TEST(AudioEngine, PlacesACueByItsAngle) {
  struct Heard {
    double left, right, high;
    int left_lag;  // frames the left ear hears it after the right
  };
  const auto hear = [](double angle) {
    Engine e;
    e.engine.play_cue_at_angle(Clip::PoiCue, angle);
    const std::vector<float> mix = e.render(0.4);
    const std::vector<float> l = e.left(mix), r = e.right(mix);
    return Heard{energy(l), energy(r), high_band_energy(l) + high_band_energy(r), lag_of(l, r, 80)};
  };
  for (double angle : {90.0, -90.0, 270.0}) {
    const Heard h = hear(angle);
    const bool right = angle == 90.0;
    const double near = right ? h.right : h.left, far = right ? h.left : h.right;
    EXPECT_GT(near, 2.0 * far) << angle;
    // About two thirds of a millisecond around a head.
    EXPECT_NEAR(right ? h.left_lag : -h.left_lag, 33, 6) << angle;
  }
  const Heard ahead = hear(0.0), behind = hear(180.0);
  for (const Heard& h : {ahead, behind}) {
    EXPECT_NEAR(h.left / h.right, 1.0, 1e-3);
    EXPECT_EQ(h.left_lag, 0);
    EXPECT_GT(h.left, 0.0);
  }
  EXPECT_LT(behind.high, 0.8 * ahead.high);
}

// The pings of the looping beacon keep their spacing across every loop
// point: the loop restarts without a gap.
TEST(AudioEngine, LoopsTheBeaconWithoutAGap) {
  Engine e;
  ASSERT_TRUE(e.engine.toggle_beacon(kEast, {kLat, kLon}, 0.0));
  const std::vector<float> r = e.right(e.render(7.5));  // three loops and more
  const float loud = 0.05f * peak(r);
  std::vector<std::size_t> pings;
  std::size_t quiet = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (std::fabs(r[i]) >= loud) {
      if (pings.empty() || quiet > 9600) pings.push_back(i);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  const double loop = 106551.0 * 48000.0 / 44100.0;  // frames of the device
  ASSERT_EQ(pings.size(), 7u);
  for (std::size_t k = 2; k < pings.size(); k += 2) {
    EXPECT_NEAR(static_cast<double>(pings[k] - pings[0]), loop * static_cast<double>(k / 2), 2.0) << k;
  }
}

TEST(AudioEngine, TogglesTheBeaconForTheSameTargetAndRestartsItForAnother) {
  Engine e;
  const Point here{kLat, kLon};
  EXPECT_TRUE(e.engine.toggle_beacon(kEast, here, 0.0));
  EXPECT_EQ(e.mixer->player_count(), 1u);
  EXPECT_FALSE(e.engine.toggle_beacon(kEast, here, 0.0));
  EXPECT_FALSE(e.engine.beacon_position());
  EXPECT_EQ(e.mixer->player_count(), 0u);
  EXPECT_TRUE(e.engine.toggle_beacon(kEast, here, 0.0));
  EXPECT_TRUE(e.engine.toggle_beacon(kWest, here, 0.0));
  EXPECT_EQ(e.engine.beacon_position()->lon, kWest.lon);
  EXPECT_EQ(e.mixer->player_count(), 1u);
  // One bit off is another target: the beacon restarts.
  const Point nudged{kWest.lat, std::nextafter(kWest.lon, 0.0)};
  EXPECT_TRUE(e.engine.toggle_beacon(nudged, here, 0.0));
  EXPECT_EQ(e.engine.beacon_position()->lon, nudged.lon);
  e.engine.stop_cues();
  EXPECT_FALSE(e.engine.beacon_position());
  EXPECT_EQ(e.mixer->player_count(), 0u);
}

// In the background the beacon pauses and every cue goes; back in the
// foreground the beacon resumes from where the target now lies.
TEST(AudioEngine, PausesTheBeaconAndDropsCuesInTheBackground) {
  Engine e;
  ASSERT_TRUE(e.engine.toggle_beacon(kEast, {kLat, kLon}, 0.0));
  e.engine.play_cue_at_angle(Clip::CrossingCue, 30.0);
  e.engine.play_cue_at_angle(Clip::PoiCue, -30.0);
  EXPECT_GT(energy(e.right(e.render(0.3))), 0.0);

  e.engine.update_listener(kLat, kLon, 180.0, false);
  EXPECT_TRUE(e.engine.beacon_paused());
  EXPECT_EQ(e.engine.cue_count(), 0u);
  e.render(0.01);  // the fade
  EXPECT_EQ(peak(e.render(2.0)), 0.0f);
  EXPECT_TRUE(e.engine.beacon_position());

  e.engine.update_listener(kLat, kLon, 180.0, true);
  EXPECT_FALSE(e.engine.beacon_paused());
  const std::vector<float> back = e.render(2.5);
  EXPECT_GT(energy(e.left(back)), 2.0 * energy(e.right(back)));  // facing south, east is on the left
}

TEST(AudioEngine, KeepsCuesInTheForegroundAndDropsThemInTheBackgroundWithoutABeacon) {
  Engine e;
  e.engine.play_cue_at_angle(Clip::ResumeCue, 0.0);
  e.engine.play_cue_at_angle(Clip::PoiCue, 45.0);
  e.engine.update_listener(kLat, kLon, 0.0, true);
  EXPECT_EQ(e.engine.cue_count(), 2u);
  EXPECT_GT(energy(e.left(e.render(0.1))), 0.0);
  e.engine.update_listener(kLat, kLon, 0.0, false);
  EXPECT_EQ(e.engine.cue_count(), 0u);
  EXPECT_EQ(e.mixer->player_count(), 0u);
  e.render(0.01);
  EXPECT_EQ(peak(e.render(0.5)), 0.0f);
}

// Ten overlapping cues all play at once, each from its own direction: the
// mix is the sum of the ten heard alone. The next cue prunes the finished.
TEST(AudioEngine, PlaysOverlappingCuesTogether) {
  Engine all;
  std::vector<float> sum(static_cast<std::size_t>(0.4 * 48000) * 2, 0.0f);
  for (int i = 0; i < 10; ++i) {
    const double angle = 36.0 * i;
    all.engine.play_cue_at_angle(i % 2 ? Clip::PoiCue : Clip::CrossingCue, angle);
    Engine alone;
    alone.engine.play_cue_at_angle(i % 2 ? Clip::PoiCue : Clip::CrossingCue, angle);
    const std::vector<float> one = alone.render(0.4);
    for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += one[k];
  }
  EXPECT_EQ(all.engine.cue_count(), 10u);
  const std::vector<float> mix = all.render(0.4);
  ASSERT_EQ(mix.size(), sum.size());
  for (std::size_t k = 0; k < sum.size(); ++k) ASSERT_NEAR(mix[k], sum[k], 1e-5) << k;

  all.render(0.5);  // every cue has ended
  all.engine.play_cue_at_angle(Clip::PoiCue, 0.0);
  EXPECT_EQ(all.engine.cue_count(), 1u);
  EXPECT_EQ(all.mixer->player_count(), 1u);
}

// Moving the beacon from one side to the other glides: no sample step
// larger than those of the steady sound.
TEST(AudioEngine, ReAimsTheBeaconWithoutAClick) {
  Engine e;
  ASSERT_TRUE(e.engine.toggle_beacon(kEast, {kLat, kLon}, 0.0));
  const std::vector<float> steady = e.render(0.05);
  e.engine.update_listener(kLat, kLon, 180.0, true);
  const std::vector<float> moved = e.render(0.05);
  float steady_step = 0.0f, moved_step = 0.0f;
  for (std::size_t i = 2; i < steady.size(); ++i)
    steady_step = std::fmax(steady_step, std::fabs(steady[i] - steady[i - 2]));
  for (std::size_t i = 2; i < moved.size(); ++i)
    moved_step = std::fmax(moved_step, std::fabs(moved[i] - moved[i - 2]));
  EXPECT_GT(steady_step, 0.0f);
  EXPECT_LT(moved_step, 1.5f * steady_step);
}

// Nothing that is not finite reaches the renderer: such a cue is skipped,
// such a beacon does not start, and the beacon keeps its last aim.
TEST(AudioEngine, NeverRendersANaNOrAnInfinity) {
  Engine e;
  for (double bad : {kNaN, kInf, -kInf}) e.engine.play_cue_at_angle(Clip::PoiCue, bad);
  EXPECT_EQ(e.engine.cue_count(), 0u);
  play_poi_cue_toward(e.engine, kNaN, kLon, kLat, kLon, 0.0);
  EXPECT_EQ(e.engine.cue_count(), 0u);
  EXPECT_FALSE(e.engine.toggle_beacon(kEast, {kLat, kLon}, kNaN));
  EXPECT_FALSE(e.engine.toggle_beacon({kNaN, kLon}, {kLat, kLon}, 0.0));
  EXPECT_EQ(e.mixer->player_count(), 0u);
  EXPECT_EQ(peak(e.render(0.2)), 0.0f);

  Engine steady;
  ASSERT_TRUE(e.engine.toggle_beacon(kEast, {kLat, kLon}, 0.0));
  ASSERT_TRUE(steady.engine.toggle_beacon(kEast, {kLat, kLon}, 0.0));
  e.render(0.1);
  steady.render(0.1);
  e.engine.update_listener(kLat, kLon, kNaN, true);
  e.engine.update_listener(kNaN, kLon, 0.0, true);
  e.engine.update_listener(kLat, kInf, 0.0, true);
  EXPECT_EQ(e.render(1.0), steady.render(1.0));
}

TEST(AudioEngine, IsQuietWithoutADevice) {
  DeviceAudioEngine none(nullptr);
  EXPECT_FALSE(none.has_output());
  EXPECT_FALSE(none.toggle_beacon(kEast, {kLat, kLon}, 0.0));
  EXPECT_FALSE(none.beacon_position());
  none.play_cue_at_angle(Clip::PoiCue, 10.0);
  play_crossing_cue_toward(none, kLat, kLon + 0.001, kLat, kLon, 0.0);
  none.update_listener(kLat, kLon, 0.0, false);
  none.update_cabin_audio({});
  none.stop_cues();
  EXPECT_EQ(none.cue_count(), 0u);
  EXPECT_FALSE(none.cabin_playing());

  SilentAudioEngine silent;
  for (int press = 0; press < 2; ++press) {
    EXPECT_FALSE(silent.toggle_beacon(kEast, {kLat, kLon}, 0.0));
    EXPECT_FALSE(silent.beacon_position());
  }
}

// While the device is away nothing new starts, and what plays goes on
// unheard: back on a device, the sound is what it would have been had the
// device stayed, the beacon from where its target now lies.
TEST(AudioEngine, KeepsItsSoundsGoingWhileTheDeviceIsAway) {
  Engine away, stayed;
  for (Engine* e : {&away, &stayed}) {
    ASSERT_TRUE(e->engine.toggle_beacon(kEast, {kLat, kLon}, 0.0));
    e->engine.play_cue_at_angle(Clip::ResumeCue, 0.0);
    e->render(0.1);
  }
  away.device->lose();
  EXPECT_FALSE(away.engine.has_output());
  away.engine.play_cue_at_angle(Clip::PoiCue, 10.0);
  away.engine.update_cabin_audio(vl::testing::cruise(50.0f));
  EXPECT_EQ(away.engine.cue_count(), 1u);
  EXPECT_FALSE(away.engine.cabin_playing());
  for (Engine* e : {&away, &stayed}) {
    e->engine.update_listener(kLat, kLon, 180.0, true);
    EXPECT_TRUE(e->engine.beacon_position());
  }
  EXPECT_EQ(peak(away.render(0.2)), 0.0f);
  stayed.render(0.2);

  away.device->regain();
  EXPECT_TRUE(away.engine.has_output());
  const std::vector<float> back = away.render(2.5);
  EXPECT_EQ(back, stayed.render(2.5));
  // Facing south, east is on the left (once the cue has ended).
  const std::size_t cue_ended = Engine::frames(0.4);
  EXPECT_GT(energy(away.left(back), cue_ended), 2.0 * energy(away.right(back), cue_ended));
}

TEST(AudioEngine, SkipsAClipThatDoesNotDecode) {
  ClipFiles files = embedded_clips();
  const unsigned char junk[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
  files[static_cast<std::size_t>(Clip::PoiCue)] = junk;
  files[static_cast<std::size_t>(Clip::Beacon)] = junk;
  auto out = std::make_unique<OfflineOutput>(48000, 2);
  Mixer& mixer = out->mixer();
  DeviceAudioEngine engine(std::move(out), files);
  EXPECT_FALSE(engine.toggle_beacon(kEast, {kLat, kLon}, 0.0));
  EXPECT_FALSE(engine.beacon_position());
  engine.play_cue_at_angle(Clip::CrossingCue, 0.0);
  engine.play_cue_at_angle(Clip::PoiCue, 0.0);
  EXPECT_EQ(engine.cue_count(), 1u);
  EXPECT_EQ(mixer.player_count(), 1u);
}

// The drive's cabin sound plays on a player of its own once made, hears
// every update, and stops when the drive drops it.
TEST(AudioEngine, PlaysTheCabinSoundOnAPlayerOfItsOwn) {
  std::vector<float> published;
  auto out = std::make_unique<OfflineOutput>(48000, 2);
  OfflineOutput* device = out.get();
  DeviceAudioEngine engine(std::move(out), embedded_clips(), [&published] {
    return CabinSound{
        std::make_unique<testing::ConstantSource>(44100, std::vector<float>{0.1f, 0.3f}, 1u << 30),
        [&published](const CabinAudioParams& p) { published.push_back(p.speed_kmh); }};
  });
  EXPECT_FALSE(engine.cabin_playing());
  CabinAudioParams params;
  params.speed_kmh = 30.0f;
  engine.update_cabin_audio(params);
  params.speed_kmh = 40.0f;
  engine.update_cabin_audio(params);
  EXPECT_TRUE(engine.cabin_playing());
  EXPECT_EQ(published, (std::vector<float>{30.0f, 40.0f}));
  const std::vector<float> mix = device->render(4800);
  EXPECT_NEAR(mix[2 * 4000], 0.1f, 1e-4);
  EXPECT_NEAR(mix[2 * 4000 + 1], 0.3f, 1e-4);
  engine.stop_cabin();
  EXPECT_FALSE(engine.cabin_playing());
  device->render(240);  // the fade
  EXPECT_EQ(peak(device->render(4800)), 0.0f);
}

// The largest sample-to-sample step of either channel of stereo frames.
float largest_step(const std::vector<float>& mix) {
  float step = 0.0f;
  for (std::size_t i = 2; i < mix.size(); ++i) step = std::fmax(step, std::fabs(mix[i] - mix[i - 2]));
  return step;
}

// The cabin sound of a drive at `kmh`, as a fresh cabin plays it: recorded
// once and played back as the cabin, hundreds of drives cost one.
CabinSoundMaker recorded_cabin(float kmh, double seconds) {
  CabinSound live = make_cabin_sound();
  live.publish(vl::testing::cruise(kmh));
  auto samples = std::make_shared<std::vector<float>>(2 * static_cast<std::size_t>(seconds * 44100));
  for (std::size_t at = 0; at < samples->size(); at += 2 * kMaxFillFrames) {
    live.source->fill(samples->data() + at, std::min(kMaxFillFrames, (samples->size() - at) / 2));
  }
  return [samples] { return CabinSound{std::make_unique<testing::RecordedSource>(44100, 2, samples), {}}; };
}

// Every way a sound is stopped, at hundreds of moments of it: the step at
// the stop and after it is never larger than the largest step of the sound
// while it plays on unstopped.
TEST(AudioEngine, StopsEverySoundWithoutAClick) {
  const auto cabin = [](DeviceAudioEngine& e) { e.update_cabin_audio({}); };
  const auto cue = [](Clip clip) {
    return [clip](DeviceAudioEngine& e) { e.play_cue_at_angle(clip, 60.0); };
  };
  const auto beacon = [](DeviceAudioEngine& e) { e.toggle_beacon(kEast, {kLat, kLon}, 20.0); };
  const auto stop_cues = [](DeviceAudioEngine& e) { e.stop_cues(); };
  const auto background = [](DeviceAudioEngine& e) { e.update_listener(kLat, kLon, 20.0, false); };
  const auto stop_cabin = [](DeviceAudioEngine& e) { e.stop_cabin(); };
  struct Kind {
    const char* what;
    std::function<void(DeviceAudioEngine&)> start, stop;
    double first, last;  // seconds into the sound: the stop moments' range
    int moments;
    CabinSoundMaker cabin = make_cabin_sound;
  } kinds[] = {
      {"the beacon by stop_cues (K, M, a new map, a route)", beacon, stop_cues, 0.0, 2.42, 300},
      {"the place cue in the background", cue(Clip::PoiCue), background, 0.0, 0.34, 200},
      {"the crossing cue in the background", cue(Clip::CrossingCue), background, 0.0, 0.30, 200},
      {"the resume cue in the background", cue(Clip::ResumeCue), background, 0.0, 0.60, 200},
      {"the place cue by stop_cues", cue(Clip::PoiCue), stop_cues, 0.0, 0.34, 200},
      {"the cabin at 100 km/h by stop_cabin (U, M, the option)", cabin, stop_cabin, 0.5, 0.8, 200,
       recorded_cabin(100.0f, 0.9)},
      {"the cabin at 130 km/h by stop_cabin", cabin, stop_cabin, 0.5, 0.8, 200, recorded_cabin(130.0f, 0.9)},
  };
  const std::size_t after = Engine::frames(0.03);
  for (const Kind& k : kinds) {
    Engine whole(k.cabin);
    k.start(whole.engine);
    const float playing = largest_step(whole.device->render(Engine::frames(k.last) + after));
    float worst = 0.0f;
    const std::size_t first = Engine::frames(k.first), last = Engine::frames(k.last);
    for (int m = 0; m < k.moments; ++m) {
      Engine e(k.cabin);
      k.start(e.engine);
      const std::vector<float> before = e.device->render(first + (last - first) * m / k.moments);
      k.stop(e.engine);
      std::vector<float> stopped = e.device->render(after);
      if (!before.empty()) stopped.insert(stopped.begin(), before.end() - 2, before.end());
      worst = std::fmax(worst, largest_step(stopped));
    }
    std::printf("%s: largest step at the stop %.4f, while playing %.4f\n", k.what, worst, playing);
    EXPECT_GT(playing, 0.0f) << k.what;
    EXPECT_LE(worst, playing) << k.what;
  }
}

}  // namespace
}  // namespace vl::audio
