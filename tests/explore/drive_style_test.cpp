/*
 * Pins the path from a seed to a driving style, so that one seed gives the same driver each time.
 * splitmix64_next advances the state passed to it, and sample_driving_style turns a seed into
 * seven bounded values.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "app/drive_state.hpp"

namespace vl::explore {
namespace {

TEST(DrivingStyle, SplitmixGivesTheReferenceSequence) {
  std::uint64_t state = 1234567;
  for (std::uint64_t expected : {6457827717110365317ull, 3203168211198807973ull, 9817491932198370423ull,
                                 4593380528125082431ull, 16408922859458223821ull}) {
    EXPECT_EQ(splitmix64_next(state), expected);
  }
  // A zero state must work too, since the generator adds its constant before mixing.
  state = 0;
  EXPECT_EQ(splitmix64_next(state), 0xe220a8397b1dcdafull);
}

TEST(DrivingStyle, SevenValuesFromAFixedSeed) {
  const std::uint64_t seed = 1700000000123456789ull;
  const std::array<double, 7> u = style_uniforms(seed);
  EXPECT_DOUBLE_EQ(u[0], 0.20880179110785757);
  EXPECT_DOUBLE_EQ(u[6], 0.8776155780254327);
  // For this seed jerk, pace and coast_decel lie at the same fraction, 0.5373, of their ranges:
  // 1.5 + 0.5373, 0.87 + 0.13 * 0.5373 and 0.3 + 0.3 * 0.5373.
  const DrivingStyle style = sample_driving_style(seed);
  EXPECT_DOUBLE_EQ(style.accel, 1.5275225618008283);
  EXPECT_DOUBLE_EQ(style.brake, 1.7508188755464293);
  EXPECT_DOUBLE_EQ(style.jerk, 2.0373444579423774);
  EXPECT_DOUBLE_EQ(style.corner_factor, 1.0412423723356523);
  EXPECT_DOUBLE_EQ(style.pace, 0.9398547795325091);
  EXPECT_DOUBLE_EQ(style.decision_delay, 0.9149624605877946);
  EXPECT_DOUBLE_EQ(style.coast_decel, 0.46120333738271324);
}

TEST(DrivingStyle, EveryValueStaysInItsRange) {
  // A fixed start makes the 20000 seeds the same on each run.
  std::uint64_t seeds = 42;
  for (int i = 0; i < 20000; ++i) {
    const DrivingStyle s = sample_driving_style(splitmix64_next(seeds));
    EXPECT_TRUE(s.accel >= 0.99 && s.accel <= 1.91) << s.accel;
    EXPECT_TRUE(s.brake >= 1.175 && s.brake <= 2.175) << s.brake;
    EXPECT_TRUE(s.jerk >= 1.5 && s.jerk < 2.5) << s.jerk;
    EXPECT_TRUE(s.corner_factor >= 0.78 && s.corner_factor <= 1.23) << s.corner_factor;
    EXPECT_TRUE(s.pace >= 0.87 && s.pace < 1.0) << s.pace;
    EXPECT_TRUE(s.decision_delay >= 0.41 && s.decision_delay <= 1.34) << s.decision_delay;
    EXPECT_TRUE(s.coast_decel >= 0.3 && s.coast_decel < 0.6) << s.coast_decel;
    // Stops at the first bad style instead of flooding the log.
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace vl::explore
