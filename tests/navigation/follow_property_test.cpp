// F walks every route to its end: seeded random walking routes that turn
// back on themselves, run round loops that cross their own path and hold
// steps of no length, followed with F of every step length as the walk view
// does, reach the end within a bounded number of presses, and the progress
// never falls back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "map/geodesy.hpp"
#include "navigation/following.hpp"

namespace vl {
namespace {

constexpr double kDegPerM = 1.0 / 111194.92664455873;
constexpr double kStepsM[] = {1, 5, 10, 25, 50, 100};

#ifdef VL_SANITIZED_BUILD
constexpr std::uint64_t kRoutes = 100;
#else
constexpr std::uint64_t kRoutes = 1000;
#endif

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  double between(double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(next() >> 11) * 0x1.0p-53;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t state_;
};

Point offset(const Point& from, double bearing_deg, double metres) {
  const double rad = bearing_deg * 0.017453292519943295;
  return {from.lat + std::cos(rad) * metres * kDegPerM,
          from.lon + std::sin(rad) * metres * kDegPerM / std::cos(from.lat * 0.017453292519943295)};
}

// Steps begin with a maneuver, as every route source gives them: a U-turn,
// a loop's corners and a step of no length each carry one.
class RouteMaker {
 public:
  explicit RouteMaker(Point start) : points_{start} { turn_here(); }

  void leg(double bearing, double metres) {
    points_.push_back(offset(points_.back(), bearing, metres));
    along_ += haversine_m(points_[points_.size() - 2], points_.back());
  }
  // Back along the last leg, to a point on it or to its start exactly.
  void back(double share) {
    const Point from = points_[points_.size() - 2];
    const Point to = points_.back();
    const Point target =
        share >= 1.0 ? from
                     : Point{to.lat + (from.lat - to.lat) * share, to.lon + (from.lon - to.lon) * share};
    points_.push_back(target);
    along_ += haversine_m(to, target);
  }
  void to(const Point& target) {
    along_ += haversine_m(points_.back(), target);
    points_.push_back(target);
  }
  void turn_here() { maneuvers_.push_back({along_, "Step " + std::to_string(maneuvers_.size()), 0.0}); }
  void repeat_point() { points_.push_back(points_.back()); }
  const Point& last() const { return points_.back(); }

  Route build() {
    maneuvers_.push_back({along_, "Reach the end of the walking route", 0.0});
    Result<Route> route = build_route("End", points_.back(), points_, maneuvers_);
    EXPECT_TRUE(route.ok()) << route.error();
    return route ? std::move(route).value() : Route{};
  }

 private:
  std::vector<Point> points_;
  std::vector<Maneuver> maneuvers_;
  double along_ = 0.0;
};

Route random_route(std::uint64_t seed) {
  Random rnd(seed);
  RouteMaker m({rnd.between(-60.0, 60.0), rnd.between(-170.0, 170.0)});
  double bearing = rnd.between(0.0, 360.0);
  m.leg(bearing, rnd.between(5.0, 80.0));
  const int features = 3 + rnd.below(6);
  for (int f = 0; f < features; ++f) {
    m.turn_here();
    switch (rnd.below(5)) {
      case 0:  // a U-turn, back part of the way or to the leg's start
        m.back(rnd.below(3) == 0 ? 1.0 : rnd.between(0.1, 0.95));
        bearing += 180.0;
        break;
      case 1: {  // a loop back to where it began, crossing on afterwards
        const Point start = m.last();
        const int corners = 2 + rnd.below(3);
        for (int c = 0; c < corners; ++c) {
          bearing += 360.0 / (corners + 1);
          m.leg(bearing, rnd.between(5.0, 60.0));
          m.turn_here();
        }
        m.to(start);
        m.turn_here();
        m.leg(bearing + rnd.between(-30.0, 30.0), rnd.between(5.0, 80.0));
        break;
      }
      case 2:  // a step of no length just before a turn
        m.turn_here();
        if (rnd.below(2) == 0) m.repeat_point();
        bearing += rnd.between(-150.0, 150.0);
        m.leg(bearing, rnd.between(5.0, 80.0));
        break;
      default:  // a plain turn, the leg sometimes bent on the way
        bearing += rnd.between(-150.0, 150.0);
        m.leg(bearing, rnd.between(5.0, 80.0));
        if (rnd.below(3) == 0) m.leg(bearing + rnd.between(-20.0, 20.0), rnd.between(5.0, 40.0));
        break;
    }
  }
  return m.build();
}

struct Walk {
  bool arrived = false;
  bool fell_back = false;
  int presses = 0;
};

// F presses until the arrival, each followed by the progress update a move
// makes: the projection with the hint F gives (where it put the walker),
// taken while on the route.
Walk follow_to_end(const Route& route, double step_m, int bound) {
  ActiveRoute active = new_active_route(route);
  Point at = route.points.front();
  active.progress_m = project_onto_route(route, at.lat, at.lon, 0.0).along_m;
  const double length = route_length_m(route);
  Walk walk;
  while (walk.presses < bound) {
    ++walk.presses;
    const RoutePose pose = follow_route_step(active, at.lat, at.lon, step_m);
    at = {pose.lat, pose.lon};
    const double progress = active.progress_m;
    const RouteProjection p = project_onto_route(route, at.lat, at.lon, pose.along_m);
    if (p.off_route_m > 30.0) continue;
    if (p.along_m < progress - 1e-6) walk.fell_back = true;
    active.progress_m = p.along_m;
    if (length - p.along_m <= 3.0 && haversine_m(at, route.points.back()) <= 10.0) {
      walk.arrived = true;
      return walk;
    }
  }
  return walk;
}

TEST(FollowProperty, FWalksEveryRouteToItsEndAndNeverFallsBack) {
  int trapped_routes = 0;
  std::vector<int> trapped_by_step(std::size(kStepsM), 0);
  std::string first_failure;
  for (std::uint64_t seed = 1; seed <= kRoutes; ++seed) {
    const Route route = random_route(seed);
    ASSERT_FALSE(route.points.empty());
    bool trapped = false;
    for (std::size_t s = 0; s < std::size(kStepsM); ++s) {
      // One press per maneuver, one per step of the way, and a last one.
      const int bound =
          static_cast<int>(route.maneuvers.size() + std::ceil(route_length_m(route) / kStepsM[s])) + 1;
      const Walk walk = follow_to_end(route, kStepsM[s], bound);
      if (walk.arrived && !walk.fell_back) continue;
      trapped = true;
      ++trapped_by_step[s];
      if (first_failure.empty()) {
        first_failure = "seed " + std::to_string(seed) + ", step " +
                        std::to_string(static_cast<int>(kStepsM[s])) + " m" +
                        (walk.arrived ? ": progress fell back"
                                      : ": no arrival after " + std::to_string(walk.presses) + " presses");
      }
    }
    trapped_routes += trapped ? 1 : 0;
  }
  std::string by_step;
  for (std::size_t s = 0; s < std::size(kStepsM); ++s) {
    by_step +=
        " " + std::to_string(static_cast<int>(kStepsM[s])) + " m: " + std::to_string(trapped_by_step[s]);
  }
  EXPECT_EQ(trapped_routes, 0) << trapped_routes << " of " << kRoutes
                               << " routes trapped F (by step:" << by_step << "); first: " << first_failure;
}

}  // namespace
}  // namespace vl
