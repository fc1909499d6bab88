// The followed route's geometry on a 5,000-point walking route: projection
// after a move and the F step, each compared with the floor of one plain
// pass over the route's points that measures each with haversine_m,
// measured in the same run. The summary prints the ratios; the target is at
// most 3.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "map/geodesy.hpp"
#include "navigation/following.hpp"

namespace {

constexpr double kLat = 47.6;
constexpr double kLon = -122.33;
constexpr int kPoints = 5000;
constexpr double kDegPerM = 1.0 / 111194.92664455873;

// A city walk: legs of 5 to 25 m whose direction wanders, a maneuver every
// 40 points.
const vl::Route& long_route() {
  static const vl::Route route = [] {
    vl::bench::Generator g;
    std::vector<vl::Point> points{{kLat, kLon}};
    double heading = 0.0;
    for (int i = 1; i < kPoints; ++i) {
      heading += (g.unit() - 0.5) * 1.2;
      const double step = (5.0 + 20.0 * g.unit()) * kDegPerM;
      const vl::Point& last = points.back();
      points.push_back({last.lat + step * std::cos(heading), last.lon + step * std::sin(heading) / 0.674});
    }
    std::vector<double> along{0.0};
    for (int i = 1; i < kPoints; ++i)
      along.push_back(along.back() + vl::haversine_m(points[i - 1], points[i]));
    std::vector<vl::Maneuver> maneuvers;
    for (int i = 0; i < kPoints; i += 40) maneuvers.push_back({along[i], "Turn", 0.0});
    const vl::Point end = points.back();
    auto built = vl::build_route("Bench", end, std::move(points), std::move(maneuvers));
    return std::move(built).value();
  }();
  return route;
}

struct Query {
  vl::Point position;
  double progress;
};

// Positions a few metres off the route at spread-out distances along it,
// with the walker's progress as the hint.
const std::vector<Query>& queries() {
  static const std::vector<Query> list = [] {
    const vl::Route& route = long_route();
    vl::bench::Generator g;
    std::vector<Query> out;
    for (int i = 0; i < 256; ++i) {
      const double along = g.unit() * route.distances.back();
      const vl::RoutePose pose = vl::point_at_distance(route, along);
      out.push_back(
          {{pose.lat + (g.unit() - 0.5) * 8 * kDegPerM, pose.lon + (g.unit() - 0.5) * 8 * kDegPerM}, along});
    }
    return out;
  }();
  return list;
}

void BM_ProjectOntoRoute(benchmark::State& state) {
  const vl::Route& route = long_route();
  std::size_t i = 0;
  for (auto _ : state) {
    const Query& q = queries()[i++ % queries().size()];
    benchmark::DoNotOptimize(vl::project_onto_route(route, q.position.lat, q.position.lon, q.progress));
  }
}

// A hint far from the position (the first projection of a restored route).
void BM_ProjectOntoRouteFarHint(benchmark::State& state) {
  const vl::Route& route = long_route();
  std::size_t i = 0;
  for (auto _ : state) {
    const Query& q = queries()[i++ % queries().size()];
    benchmark::DoNotOptimize(vl::project_onto_route(route, q.position.lat, q.position.lon, 0.0));
  }
}

void BM_FollowRouteStep(benchmark::State& state) {
  std::vector<vl::ActiveRoute> walkers;
  walkers.push_back(vl::new_active_route(long_route()));
  vl::ActiveRoute& walker = walkers.front();
  std::size_t i = 0;
  for (auto _ : state) {
    const Query& q = queries()[i++ % queries().size()];
    walker.progress_m = q.progress;
    benchmark::DoNotOptimize(vl::follow_route_step(walker, q.position.lat, q.position.lon, 10.0));
  }
}

// The floor: every route point measured once with haversine_m, least kept.
void BM_RoutePointsPlainPass(benchmark::State& state) {
  const vl::Route& route = long_route();
  std::size_t i = 0;
  for (auto _ : state) {
    const Query& q = queries()[i++ % queries().size()];
    double best = 1e300;
    for (const vl::Point& p : route.points) {
      const double d = vl::haversine_m(q.position.lat, q.position.lon, p.lat, p.lon);
      if (d < best) best = d;
    }
    benchmark::DoNotOptimize(best);
  }
}

// The drive's per-tick look-ahead, for scale: a 300 m window and a pose.
void BM_ProjectInWindow(benchmark::State& state) {
  const vl::Route& route = long_route();
  std::size_t i = 0;
  for (auto _ : state) {
    const Query& q = queries()[i++ % queries().size()];
    benchmark::DoNotOptimize(vl::project_in_window(route, q.position.lat, q.position.lon, q.progress, 300.0));
  }
}

void BM_PointAtDistance(benchmark::State& state) {
  const vl::Route& route = long_route();
  std::size_t i = 0;
  for (auto _ : state) {
    const Query& q = queries()[i++ % queries().size()];
    benchmark::DoNotOptimize(vl::point_at_distance(route, q.progress));
  }
}

BENCHMARK(BM_ProjectOntoRoute)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProjectOntoRouteFarHint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FollowRouteStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoutePointsPlainPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProjectInWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointAtDistance)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return vl::bench::run_with_ratios(argc, argv, [](const vl::bench::RatioReporter& r) {
    std::cout << "\nratios to the floor (target at most 3):\n";
    r.print_ratio("BM_ProjectOntoRoute", "BM_RoutePointsPlainPass", 2);
    r.print_ratio("BM_ProjectOntoRouteFarHint", "BM_RoutePointsPlainPass", 2);
    r.print_ratio("BM_FollowRouteStep", "BM_RoutePointsPlainPass", 2);
    std::cout << "for scale:\n";
    r.print_ratio("BM_ProjectInWindow", "BM_RoutePointsPlainPass", 2);
    r.print_ratio("BM_PointAtDistance", "BM_RoutePointsPlainPass", 2);
  });
}
