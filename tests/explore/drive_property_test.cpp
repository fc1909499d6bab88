// Every drive ends, and ends by braking: seeded random routes on generated
// street grids, with mapped signals, routes shorter than the arrival zone,
// U-turns and extreme but valid speeds, each driven to completion within a
// bounded time, arriving and reaching each signal stop at a walking pace,
// never slowing faster than the style brakes and taking each corner near its
// corner speed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drive_fixture.hpp"
#include "explore/drive_roads.hpp"
#include "support/data_dir.hpp"

namespace vl::explore {
namespace {

using namespace std::chrono_literals;
using testing::built_route;
using testing::DriveFixture;
using testing::offset;

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() { return splitmix64_next(state_); }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  double between(double lo, double hi) { return lo + (hi - lo) * unit(); }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  bool chance(double p) { return unit() < p; }

 private:
  std::uint64_t state_;
};

const char* const kClasses[] = {"motorway",      "trunk_link", "primary",      "tertiary", "residential",
                                "living_street", "service",    "unclassified", "footway",  ""};

struct Case {
  Area area;
  Route route;
  ui::Settings driving;
  std::uint64_t style_seed = 0;
  double bound_s = 0.0;
};

// A grid of n x n crossings `spacing` apart; the route walks it from node to
// node, sometimes turning back on itself.
Case make_case(std::uint64_t seed) {
  Random rnd(seed);
  Case c;
  const Point origin{rnd.between(-60.0, 60.0), rnd.between(-170.0, 170.0)};
  const int n = 6;
  const double spacing = rnd.between(15.0, 250.0);
  auto node = [&](int i, int j) { return offset(origin, i * spacing, j * spacing); };

  Area& area = c.area;
  area.name = "Grid " + std::to_string(seed);
  area.version = 9;
  area.center = node(n / 2, n / 2);
  area.radius = 100000.0;
  for (int line = 0; line < n; ++line) {
    for (bool rows : {true, false}) {
      Road road;
      road.name = (rows ? "Row " : "Column ") + std::to_string(line);
      road.highway = kClasses[rnd.below(10)];
      if (rnd.chance(0.3)) road.maxspeed_kmh = rnd.chance(0.5) ? rnd.between(5.0, 160.0) : 5.0;
      for (int k = 0; k < n; ++k) {
        road.points.push_back(rows ? node(line, k) : node(k, line));
        road.nodes.push_back(static_cast<std::uint64_t>(rows ? line * n + k : k * n + line));
      }
      area.roads.push_back(std::move(road));
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (rnd.chance(0.3)) area.signalized_crossings.push_back(offset(node(i, j), rnd.between(-10, 10), 0.0));
    }
  }
  const int places = rnd.below(40);
  for (int p = 0; p < places; ++p) {
    Place place;
    place.name = "Place " + std::to_string(p);
    place.kind = p % 3 ? "cafe" : "crossing";
    place.point = offset(origin, rnd.between(0, n * spacing), rnd.between(0, n * spacing));
    area.places.push_back(std::move(place));
  }

  ui::Settings& d = c.driving;
  d.signal_wait_seconds = static_cast<std::uint8_t>(rnd.chance(0.7) ? rnd.below(31) : 0);
  d.fallback = {rnd.between(10, 130), rnd.between(10, 130), rnd.between(10, 130),
                rnd.chance(0.5) ? 130.0 : 10.0};
  d.google_mode = rnd.chance(0.15);
  d.live_traffic = rnd.chance(0.5);
  c.style_seed = rnd.next();

  std::vector<Point> points;
  std::vector<Maneuver> maneuvers;
  if (rnd.chance(0.15)) {
    // Shorter than the arrival zone, down to the shortest route there is.
    const Point a = node(rnd.below(n), rnd.below(n));
    const double length = rnd.chance(0.3) ? 0.02 : rnd.between(0.05, 12.5);
    points = {a, offset(a, length, 0.0)};
    maneuvers = {{0.0, "Head north", 0.0}, {length, "Arrive at the place", 0.0}};
  } else {
    int i = rnd.below(n);
    int j = rnd.below(n);
    points.push_back(node(i, j));
    int di = 1;
    int dj = 0;
    const int legs = 1 + rnd.below(12);
    double along = 0.0;
    double bearing = 0.0;
    maneuvers.push_back({0.0, "Head off", 0.0});
    for (int leg = 0; leg < legs; ++leg) {
      const int turn = rnd.below(4);  // straight, left, right, back
      if (turn == 1) std::swap(di, dj), di = -di;
      if (turn == 2) std::swap(di, dj), dj = -dj;
      if (turn == 3) di = -di, dj = -dj;
      const int steps = 1 + rnd.below(3);
      if (i + di * steps < 0 || i + di * steps >= n || j + dj * steps < 0 || j + dj * steps >= n) {
        di = -di;
        dj = -dj;
      }
      if (i + di * steps < 0 || i + di * steps >= n || j + dj * steps < 0 || j + dj * steps >= n) continue;
      const double new_bearing = di == 1 ? 0.0 : di == -1 ? 180.0 : dj == 1 ? 90.0 : 270.0;
      if (leg > 0) {
        static const char* const kTexts[] = {"Continue on Row", "Turn left onto Column",
                                             "Turn right onto Row", "Make a U-turn",
                                             "At the roundabout, take the 2nd exit"};
        maneuvers.push_back({along, kTexts[turn == 0 && rnd.chance(0.2) ? 4 : turn], new_bearing});
      }
      bearing = new_bearing;
      for (int s = 0; s < steps; ++s) {
        i += di;
        j += dj;
        points.push_back(node(i, j));
        along += spacing;
      }
    }
    if (points.size() < 2) points.push_back(offset(points[0], spacing, 0.0));
    Route measured = built_route(points, {{0.0, "Head off", 0.0}});
    for (Maneuver& m : maneuvers) m.at = std::min(m.at, route_length_m(measured));
    maneuvers.push_back({route_length_m(measured), "Arrive at the place", bearing});
  }
  c.route = built_route(points, maneuvers, "Place");
  if (d.google_mode) {
    for (double at = 0.0; at < route_length_m(c.route); at += rnd.between(20, 400)) {
      c.route.cruise_speeds.emplace_back(at, rnd.between(15, 115));
    }
  }

  // The slowest goal: a 5 km/h limit at the least pace, then each signal's
  // wait and moving off, and a minute for starting and stopping.
  const double slowest_ms = 5.0 * 0.87 / 3.6;
  c.bound_s = route_length_m(c.route) / slowest_ms +
              static_cast<double>(area.signalized_crossings.size()) * (d.signal_wait_seconds + 2.0) + 60.0;
  return c;
}

#ifdef VL_SANITIZED_BUILD
// Every tick runs ten times slower there; the plain build runs all drives.
constexpr std::uint64_t kDrives = 100;
#else
constexpr std::uint64_t kDrives = 1000;
#endif
// The drives in slices of consecutive seeds, a test each, which ctest runs
// side by side.
constexpr int kSlices = 20;
static_assert(kDrives % kSlices == 0);

// The worst figures over a slice's drives, recorded with the test's result.
struct Worst {
  double arrival_kmh = 0.0;
  double signal_kmh = 0.0;
  double deceleration = 0.0;  // of the style's brake rate
  double corner = 0.0;        // of the corner speed
};

class DriveProperty : public ::testing::TestWithParam<int> {};

TEST_P(DriveProperty, EveryRandomDriveCompletesWithinItsBoundAndStopsByBraking) {
  ::vl::testing::DataDir data;
  double worst_share = 0.0;
  Worst worst;
  constexpr std::uint64_t kEach = kDrives / kSlices;
  const std::uint64_t first = static_cast<std::uint64_t>(GetParam()) * kEach + 1;
  for (std::uint64_t seed = first; seed < first + kEach; ++seed) {
    Case c = make_case(seed * 0x9e3779b97f4a7c15ull);
    DriveFixture f;
    f.place(c.area, c.route.points.front());
    f.state.settings = c.driving;
    f.wall_clock.ns = c.style_seed;
    f.start(c.route);
    ASSERT_TRUE(f.state.drive.car) << "seed " << seed;
    const DrivingStyle style = f.state.drive.car->style;
    const int max_ticks = static_cast<int>(c.bound_s * 10.0);
    int ticks = 0;
    Random late(seed);
    while (f.state.drive.car && ticks < max_ticks) {
      const double v = f.state.drive.car->speed_kmh;
      const double from_m = f.state.drive.car->travelled_m;
      const bool approaching = f.state.drive.car->signal_stop && !f.state.drive.car->signal_stop->waiting;
      // Now and then a tick comes late.
      const auto step = late.chance(0.01) ? 1700ms : 100ms;
      f.tick(step);
      ++ticks;
      const double dt = std::min(std::chrono::duration<double>(step).count(), kLongestStepS);
      // The speed the step reached, before a stop or the arrival took the car.
      ASSERT_FALSE(f.audio->cabin.empty()) << "seed " << seed;
      const double reached = f.audio->cabin.back().speed_kmh;
      if (!f.state.drive.car) {
        ASSERT_LE(reached, 5.0) << "seed " << seed << ": the arrival";
        worst.arrival_kmh = std::max(worst.arrival_kmh, reached);
        break;
      }
      const DriveState& d = *f.state.drive.car;
      ASSERT_TRUE(std::isfinite(d.speed_kmh) && std::isfinite(d.travelled_m) && std::isfinite(d.acceleration))
          << "seed " << seed;
      ASSERT_GE(d.speed_kmh, 0.0) << "seed " << seed;
      ASSERT_LE(d.acceleration, std::min(kLargestAcceleration, style.accel) + 1e-9) << "seed " << seed;
      ASSERT_TRUE(std::isfinite(f.state.walk.lat) && std::isfinite(f.state.walk.lon)) << "seed " << seed;

      const double deceleration = (v - d.speed_kmh) / (3.6 * dt);
      ASSERT_LE(deceleration, style.brake + 1e-9) << "seed " << seed << " at " << d.travelled_m << " m";
      worst.deceleration = std::max(worst.deceleration, deceleration / style.brake);
      if (approaching && d.signal_stop && d.signal_stop->waiting) {
        ASSERT_LE(reached, 5.0) << "seed " << seed << ": the signal stop at " << d.travelled_m << " m";
        worst.signal_kmh = std::max(worst.signal_kmh, reached);
      }
      const std::vector<Maneuver>& maneuvers = d.route.maneuvers;
      for (std::size_t i = 1; i < maneuvers.size(); ++i) {
        if (!(from_m < maneuvers[i].at && maneuvers[i].at <= d.travelled_m)) continue;
        const std::optional<double> corner = corner_speed(d.route, i, style.corner_factor);
        if (!corner || *corner == 0.0) continue;
        const double passed = std::max(v, d.speed_kmh);
        ASSERT_LE(passed, 1.15 * *corner)
            << "seed " << seed << ": " << maneuvers[i].text << " at " << maneuvers[i].at << " m";
        worst.corner = std::max(worst.corner, passed / *corner);
      }
      f.sent();
      f.said();
    }
    ASSERT_FALSE(f.state.drive.car) << "seed " << seed << ": not completed after " << ticks << " ticks, "
                                    << f.state.drive.car->travelled_m << " of " << route_length_m(c.route)
                                    << " m at " << f.state.drive.car->speed_kmh << " km/h";
    worst_share = std::max(worst_share, ticks / (c.bound_s * 10.0));
  }
  RecordProperty("worst_share_of_bound", std::to_string(worst_share));
  RecordProperty("worst_arrival_kmh", std::to_string(worst.arrival_kmh));
  RecordProperty("worst_signal_stop_kmh", std::to_string(worst.signal_kmh));
  RecordProperty("worst_deceleration_of_brake", std::to_string(worst.deceleration));
  RecordProperty("worst_corner_of_corner_speed", std::to_string(worst.corner));
}

INSTANTIATE_TEST_SUITE_P(Slices, DriveProperty, ::testing::Range(0, kSlices));

}  // namespace
}  // namespace vl::explore
