/*
 * Drives a whole cabin sound source through published controls and checks the left and right
 * samples or the separate parts held in each CabinFrame. The usual path is to publish controls
 * based on cruise(), render a stretch so that smoothed values settle, then render again with a
 * callback that records or asserts. State carries over between renders of one Cabin, so the order
 * of publish and render calls matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "ev_audio/cabin_fixture.hpp"

namespace {

using vl::audio::CabinAudioParams;
using vl::audio::CabinFrame;
using vl::testing::Cabin;
using vl::testing::cruise;
using vl::testing::kRate;

constexpr double kPi = 3.14159265358979323846;

// The magnitude of one frequency in a signal sampled at 44,100 Hz.
double magnitude_at(const std::vector<float>& x, double hz) {
  const double w = 2.0 * kPi * hz / kRate;
  // This is the Goertzel recurrence: two running values are enough for one frequency, which need
  // not fall on a whole DFT bin. After the division by the length, a steady sine of amplitude A at
  // hz reads about A / 2.
  const double c = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float v : x) {
    const double s0 = v + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return std::sqrt(s1 * s1 + s2 * s2 - c * s1 * s2) / x.size();
}

// Motor turns per second at a road speed. At 50 km/h: 13.889 m/s / 1.9854867 * 8.1938 = 57.32, so
// the eighth order lies near 458.5 Hz and the twelfth near 687.8 Hz.
double motor_rps(double speed_kmh) { return speed_kmh / 3.6 / 1.9854867 * 8.1938; }

double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += double{x[i]} * x[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(EvSource, TheFirstCallComputesAFrameAndItsLeftSampleComesFirst) {
  Cabin cabin;
  cabin.publish(cruise(50.0f));
  EXPECT_EQ(cabin.source->frames(), 0u);
  // Publishing computes no frame by itself. A frame holds two samples, so the first and third
  // calls compute one and the second only hands out what is left.
  cabin.source->next_sample();
  EXPECT_EQ(cabin.source->frames(), 1u);
  cabin.source->next_sample();
  EXPECT_EQ(cabin.source->frames(), 1u);
  cabin.source->next_sample();
  EXPECT_EQ(cabin.source->frames(), 2u);
}

// A drive of controls published every 100 ms, as the drive tick does.
void drive(Cabin& cabin, std::vector<float>& out) {
  // Forty ticks of 4,410 frames make 4 s, or 352,800 interleaved samples. The speed reaches 60 at
  // tick 24, just as the acceleration falls to 0, and the wind direction passes 360 at tick 32.
  // The stored hash below covers exactly this drive, so a changed value here needs a new hash.
  for (int tick = 0; tick < 40; ++tick) {
    CabinAudioParams p = cruise(std::fmin(60.0f, 2.5f * static_cast<float>(tick)));
    p.acceleration = tick < 24 ? 0.7f : (tick < 32 ? 0.0f : -1.5f);
    p.traffic_density = 0.9f;
    p.wind_speed = 30.0f;
    p.wind_direction = 45.0f + 10.0f * static_cast<float>(tick);
    p.precipitation_mm = 2.0f;
    p.indicator = tick >= 10 && tick < 25 ? 1 : (tick >= 30 ? -1 : 0);
    cabin.publish(p);
    for (int i = 0; i < 2 * 4410; ++i) out.push_back(cabin.source->next_sample());
  }
}

TEST(EvSource, TheSameControlsRenderTheSameBitsInEveryNewSource) {
  Cabin first, second;
  std::vector<float> a, b;
  drive(first, a);
  drive(second, b);
  ASSERT_EQ(a.size(), b.size());
  // Bits are compared because float equality would let -0 pass for 0. The level check that follows
  // rules out two equal but silent renders.
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
  EXPECT_GT(rms(a, 0, a.size()), 0.01);
  for (float x : a) ASSERT_LE(std::fabs(x), 1.0f);
}

// The constant was rendered natively; the Windows build runs this under Wine
// and must agree to the bit.
TEST(EvSource, TheDriveRendersTheSameBitsOnEveryBuild) {
  Cabin cabin;
  std::vector<float> out;
  drive(cabin, out);
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (float x : out) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // Shifting takes the low byte first whatever the machine's byte order, and the product wraps
    // modulo 2^64 as FNV-1a expects.
    for (int i = 0; i < 4; ++i) hash = (hash ^ ((bits >> (8 * i)) & 0xff)) * 1099511628211ull;
  }
  EXPECT_EQ(hash, 0x23410d2d82b16352ull) << std::hex << hash;
}

TEST(EvSource, SwellsInFromSilenceAndFadesOutWithoutAudibleOrVolume) {
  for (const char* fade : {"audible", "volume"}) {
    Cabin cabin;
    cabin.publish(cruise(50.0f));
    std::vector<float> left;
    cabin.render(kRate, [&](float l, float, const CabinFrame&) { left.push_back(l); });
    // The smoothed volume and audibility start at 0: the first milliseconds
    // are far quieter than the cruise a second later.
    EXPECT_LT(rms(left, 0, 441), 0.1 * rms(left, kRate / 2, kRate)) << fade;

    CabinAudioParams off = cruise(50.0f);
    if (std::string_view(fade) == "audible") {
      off.audible = 0;
    } else {
      off.volume = 0.0f;
    }
    cabin.publish(off);
    std::vector<float> after;
    cabin.render(kRate / 2, [&](float l, float, const CabinFrame&) { after.push_back(l); });
    // Silent within about a third of a second.
    EXPECT_LT(rms(after, kRate / 3, kRate / 2), 0.02 * rms(left, kRate / 2, kRate)) << fade;
  }
}

TEST(EvSource, StandingStillThereIsNoRoadTextureOrWhineButWindIndicatorAndCarsSound) {
  Cabin cabin;
  CabinAudioParams p = cruise(0.0f);
  p.wind_speed = 40.0f;
  p.traffic_density = 1.0f;
  p.indicator = -1;
  cabin.publish(p);
  double wind = 0, indicator = 0, cars = 0;
  // The driving sounds must be exactly 0, not just faint, while the others only have to sound at
  // some point in the 3 s. A failed ASSERT returns from this callback alone, so the render goes
  // on.
  cabin.render(3 * kRate, [&](float, float, const CabinFrame& f) {
    ASSERT_EQ(f.road.left, 0.0f);
    ASSERT_EQ(f.road.right, 0.0f);
    ASSERT_EQ(f.tex_left, 0.0f);
    ASSERT_EQ(f.tex_right, 0.0f);
    ASSERT_EQ(f.whine, 0.0f);
    ASSERT_EQ(f.motor, 0.0f);
    wind += std::fabs(f.wind_a);
    indicator += std::fabs(f.ind_sound);
    cars += std::fabs(f.car_sample);
  });
  EXPECT_GT(wind, 0.0);
  EXPECT_GT(indicator, 0.0);
  EXPECT_GT(cars, 0.0);
  EXPECT_EQ(cabin.source->distance_m(), 0.0);
}

TEST(EvSource, TheWhinePeaksAtTheEighthOrderOfTheMotorSpeedWithTheTwelfthBesideIt) {
  for (float speed : {30.0f, 50.0f, 90.0f}) {
    Cabin cabin;
    cabin.publish(cruise(speed));
    cabin.render(kRate);  // the smoothed speed settles
    std::vector<float> whine;
    cabin.render(kRate / 2, [&](float, float, const CabinFrame& f) { whine.push_back(f.whine); });
    const double rps = motor_rps(speed);
    double best = 0, best_hz = 0;
    // Half a second of sound resolves about 2 Hz, which matches the tolerance on the peak. The
    // eighth orders of the three speeds, about 275, 459 and 825 Hz, all lie inside the scan.
    for (double hz = 100; hz <= 1500; hz += 1.0) {
      const double m = magnitude_at(whine, hz);
      if (m > best) best = m, best_hz = hz;
    }
    EXPECT_NEAR(best_hz, 8 * rps, 2.0) << speed;
    const double twelfth = magnitude_at(whine, 12 * rps);
    EXPECT_GT(twelfth, 0.2 * best) << speed;
    // The tenth order lies between the two tones and serves as the background level, so the
    // twelfth has to be a tone of its own.
    EXPECT_GT(twelfth, 5.0 * magnitude_at(whine, 10 * rps)) << speed;
  }
}

TEST(EvSource, TheMotorSoundsOnPullingAwayAndIsGoneOnceTheCruiseSettles) {
  Cabin cabin;
  CabinAudioParams p = cruise(50.0f);
  p.acceleration = 2.0f;
  cabin.publish(p);
  double early = 0;
  cabin.render(kRate / 2, [&](float, float, const CabinFrame& f) { early += std::fabs(f.motor); });
  EXPECT_GT(early, 0.0);
  // The acceleration drops to 0.2 rather than 0, so the silence checked below shows that the onset
  // has run out although the car still accelerates.
  p.acceleration = 0.2f;
  cabin.publish(p);
  // Accelerating began in the first few milliseconds; 1.5 s later the onset
  // has faded out completely.
  cabin.render(kRate * 11 / 10);
  cabin.render(kRate, [&](float, float, const CabinFrame& f) { ASSERT_EQ(f.motor, 0.0f); });
}

// Onsets of the indicator's sounds: a burst after at least 30 ms of quiet.
std::vector<double> onsets(const std::vector<float>& sound) {
  std::vector<double> at;
  int quiet = 0;
  for (std::size_t i = 0; i < sound.size(); ++i) {
    const float a = std::fabs(sound[i]);
    // Two thresholds keep one burst from counting twice: a new onset needs a level above 0.002
    // after at least 30 ms in a row below 0.0005. Zero crossings within a burst give only short
    // quiet runs. The first burst needs no quiet before it.
    if (a > 2e-3f && (quiet >= kRate * 3 / 100 || at.empty())) at.push_back(static_cast<double>(i) / kRate);
    quiet = a < 5e-4f ? quiet + 1 : 0;
  }
  return at;
}

TEST(EvSource, TheIndicatorClunksAtOnceThenTicksAfterPoint12AndAlternatingGaps) {
  Cabin cabin;
  CabinAudioParams p = cruise(30.0f);
  p.indicator = 1;
  cabin.publish(p);
  std::vector<float> sound;
  auto capture = [&](float, float, const CabinFrame& f) { sound.push_back(f.ind_sound); };
  cabin.render(2 * kRate, capture);
  // After the tick at 0.12 the gaps alternate between 0.23 and 0.45 s. The next tick would fall at
  // 2.16, past the end of the render.
  const std::vector<double> want = {0.0, 0.12, 0.35, 0.80, 1.03, 1.48, 1.71};
  std::vector<double> got = onsets(sound);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 0.002) << i;

  // Straight from right to left: a clunk and the cycle starts again.
  p.indicator = -1;
  cabin.publish(p);
  sound.clear();
  // Had the old cycle run on, its next tick would come 0.16 s into this render; ticks at 0.12 and
  // 0.35 show a fresh start.
  cabin.render(kRate / 2, capture);
  got = onsets(sound);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_NEAR(got[0], 0.0, 0.002);
  EXPECT_NEAR(got[1], 0.12, 0.002);
  EXPECT_NEAR(got[2], 0.35, 0.002);

  // Off: one clunk and then nothing.
  p.indicator = 0;
  cabin.publish(p);
  sound.clear();
  cabin.render(2 * kRate, capture);
  got = onsets(sound);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NEAR(got[0], 0.0, 0.002);
}

TEST(EvSource, APassingCarMovesFromAheadToBehindOnItsSideAndIsLouderThere) {
  Cabin cabin;
  CabinAudioParams p = cruise(50.0f);
  p.traffic_density = 1.0f;
  cabin.publish(p);
  struct Pass {
    float side = 0;
    float first_azimuth = 0, last_azimuth = 0;
    double near_energy = 0, far_energy = 0;
    int frames = 0;
  };
  std::vector<Pass> passes;
  bool was_active = false;
  cabin.render(20 * kRate, [&](float, float, const CabinFrame& f) {
    const auto& car = cabin.source->passing_car();
    // A frame that still carries a sample belongs to the pass even when the car is already marked
    // inactive. was_active follows car.active alone, so the next car opens a new entry.
    const bool active = car.active || f.car_sample != 0.0f;
    if (active && !was_active) passes.push_back({car.side});
    if (active) {
      Pass& pass = passes.back();
      // The voice is re-aimed every 256 frames.
      if (pass.frames == 256) pass.first_azimuth = cabin.source->car_azimuth();
      pass.last_azimuth = cabin.source->car_azimuth();
      const double l = double{f.car_left} * f.car_left, r = double{f.car_right} * f.car_right;
      pass.near_energy += pass.side > 0 ? r : l;
      pass.far_energy += pass.side > 0 ? l : r;
      ++pass.frames;
    }
    was_active = car.active;
  });
  // About 27 a minute at full density, after the first second.
  EXPECT_GE(passes.size(), 5u);
  // At 27 a minute, the 19 s after the first second bring about 8.5 cars; the bounds leave room
  // for chance.
  EXPECT_LE(passes.size(), 14u);
  int left = 0, right = 0;
  for (const Pass& pass : passes) {
    if (pass.frames < 0.7 * kRate) continue;  // the last one may be cut short
    (pass.side > 0 ? right : left) += 1;
    EXPECT_LE(pass.frames, 1.45 * kRate + 2);
    // Azimuth 0 is straight ahead and 180 behind, with the sign of the car's side, so the product
    // with side below must be positive.
    EXPECT_LE(std::fabs(pass.first_azimuth), 40.0f) << pass.side;
    EXPECT_GE(std::fabs(pass.last_azimuth), 150.0f) << pass.side;
    EXPECT_GT(pass.first_azimuth * pass.side, 0.0f);
    // A low hum: a head shades it only a little.
    EXPECT_GT(pass.near_energy, 1.2 * pass.far_energy) << pass.side;
  }
  EXPECT_GT(left, 0);
  EXPECT_GT(right, 0);
}

TEST(EvSource, AWindFromTheRightLeansTheWindToTheRightChannel) {
  Cabin cabin;
  CabinAudioParams p = cruise(0.0f);
  p.wind_speed = 200.0f;
  p.wind_direction = 90.0f;
  cabin.publish(p);
  cabin.render(3 * kRate);
  cabin.render(100, [&](float, float, const CabinFrame& f) {
    // Dividing by the common wind sample leaves the bare gain of each ear, so that sample must not
    // be 0. The gains lie 0.035 either side of 0.75.
    ASSERT_NE(f.wind_a, 0.0f);
    EXPECT_FLOAT_EQ(f.wind_right / f.wind_a, 0.785f);
    EXPECT_FLOAT_EQ(f.wind_left / f.wind_a, 0.715f);
  });
}

// Controls far beyond any drive must not reach the device as more than full
// scale or as a value that is not a number.
TEST(EvSource, TheOutputStaysWithinFullScaleWhateverTheControls) {
  Cabin cabin;
  // 3.0e38 is just under the largest float, about 3.4e38, so even a modest product overflows to
  // infinity, and infinity minus infinity is not a number. A NaN fails both comparisons below, so
  // the range checks catch it too.
  CabinAudioParams p = cruise(3.0e38f);
  p.acceleration = 1.0e30f;
  p.wind_speed = 3.0e38f;
  p.texture_level = 1.0e30f;
  p.precipitation_mm = 3.0e38f;
  p.traffic_density = 1.0f;
  p.indicator = 1;
  cabin.publish(p);
  cabin.render(kRate, [&](float l, float r, const CabinFrame&) {
    ASSERT_TRUE(l >= -1.0f && l <= 1.0f) << l;
    ASSERT_TRUE(r >= -1.0f && r <= 1.0f) << r;
  });
}

}  // namespace
