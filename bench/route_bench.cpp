// The followed route's geometry on a 5,000-point walking route: projection
// after a move and the F step, each compared with the floor of one plain
// pass over the route's points that measures each with haversine_m,
// measured in the same run. The summary prints the ratios; the target is at
// most 3.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "common/format.hpp"
#include "map/geodesy.hpp"
#include "navigation/following.hpp"

namespace {

constexpr double kLat = 47.6;
constexpr double kLon = -122.33;
constexpr int kPoints = 5000;
constexpr double kDegPerM = 1.0 / 111194.92664455873;

// A small deterministic generator, so every run measures the same route.
struct Generator {
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  double unit() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<double>(s >> 11) * (1.0 / 9007199254740992.0);
  }
};

// A city walk: legs of 5 to 25 m whose direction wanders, a maneuver every
// 40 points.
const vl::Route& long_route() {
  static const vl::Route route = [] {
    Generator g;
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
    Generator g;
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

// Keeps the time per iteration of every run for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        seconds_[run.run_name.function_name] =
            run.real_accumulated_time / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    std::cout << "\nratios to the floor (target at most 3):\n";
    ratio("BM_ProjectOntoRoute", "BM_RoutePointsPlainPass");
    ratio("BM_ProjectOntoRouteFarHint", "BM_RoutePointsPlainPass");
    ratio("BM_FollowRouteStep", "BM_RoutePointsPlainPass");
    std::cout << "for scale:\n";
    ratio("BM_ProjectInWindow", "BM_RoutePointsPlainPass");
    ratio("BM_PointAtDistance", "BM_RoutePointsPlainPass");
  }

 private:
  void ratio(const std::string& query, const std::string& floor) const {
    const auto q = seconds_.find(query);
    const auto f = seconds_.find(floor);
    if (q == seconds_.end() || f == seconds_.end()) return;
    std::cout << "  " << query << " / " << floor << " = " << vl::format_fixed(q->second / f->second, 2)
              << "  (" << vl::format_fixed(q->second * 1e6, 2) << " us / "
              << vl::format_fixed(f->second * 1e6, 2) << " us)\n";
  }

  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
