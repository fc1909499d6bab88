/*
 * Checks how publish_cabin_params turns a CabinAudioParams into the atomic cells of
 * CabinAudioControls, and what a source makes of a bad value. A table of member pointers pairs
 * each float parameter with its cell, so the tests can loop over fields or pick one by name. The
 * first two tests publish into fresh controls and read the cell back. The last one plays two
 * cabins side by side and compares their samples bit for bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "ev_audio/cabin_controls.hpp"
#include "ev_audio/cabin_fixture.hpp"

namespace {

using vl::audio::CabinAudioControls;
using vl::audio::CabinAudioParams;
using vl::audio::publish_cabin_params;

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct FloatField {
  const char* name;
  float CabinAudioParams::*param;
  std::atomic<float> CabinAudioControls::*cell;
};

// The loops over fields cover just what is listed here, so a new float parameter needs a row of
// its own.
const FloatField kFields[] = {
    {"speed_kmh", &CabinAudioParams::speed_kmh, &CabinAudioControls::speed_kmh},
    {"acceleration", &CabinAudioParams::acceleration, &CabinAudioControls::acceleration},
    {"texture_level", &CabinAudioParams::texture_level, &CabinAudioControls::texture_level},
    {"road_roughness", &CabinAudioParams::road_roughness, &CabinAudioControls::road_roughness},
    {"volume", &CabinAudioParams::volume, &CabinAudioControls::volume},
    {"wind_speed", &CabinAudioParams::wind_speed, &CabinAudioControls::wind_speed},
    {"wind_direction", &CabinAudioParams::wind_direction, &CabinAudioControls::wind_direction},
    {"traffic_density", &CabinAudioParams::traffic_density, &CabinAudioControls::traffic_density},
    {"precipitation_mm", &CabinAudioParams::precipitation_mm, &CabinAudioControls::precipitation_mm},
};

const FloatField& field(const char* name) {
  for (const FloatField& f : kFields) {
    if (std::string_view(f.name) == name) return f;
  }
  // A mistyped name in a case stops the test here instead of checking some other field.
  throw std::logic_error(name);
}

TEST(CabinControls, StartAtZeroAndEachCellIsClampedAsItsRuleSays) {
  const CabinAudioControls fresh;
  for (const FloatField& f : kFields) EXPECT_EQ((fresh.*f.cell).load(), 0.0f) << f.name;
  EXPECT_EQ(fresh.indicator.load(), 0);
  EXPECT_EQ(fresh.audible.load(), 0u);

  struct Case {
    const char* name;
    float in;
    float out;
  };
  // Speed, wind speed and precipitation are floored at 0, roughness, volume and traffic density
  // are held to 0..1, and the rest pass unchanged: a wind direction of 725 isn't wrapped to 5.
  // Each result is the input itself, 0 or 1, so exact comparison is sound.
  const Case cases[] = {
      {"speed_kmh", -4.0f, 0.0f},
      {"speed_kmh", 187.5f, 187.5f},
      {"acceleration", -6.0f, -6.0f},
      {"acceleration", 2.5f, 2.5f},
      {"texture_level", 0.2f, 0.2f},
      {"texture_level", 3.0f, 3.0f},
      {"road_roughness", 1.7f, 1.0f},
      {"road_roughness", -0.1f, 0.0f},
      {"road_roughness", 0.08f, 0.08f},
      {"volume", -0.2f, 0.0f},
      {"volume", 1.3f, 1.0f},
      {"volume", 0.7f, 0.7f},
      {"wind_speed", -3.0f, 0.0f},
      {"wind_speed", 40.0f, 40.0f},
      {"wind_direction", -270.0f, -270.0f},
      {"wind_direction", 725.0f, 725.0f},
      {"traffic_density", 0.95f, 0.95f},
      {"traffic_density", 2.0f, 1.0f},
      {"traffic_density", -1.0f, 0.0f},
      {"precipitation_mm", -0.5f, 0.0f},
      {"precipitation_mm", 12.0f, 12.0f},
  };
  for (const Case& c : cases) {
    CabinAudioControls controls;
    CabinAudioParams p;
    p.*field(c.name).param = c.in;
    publish_cabin_params(controls, p);
    EXPECT_EQ((controls.*field(c.name).cell).load(kRelaxed), c.out) << c.name << " " << c.in;
  }

  // Only the sign survives: 5 becomes 1 and -3 becomes -1. Both ends of the int8 range are tried,
  // as -128 has no positive counterpart in that type.
  const std::pair<std::int8_t, std::int32_t> indicators[] = {{5, 1}, {-3, -1}, {0, 0}, {127, 1}, {-128, -1}};
  for (auto [in, out] : indicators) {
    CabinAudioControls controls;
    CabinAudioParams p;
    p.indicator = in;
    publish_cabin_params(controls, p);
    // Widened to int because a stream would print an int8_t as a character.
    EXPECT_EQ(controls.indicator.load(kRelaxed), out) << int{in};
  }
  CabinAudioControls controls;
  CabinAudioParams p;
  // The largest byte comes through as it is, not reduced to 1.
  p.audible = 255;
  publish_cabin_params(controls, p);
  EXPECT_EQ(controls.audible.load(kRelaxed), 255u);
}

TEST(CabinControls, ANonFiniteValueInAnyFieldPublishesZero) {
  for (const FloatField& f : kFields) {
    // An infinity isn't clamped to the nearer bound: a volume of +inf publishes 0, not 1.
    for (float bad : {kNaN, kInf, -kInf}) {
      CabinAudioControls controls;
      CabinAudioParams p = vl::testing::cruise(50.0f);
      p.*f.param = bad;
      publish_cabin_params(controls, p);
      EXPECT_EQ((controls.*f.cell).load(kRelaxed), 0.0f) << f.name << " " << bad;
    }
  }
}

// The fields the clamps pass through unchanged are the ones a NaN would
// otherwise carry into the source's smoothing, where it would stay for good.
TEST(CabinControls, ANaNInAPassThroughFieldSoundsAsZeroAndTheCabinCarriesOn) {
  for (const char* name : {"acceleration", "texture_level", "wind_direction"}) {
    vl::testing::Cabin with_nan, with_zero;
    CabinAudioParams bad = vl::testing::cruise(50.0f);
    // Set before the copy below, so both cabins get the same wind and differ in the named field
    // alone.
    bad.wind_speed = 30.0f;
    CabinAudioParams zero = bad;
    bad.*field(name).param = kNaN;
    zero.*field(name).param = 0.0f;
    with_nan.publish(bad);
    with_zero.publish(zero);
    // Both cabins render the same number of frames, which keeps them in step for the comparison
    // after the good values arrive.
    with_nan.render(4410);
    with_zero.render(4410);
    const CabinAudioParams good = vl::testing::cruise(50.0f);
    with_nan.publish(good);
    with_zero.publish(good);
    double energy = 0.0;
    bool same = true;
    // Left and right samples alternate, so this covers 22050 frames, half a second at 44100 a
    // second.
    for (int i = 0; i < 2 * 22050; ++i) {
      const float a = with_nan.source->next_sample();
      const float b = with_zero.source->next_sample();
      // Comparing bytes would also accept the same NaN on both sides; the energy check below rules
      // that out.
      same = same && std::memcmp(&a, &b, sizeof a) == 0;
      energy += double{a} * a;
    }
    EXPECT_TRUE(same) << name;
    // A NaN anywhere in the sum makes this comparison false, and two silent cabins fail it too.
    EXPECT_GT(std::sqrt(energy / (2 * 22050)), 1e-3) << name;
  }
}

}  // namespace
