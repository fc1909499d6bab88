/*
 * Derives a driver's style from a single 64-bit seed. splitmix64_next yields the random outputs,
 * style_uniforms scales seven of them to between 0 and 1, and sample_driving_style mixes those
 * into the factors, so the same seed gives the same style.
 */
#include "app/drive_state.hpp"

#include <chrono>

namespace vl::explore {

namespace {

class SystemWallClock final : public WallClock {
 public:
  std::uint64_t nanoseconds_since_epoch() override {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
  }
};

}  // namespace

std::uint64_t splitmix64_next(std::uint64_t& state) {
  state += 0x9e3779b97f4a7c15ull;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

std::array<double, 7> style_uniforms(std::uint64_t seed) {
  std::array<double, 7> u{};
  std::uint64_t state = seed;
  // Dropping 11 bits leaves 53, which a double holds exactly, so no value rounds up to 1.
  for (double& value : u) value = static_cast<double>(splitmix64_next(state) >> 11) * 0x1.0p-53;
  return u;
}

DrivingStyle sample_driving_style(std::uint64_t seed) {
  const std::array<double, 7> u = style_uniforms(seed);
  // One shared briskness moves all the factors together; u[3] to u[6] add small variations of
  // their own. With every value at 0.5, accel is 1.45 and decision_delay 0.875.
  const double s = (u[0] + u[1] + u[2]) / 3.0;
  DrivingStyle style;
  style.accel = 1.05 + 0.8 * s + 0.12 * (u[3] - 0.5);
  style.brake = 1.25 + 0.85 * s + 0.15 * (u[4] - 0.5);
  style.jerk = 1.5 + s;
  style.corner_factor = 0.82 + 0.37 * s + 0.08 * (u[5] - 0.5);
  style.pace = 0.87 + 0.13 * s;
  style.decision_delay = 1.25 - 0.75 * s + 0.18 * (u[6] - 0.5);
  style.coast_decel = 0.3 + 0.3 * s;
  return style;
}

WallClock& system_wall_clock() {
  static SystemWallClock clock;
  return clock;
}

}  // namespace vl::explore
