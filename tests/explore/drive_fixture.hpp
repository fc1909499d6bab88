#pragma once

// Drives on the explore fixture: a fixed wall clock for the driving style,
// straight and bent routes built like every other route, and ticks of the
// manual clock.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "explore/drive.hpp"
#include "explore_fixture.hpp"
#include "map/geodesy.hpp"
#include "navigation/route.hpp"
#include "shell/tick.hpp"

namespace vl::explore::testing {

class FixedWallClock final : public WallClock {
 public:
  explicit FixedWallClock(std::uint64_t ns = 1700000000123456789ull) : ns(ns) {}
  std::uint64_t nanoseconds_since_epoch() override { return ns; }
  std::uint64_t ns;
};

// A style with round numbers, so that expected speeds can be worked out.
inline DrivingStyle plain_style() {
  DrivingStyle s;
  s.accel = 1.5;
  s.brake = 1.5;
  s.jerk = 2.0;
  s.corner_factor = 1.0;
  s.pace = 0.9;
  s.decision_delay = 1.0;
  s.coast_decel = 0.4;
  return s;
}

// Points every `step_m` or less along the legs, each leg given by its length
// and bearing, starting at `start`.
inline std::vector<Point> route_points(Point start, const std::vector<std::pair<double, double>>& legs,
                                       double step_m = 25.0) {
  std::vector<Point> points{start};
  Point at = start;
  for (const auto& [length, bearing] : legs) {
    const int n = std::max(1, static_cast<int>(std::ceil(length / step_m)));
    const Point leg_start = at;
    for (int i = 1; i <= n; ++i) {
      const double d = length * i / n;
      at = offset(leg_start, std::cos(bearing * kDegToRad) * d, std::sin(bearing * kDegToRad) * d);
      points.push_back(at);
    }
  }
  return points;
}

inline Route built_route(std::vector<Point> points, std::vector<Maneuver> maneuvers,
                         std::string name = "Park", std::optional<Point> destination = std::nullopt) {
  const Point to = destination.value_or(points.back());
  Result<Route> route = build_route(std::move(name), to, std::move(points), std::move(maneuvers));
  if (!route) throw std::runtime_error(route.error());
  return std::move(route).value();
}

// Due north from `start`, with a departure and an arrival.
inline Route north_route(Point start, double length_m, std::optional<Point> destination = std::nullopt) {
  return built_route(route_points(start, {{length_m, 0.0}}),
                     {{0.0, "Head north on Long Road", 0.0}, {length_m, "Arrive at Park", 0.0}}, "Park",
                     destination);
}

struct DriveFixture : Fixture {
  DriveFixture() {
    state.wall_clock = &wall_clock;
    state.speech.window_shown = true;
  }

  // Starts the drive from the route's first point.
  void start(Route route) {
    state.walk.lat = route.points.front().lat;
    state.walk.lon = route.points.front().lon;
    begin_drive(state, std::move(route), now());
  }
  // As start, with the style replaced and the moving-off delay spent.
  void start_rolling(Route route, DrivingStyle style = plain_style()) {
    start(std::move(route));
    state.drive.car->style = style;
    state.drive.car->start_delay_remaining = 0.0;
    sent();
    said();
  }
  void tick(std::chrono::milliseconds step = 100ms) {
    clock.advance(step);
    ui::on_timer_tick(state, now());
  }
  void run(std::chrono::milliseconds span) {
    for (auto t = 0ms; t < span; t += 100ms) tick();
  }

  FixedWallClock wall_clock;
};

}  // namespace vl::explore::testing
