// The virtual drive's step on a dense generated neighbourhood (10,000 roads
// of six points, 20,000 places, 200 mapped signals) along a 3 km route.
//
// The step should look only near the car, so it is compared with one plain
// pass over the area's road points that measures each with haversine_m. The
// summary prints the ratios; the goals are at most 0.05 for BM_DriveStep, the
// step of every tick (the road is sampled on one tick in ten), and at most
// 0.1 for BM_DriveStepWithRoadSample, a tick that samples the road, the
// dearest.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "bench_support.hpp"
#include "common/clock.hpp"
#include "common/format.hpp"
#include "explore/drive.hpp"
#include "map/geodesy.hpp"
#include "navigation/route.hpp"
#include "platform/native/memory_window.hpp"
#include "shell/tick.hpp"

namespace {

using namespace std::chrono_literals;
using vl::bench::FixedWallClock;
using vl::bench::StepClock;

constexpr double kLat = 47.6;
constexpr double kLon = -122.33;
constexpr int kRoads = 10000;
constexpr int kPointsPerRoad = 6;
constexpr int kPlaces = 20000;
constexpr int kSignals = 200;
constexpr double kRouteLengthM = 3000.0;

const char* const kClasses[] = {"residential", "primary", "footway", "service", "tertiary", "motorway", ""};

const vl::Area& dense_area() {
  static const vl::Area area = [] {
    vl::Area a;
    a.name = "Dense";
    a.version = 9;
    a.center = {kLat, kLon};
    a.radius = 5000;
    vl::bench::Generator g;
    for (int r = 0; r < kRoads; ++r) {
      vl::Road road;
      road.name = "Road " + std::to_string(r);
      road.highway = kClasses[r % 7];
      if (r % 5 == 0) road.maxspeed_kmh = 30.0 + (r % 4) * 10.0;
      double lat = kLat + g.offset(0.02);
      double lon = kLon + g.offset(0.03);
      for (int i = 0; i < kPointsPerRoad; ++i) {
        road.points.push_back({lat, lon});
        road.nodes.push_back(static_cast<std::uint64_t>(r) * kPointsPerRoad + i);
        lat += g.offset(0.0008);
        lon += g.offset(0.0012);
      }
      a.roads.push_back(std::move(road));
    }
    for (int p = 0; p < kPlaces; ++p) {
      vl::Place place;
      place.name = "Place " + std::to_string(p);
      place.kind = p % 10 ? "cafe" : "crossing";
      place.point = {kLat + g.offset(0.02), kLon + g.offset(0.03)};
      a.places.push_back(std::move(place));
    }
    for (int c = 0; c < kSignals; ++c)
      a.signalized_crossings.push_back({kLat + g.offset(0.02), kLon + g.offset(0.03)});
    return a;
  }();
  return area;
}

// Across the area from south-west to north-east, a point every 25 m and a
// turn every 300 m.
vl::Route dense_route() {
  std::vector<vl::Point> points;
  std::vector<vl::Maneuver> maneuvers{{0.0, "Head north east", 45.0}};
  const vl::Point start{kLat - 0.009, kLon - 0.012};
  constexpr double kMetresPerDegree = 111194.92664455873;
  for (double d = 0.0; d <= kRouteLengthM; d += 25.0) {
    const double zig = std::fmod(d, 600.0) < 300.0 ? 1.0 : -1.0;
    points.push_back(
        {start.lat + d / kMetresPerDegree * 0.7,
         start.lon + (d * 0.7 + zig * 20.0) / (kMetresPerDegree * std::cos(kLat * vl::kDegToRad))});
  }
  for (double at = 300.0; at < kRouteLengthM; at += 300.0) {
    maneuvers.push_back({at, static_cast<int>(at) % 600 ? "Turn right onto Road" : "Turn left onto Road",
                         static_cast<int>(at) % 600 ? 90.0 : 0.0});
  }
  maneuvers.push_back({kRouteLengthM, "Arrive at the place", 0.0});
  vl::Result<vl::Route> route = vl::build_route("Place", points.back(), points, maneuvers);
  return std::move(route).value();
}

// A drive under way on the dense area, with the signal wait on and live
// traffic off (no replies come back, so no request would be pending).
struct DenseDrive {
  DenseDrive() {
    state.window = &window;
    state.nvda = &speech;
    state.shell = &shell;
    state.clock = &clock;
    state.wall_clock = &wall_clock;
    state.speech.window_shown = true;
    state.area = dense_area();
    state.settings.signal_wait_seconds = 10;
    state.settings.live_traffic = false;
    vl::Route route = dense_route();
    state.walk.lat = route.points.front().lat;
    state.walk.lon = route.points.front().lon;
    vl::explore::begin_drive(state, std::move(route), clock.now());
    state.drive.car->start_delay_remaining = 0.0;
    state.drive.car->speed_kmh = 45.0;
    state.speech.transcript = vl::ui::Transcript{};
  }

  void step(bool sample_road) {
    clock.advance(100ms);
    vl::explore::DriveState& d = *state.drive.car;
    // Round and round the same stretch, never ending, never waiting.
    if (d.travelled_m > kRouteLengthM - 200.0) d.travelled_m = 100.0;
    d.signal_stop.reset();
    d.used_signals.clear();
    if (sample_road) d.last_road_sample_at = clock.now() - 1s;
    vl::explore::run_drive_step(state, clock.now());
    if (state.speech.transcript.entries().size() > 30) state.speech.transcript = vl::ui::Transcript{};
  }

  vl::native::MemoryWindow window;
  vl::native::RecordingSpeech speech;
  vl::native::RecordingShell shell;
  StepClock clock;
  FixedWallClock wall_clock;
  vl::ui::AppState state;
};

void BM_DriveStep(benchmark::State& state) {
  DenseDrive drive;
  for (auto _ : state) drive.step(false);
  benchmark::DoNotOptimize(drive.state.walk.lat);
}

void BM_DriveStepWithRoadSample(benchmark::State& state) {
  DenseDrive drive;
  for (auto _ : state) drive.step(true);
  benchmark::DoNotOptimize(drive.state.walk.lat);
}

// The floor: each road point of the area measured once with haversine_m.
void BM_RoadPointsPlainPass(benchmark::State& state) {
  const vl::Area& area = dense_area();
  std::int64_t i = 0;
  for (auto _ : state) {
    const double lat = kLat + 0.0001 * static_cast<double>(i % 50);
    ++i;
    double sum = 0;
    for (const vl::Road& road : area.roads) {
      for (const vl::Point& p : road.points) sum += vl::haversine_m(lat, kLon, p.lat, p.lon);
    }
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(BM_DriveStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DriveStepWithRoadSample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoadPointsPlainPass)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return vl::bench::run_with_ratios(argc, argv, [](const vl::bench::RatioReporter& r) {
    std::cout
        << "\nratios to one plain pass over the road points (goals: 0.05 a step, 0.1 with a road sample):\n";
    const double* floor = r.seconds("BM_RoadPointsPlainPass");
    for (const char* name : {"BM_DriveStep", "BM_DriveStepWithRoadSample"}) {
      const double* step = r.seconds(name);
      if (step == nullptr || floor == nullptr || *floor <= 0) continue;
      std::cout << "  " << name << " / BM_RoadPointsPlainPass = " << vl::format_fixed(*step / *floor, 3)
                << '\n';
    }
  });
}
