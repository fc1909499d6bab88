// Every key on a generated city: a jittered street grid whose streets share
// node ids at their crossings, named places of every category, address
// points, crossings and signals at constant density, at 1x, 10x and 100x
// (about 2,000, 20,000 and 200,000 road points; 200, 2,000 and 20,000
// places). Each key press runs through the real handlers on a full
// application state (the in-memory window, speech and shell).
//
// Every processor time is reported as a ratio to one plain pass over the
// same map's road points (a haversine per point) in the same run. The goals at 100x:
// at most 0.1 for every key that asks about the position, 1 for P, Enter on
// a category and B, 0.05 for the drive step; the map check among 500 cached
// areas, the first of a run included, at most one plain pass over one 1x map.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/app_state.hpp"
#include "app/file_writes.hpp"
#include "app/lists.hpp"
#include "app/map_index.hpp"
#include "bench_support.hpp"
#include "common/clock.hpp"
#include "common/format.hpp"
#include "data/store.hpp"
#include "explore/drive.hpp"
#include "explore/moving.hpp"
#include "explore/street_preview.hpp"
#include "map/demo.hpp"
#include "map/geodesy.hpp"
#include "navigation/following.hpp"
#include "navigation/route.hpp"
#include "platform/native/memory_window.hpp"
#include "screens/place_lists.hpp"
#include "shell/key_routing.hpp"
#include "shell/list_actions.hpp"
#include "shell/walk_keys.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr double kLat = 47.6;
constexpr double kLon = -122.33;
constexpr double kBlockM = 100.0;
constexpr int kPointsPerBlock = 4;  // the crossing and three between
constexpr int kBlocksPerWay = 4;    // streets are split into ways
constexpr int kPlacesPer1x = 200;
constexpr double kMetresPerDegree = 111194.92664455873;

struct Kind {
  const char* kind;
  const char* group;  // empty: derived from the kind
};
const Kind kKinds[] = {
    {"cafe", ""},
    {"restaurant", ""},
    {"supermarket", ""},
    {"bakery", ""},
    {"pharmacy", ""},
    {"clinic", ""},
    {"bus stop", ""},
    {"station", ""},
    {"park", ""},
    {"playground", ""},
    {"museum", "Sights"},
    {"bank", "Community and services"},
    {"office", "Workplaces"},
    {"yes", ""},
    {"address", ""},
    {"address", ""},
    {"crossing", "Crossings"},
    {"library", "Community and services"},
    {"pub", ""},
    {"clothes", ""},
};

int lines_for(int scale) { return static_cast<int>(std::lround(16.0 * std::sqrt(scale))); }

struct City {
  vl::Area area;
  int lines = 0;
  vl::Point on_street;    // mid-block on a street near the centre
  vl::Point at_crossing;  // a few metres from a crossing near the centre
  vl::Point off_street;   // 30 m from the nearest street
  std::vector<vl::Point> jumps;
  vl::Route walk_route;
  vl::Route drive_route;
};

vl::Point at_metres(double north, double east) {
  return {kLat + north / kMetresPerDegree, kLon + east / (kMetresPerDegree * std::cos(kLat * vl::kDegToRad))};
}

vl::Route route_along(const std::vector<vl::Point>& points, double bearing) {
  std::vector<vl::Maneuver> maneuvers{{0.0, "Head east", bearing}};
  vl::Result<vl::Route> route = vl::build_route("Place", points.back(), points, std::move(maneuvers));
  return std::move(route).value();
}

City make_city(int scale) {
  City c;
  const int n = lines_for(scale);
  c.lines = n;
  vl::bench::Generator g;
  // Crossing (i, j): row i north, column j east.
  std::vector<std::vector<vl::Point>> cross(n, std::vector<vl::Point>(n));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j)
      cross[i][j] = at_metres(i * kBlockM + g.offset(20.0), j * kBlockM + g.offset(20.0));
  }
  auto crossing_node = [&](int i, int j) { return static_cast<std::uint64_t>(i) * n + j + 1; };
  std::uint64_t next_node = static_cast<std::uint64_t>(n) * n + 10;
  vl::Area& a = c.area;
  a.name = "City " + std::to_string(scale) + "x";
  a.version = 9;
  const double half = (n - 1) * kBlockM / 2.0;
  a.center = at_metres(half, half);
  a.radius = half * 1.5 + 600.0;
  for (int line = 0; line < n; ++line) {
    for (bool rows : {true, false}) {
      const std::string name = (rows ? "Street " : "Avenue ") + std::to_string(line);
      for (int first = 0; first + 1 < n; first += kBlocksPerWay) {
        vl::Road road;
        road.name = name;
        road.highway = line % 5 == 0 ? "primary" : "residential";
        if (line % 5 == 0) road.maxspeed_kmh = 50.0;
        const int last = std::min(first + kBlocksPerWay, n - 1);
        for (int k = first; k <= last; ++k) {
          const vl::Point p = rows ? cross[line][k] : cross[k][line];
          road.points.push_back(p);
          road.nodes.push_back(rows ? crossing_node(line, k) : crossing_node(k, line));
          if (k == last) break;
          const vl::Point q = rows ? cross[line][k + 1] : cross[k + 1][line];
          for (int s = 1; s < kPointsPerBlock; ++s) {
            const double t = static_cast<double>(s) / kPointsPerBlock;
            road.points.push_back({p.lat + (q.lat - p.lat) * t + g.offset(0.00002),
                                   p.lon + (q.lon - p.lon) * t + g.offset(0.00002)});
            road.nodes.push_back(next_node++);
          }
        }
        a.roads.push_back(std::move(road));
      }
    }
  }
  const int places = kPlacesPer1x * scale;
  for (int p = 0; p < places; ++p) {
    const Kind& kind = kKinds[p % std::size(kKinds)];
    vl::Place place;
    place.kind = kind.kind;
    place.group = kind.group;
    const int row = static_cast<int>(g.unit() * n) % n;
    const int col = static_cast<int>(g.unit() * n) % n;
    if (place.kind == "crossing") {
      place.name = "Crossing";
      place.point = cross[row][col];
    } else {
      place.point = at_metres(g.unit() * (n - 1) * kBlockM, g.unit() * (n - 1) * kBlockM);
      if (place.kind == "address") {
        place.name = std::to_string(1 + p % 200) + " Street " + std::to_string(row);
      } else {
        place.name = std::string(kind.kind) + " " + std::to_string(p);
        if (p % 2 == 0) place.street = "Avenue " + std::to_string(col);
        if (p % 7 == 0) place.description = "A place worth a visit.";
      }
    }
    a.places.push_back(std::move(place));
  }
  for (int s = 0; s < n * n / 8; ++s)
    a.signalized_crossings.push_back(
        cross[static_cast<int>(g.unit() * n) % n][static_cast<int>(g.unit() * n) % n]);
  a = vl::normalize_area_places(std::move(a));

  const int mid = n / 2;
  const vl::Point& p0 = cross[mid][mid];
  const vl::Point& p1 = cross[mid][mid + 1];
  c.on_street = {(p0.lat + p1.lat) / 2, (p0.lon + p1.lon) / 2};
  c.at_crossing = {p0.lat + 5.0 / kMetresPerDegree, p0.lon};
  c.off_street = {c.on_street.lat + 30.0 / kMetresPerDegree, c.on_street.lon};
  for (int k = 0; k < 64; ++k) {
    const vl::Point& q =
        cross[1 + static_cast<int>(g.unit() * (n - 2))][1 + static_cast<int>(g.unit() * (n - 2))];
    c.jumps.push_back({q.lat + g.offset(0.0004), q.lon + g.offset(0.0006)});
  }
  // Along the middle street, east as far as the grid goes (at most 3 km).
  std::vector<vl::Point> street;
  for (int k = 1; k < n - 1 && k <= 31; ++k) street.push_back(cross[mid][k]);
  c.walk_route = route_along(street, 90.0);
  c.drive_route = route_along(street, 90.0);
  return c;
}

const City& city(int scale) {
  static std::map<int, std::unique_ptr<City>> cities;
  std::unique_ptr<City>& c = cities[scale];
  if (!c) c = std::make_unique<City>(make_city(scale));
  return *c;
}

class StepClock final : public vl::MonotonicClock {
 public:
  time_point now() override { return now_; }
  void sleep_for(duration d) override { now_ += d; }
  void advance(duration d) { now_ += d; }

 private:
  time_point now_{std::chrono::hours(1)};
};

class FixedWallClock final : public vl::explore::WallClock {
 public:
  std::uint64_t nanoseconds_since_epoch() override { return 1700000000123456789ull; }
};

const fs::path& data_dir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("vl_keys_bench_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

void use_data_dir(const fs::path& dir) { ::setenv("VANTERLOOK_DATA", dir.string().c_str(), 1); }

// The application as a user has it: window shown, sound on, the city
// loaded and the position on a street near its centre.
struct App {
  explicit App(int scale) : c(city(scale)) {
    state.window = &window;
    state.nvda = &speech;
    state.shell = &shell;
    state.clock = &clock;
    state.wall_clock = &wall_clock;
    state.window_shown = true;
    state.area = c.area;
    state.lat = c.on_street.lat;
    state.lon = c.on_street.lon;
    state.heading = 90.0;
    // The index of the map in use, made once per map (BM_MapIndex).
    vl::ui::map_index(state);
  }

  void at(const vl::Point& p) {
    state.lat = p.lat;
    state.lon = p.lon;
  }

  void key(int k, bool shift = false) {
    vl::explore::handle_walk_key(state, k, shift, clock.now());
    tidy();
  }

  // Keeps what the stand-ins record from growing without bound.
  void tidy() {
    clock.advance(10s);
    if (speech.spoken.size() > 64) speech.spoken.clear();
    if (state.transcript.entries().size() > 64) state.transcript = vl::ui::Transcript{};
    if (state.undo_history.size() > 64) state.undo_history.clear();
    if (window.log.size() > 64) window.log.clear();
  }

  const City& c;
  vl::native::MemoryWindow window;
  vl::native::RecordingSpeech speech;
  vl::native::RecordingShell shell;
  StepClock clock;
  FixedWallClock wall_clock;
  vl::ui::AppState state;
};

App& app(int scale) {
  static std::map<int, std::unique_ptr<App>> apps;
  std::unique_ptr<App>& a = apps[scale];
  if (!a) a = std::make_unique<App>(scale);
  use_data_dir(data_dir());
  return *a;
}

int scale_of(const benchmark::State& s) { return static_cast<int>(s.range(0)); }

void BM_PlainPass(benchmark::State& s) {
  const vl::Area& area = city(scale_of(s)).area;
  std::int64_t i = 0;
  for (auto _ : s) {
    const double lat = kLat + 0.0001 * static_cast<double>(i++ % 50);
    double sum = 0;
    for (const vl::Road& road : area.roads) {
      for (const vl::Point& p : road.points) sum += vl::haversine_m(lat, kLon, p.lat, p.lon);
    }
    benchmark::DoNotOptimize(sum);
  }
}

void BM_StepAlongStreet(benchmark::State& s) {
  App& a = app(scale_of(s));
  for (auto _ : s) {
    a.at(a.c.on_street);
    a.key(vl::ui::VK_RIGHT_KEY);
  }
}

void BM_StepAfterJump(benchmark::State& s) {
  App& a = app(scale_of(s));
  std::size_t k = 0;
  for (auto _ : s) {
    s.PauseTiming();
    const vl::Point& to = a.c.jumps[k++ % a.c.jumps.size()];
    vl::explore::move_to(a.state, to.lat, to.lon, 90.0, a.clock.now());
    a.tidy();
    s.ResumeTiming();
    a.key(vl::ui::VK_RIGHT_KEY);
  }
}

// A key pressed again and again where the position is.
void press(benchmark::State& s, int k, const vl::Point City::*where) {
  App& a = app(scale_of(s));
  // What is made once per map (labels, counts) is made before the timing.
  a.at(a.c.*where);
  a.key(k);
  for (auto _ : s) {
    a.at(a.c.*where);
    a.key(k);
  }
}

void BM_Space(benchmark::State& s) { press(s, ' ', &City::on_street); }
void BM_AroundMe_O(benchmark::State& s) { press(s, 'O', &City::on_street); }
void BM_AheadOfMe_A(benchmark::State& s) { press(s, 'A', &City::on_street); }
void BM_NearestPlaces_L(benchmark::State& s) { press(s, 'L', &City::on_street); }
void BM_Categories_N(benchmark::State& s) { press(s, 'N', &City::on_street); }
void BM_AllPlaces_P(benchmark::State& s) { press(s, 'P', &City::on_street); }
void BM_StreetPreview_V(benchmark::State& s) { press(s, 'V', &City::at_crossing); }
void BM_Snap_S(benchmark::State& s) { press(s, 'S', &City::off_street); }

void BM_EnterOnCategory(benchmark::State& s) {
  App& a = app(scale_of(s));
  auto pick = [&] {
    a.at(a.c.on_street);
    vl::ui::show_categories(a.state);
    const auto row = std::find(a.state.categories.begin(), a.state.categories.end(), "Food and drink");
    a.window.set_list_selection(a.state.places_list, static_cast<int>(row - a.state.categories.begin()));
  };
  // The labels, made once per map, are made before the timing.
  pick();
  vl::ui::activate_selection(a.state);
  for (auto _ : s) {
    s.PauseTiming();
    pick();
    s.ResumeTiming();
    vl::ui::activate_selection(a.state);
    a.tidy();
  }
}

void BM_EnterOnRoadChoice(benchmark::State& s) {
  App& a = app(scale_of(s));
  for (auto _ : s) {
    s.PauseTiming();
    a.at(a.c.at_crossing);
    vl::ui::open_street_preview(a.state);
    a.window.set_list_selection(a.state.places_list, 0);
    s.ResumeTiming();
    vl::ui::activate_selection(a.state);
    a.tidy();
  }
}

void BM_Follow_F(benchmark::State& s) {
  App& a = app(scale_of(s));
  for (auto _ : s) {
    s.PauseTiming();
    a.state.route = vl::new_active_route(a.c.walk_route);
    a.at(a.c.walk_route.points.front());
    s.ResumeTiming();
    a.key('F');
  }
  a.state.route.reset();
}

void BM_Bookmark_B(benchmark::State& s) {
  App& a = app(scale_of(s));
  a.at(a.c.on_street);
  a.key('B');  // the area's text, made once per map (BM_FirstBookmark_B)
  for (auto _ : s) {
    s.PauseTiming();
    std::error_code ec;
    fs::remove(data_dir() / "bookmarks.json", ec);
    a.at(a.c.on_street);
    s.ResumeTiming();
    a.key('B');
  }
}

// The first B on a map, which writes the area's text out: on the program's
// save thread, as the program does, so that what is timed is the key's own
// thread, the press and what the tick does when the save is made (waiting
// for the save costs that thread no processor time).
void BM_FirstBookmark_B(benchmark::State& s) {
  for (auto _ : s) {
    s.PauseTiming();
    auto a = std::make_unique<App>(scale_of(s));
    a->state.file_writes = std::make_shared<vl::ui::FileWrites>();
    use_data_dir(data_dir());
    // A list that grew with every run would make each press cost more.
    std::error_code ec;
    fs::remove(data_dir() / "bookmarks.json", ec);
    a->at(a->c.on_street);
    s.ResumeTiming();
    a->key('B');
    vl::ui::finish_file_writes(a->state);
    s.PauseTiming();
    if (a->speech.spoken.empty() ||
        a->speech.spoken.back().find("saved for offline use") == std::string::npos) {
      s.SkipWithError("B did not save");
    }
    a.reset();
    s.ResumeTiming();
  }
}

// What is made once per map: the index, and every place's label.
void BM_MapIndex(benchmark::State& s) {
  const vl::Area& area = city(scale_of(s)).area;
  for (auto _ : s) benchmark::DoNotOptimize(vl::AreaIndex(area));
}

void BM_AllLabelsOnce(benchmark::State& s) {
  const vl::Area& area = city(scale_of(s)).area;
  for (auto _ : s) {
    s.PauseTiming();
    auto index = std::make_unique<vl::AreaIndex>(area);
    s.ResumeTiming();
    for (std::size_t i = 0; i < area.places.size(); ++i) benchmark::DoNotOptimize(index->own_label(area, i));
    s.PauseTiming();
    index.reset();
    s.ResumeTiming();
  }
}

void BM_DriveStep(benchmark::State& s) {
  App a(scale_of(s));
  a.state.driving.signal_wait_seconds = 10;
  a.state.driving.live_traffic = false;
  const vl::Route& route = a.c.drive_route;
  a.at(route.points.front());
  vl::explore::begin_drive(a.state, route, a.clock.now());
  a.state.drive->start_delay_remaining = 0.0;
  a.state.drive->speed_kmh = 45.0;
  const double length = vl::route_length_m(route);
  for (auto _ : s) {
    a.clock.advance(100ms);
    vl::explore::DriveState& d = *a.state.drive;
    // Round and round the same stretch, never ending, never waiting.
    if (d.travelled_m > length - 200.0) d.travelled_m = 100.0;
    d.signal_stop.reset();
    d.used_signals.clear();
    vl::explore::run_drive_step(a.state, a.clock.now());
    if (a.state.transcript.entries().size() > 30) a.state.transcript = vl::ui::Transcript{};
  }
}

void BM_LoadAreaFile(benchmark::State& s) {
  const int scale = scale_of(s);
  app(scale);
  const std::string name = "area_v9_bench_" + std::to_string(scale) + ".json";
  if (!vl::save_area_cache(name, city(scale).area)) s.SkipWithError("cannot write the area file");
  for (auto _ : s) benchmark::DoNotOptimize(vl::load_area_cache(name));
}

// 500 cached 1x areas, none of them around the position checked, written
// weeks ago as in a data folder long in use, and the list of them beside.
const fs::path& cache500() {
  static const fs::path dir = [] {
    fs::path d = data_dir() / "cache500";
    fs::create_directories(d);
    use_data_dir(d);
    vl::Area area = city(1).area;
    for (int k = 0; k < 500; ++k) {
      area.center = {10.0 + (k / 25) * 0.5, 20.0 + (k % 25) * 0.5};
      (void)vl::save_area_cache(vl::area_cache_name("v9", area.center), area);
    }
    return d;
  }();
  use_data_dir(dir);
  static const auto then = fs::file_time_type::clock::now() - std::chrono::hours(24 * 21);
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) fs::last_write_time(e.path(), then);
  vl::forget_cached_area_list();
  benchmark::DoNotOptimize(vl::find_cached_area({kLat, kLon}, "area_v9_"));
  // Untouched since, as later in a run: writing the list moved its time.
  fs::last_write_time(dir, then);
  return dir;
}

// A later check of a run.
void BM_MapCheck500Areas(benchmark::State& s) {
  cache500();
  benchmark::DoNotOptimize(vl::find_cached_area({kLat, kLon}, "area_v9_"));
  for (auto _ : s) benchmark::DoNotOptimize(vl::find_cached_area({kLat, kLon}, "area_v9_"));
  use_data_dir(data_dir());
}

// The first check of a run: the list file read, the folder listed, no area read.
void BM_MapCheck500AreasFirst(benchmark::State& s) {
  cache500();
  for (auto _ : s) {
    vl::forget_cached_area_list();
    benchmark::DoNotOptimize(vl::find_cached_area({kLat, kLon}, "area_v9_"));
  }
  use_data_dir(data_dir());
}

// The first check of a run without the list file: every area read, the list written.
void BM_MapCheck500AreasRebuild(benchmark::State& s) {
  const fs::path& dir = cache500();
  for (auto _ : s) {
    s.PauseTiming();
    fs::remove(dir / vl::kAreaListFileName);
    vl::forget_cached_area_list();
    s.ResumeTiming();
    benchmark::DoNotOptimize(vl::find_cached_area({kLat, kLon}, "area_v9_"));
  }
  use_data_dir(data_dir());
}

void scales(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_PlainPass)->Apply(scales);
BENCHMARK(BM_StepAlongStreet)->Apply(scales);
BENCHMARK(BM_StepAfterJump)->Apply(scales);
BENCHMARK(BM_Space)->Apply(scales);
BENCHMARK(BM_AroundMe_O)->Apply(scales);
BENCHMARK(BM_AheadOfMe_A)->Apply(scales);
BENCHMARK(BM_NearestPlaces_L)->Apply(scales);
BENCHMARK(BM_Categories_N)->Apply(scales);
BENCHMARK(BM_EnterOnCategory)->Apply(scales);
BENCHMARK(BM_AllPlaces_P)->Apply(scales);
BENCHMARK(BM_StreetPreview_V)->Apply(scales);
BENCHMARK(BM_EnterOnRoadChoice)->Apply(scales);
BENCHMARK(BM_Snap_S)->Apply(scales);
BENCHMARK(BM_Follow_F)->Apply(scales);
BENCHMARK(BM_Bookmark_B)->Apply(scales);
BENCHMARK(BM_DriveStep)->Apply(scales);
BENCHMARK(BM_LoadAreaFile)->Apply(scales);
BENCHMARK(BM_MapCheck500Areas)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapCheck500AreasFirst)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapCheck500AreasRebuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstBookmark_B)->Apply(scales);
BENCHMARK(BM_MapIndex)->Apply(scales);
BENCHMARK(BM_AllLabelsOnce)->Apply(scales);

// Processor seconds per iteration by the full name of each run
// ("BM_Space/10"): on a busy machine they hold where the real time does not.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        seconds[run.benchmark_name()] = run.cpu_accumulated_time / static_cast<double>(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  vl::install_system_services(vl::native::posix_system());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Reporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  auto seconds = [&](const std::string& name) -> const double* {
    const auto it = r.seconds.find(name);
    return it == r.seconds.end() ? nullptr : &it->second;
  };
  std::cout << "\nratios to one plain pass over the same map's road points (1x, 10x, 100x):\n";
  const char* const names[] = {"BM_StepAlongStreet", "BM_StepAfterJump",     "BM_Space",
                               "BM_AroundMe_O",      "BM_AheadOfMe_A",       "BM_NearestPlaces_L",
                               "BM_Categories_N",    "BM_EnterOnCategory",   "BM_AllPlaces_P",
                               "BM_StreetPreview_V", "BM_EnterOnRoadChoice", "BM_Snap_S",
                               "BM_Follow_F",        "BM_Bookmark_B",        "BM_DriveStep",
                               "BM_LoadAreaFile",    "BM_FirstBookmark_B",   "BM_MapIndex",
                               "BM_AllLabelsOnce"};
  for (const char* name : names) {
    std::string line = std::string("  ") + name;
    bool any = false;
    for (int scale : {1, 10, 100}) {
      const std::string suffix = "/" + std::to_string(scale);
      const double* t = seconds(name + suffix);
      const double* floor = seconds("BM_PlainPass" + suffix);
      line += "  ";
      if (t == nullptr || floor == nullptr || *floor <= 0) {
        line += "-";
        continue;
      }
      line += vl::format_fixed(*t / *floor, 3);
      any = true;
    }
    if (any) std::cout << line << '\n';
  }
  const double* floor1 = seconds("BM_PlainPass/1");
  for (const char* name : {"BM_MapCheck500Areas", "BM_MapCheck500AreasFirst", "BM_MapCheck500AreasRebuild"}) {
    const double* check = seconds(name);
    if (check != nullptr && floor1 != nullptr && *floor1 > 0)
      std::cout << "  " << name << " / BM_PlainPass/1 = " << vl::format_fixed(*check / *floor1, 3) << '\n';
  }
  std::error_code ec;
  fs::remove_all(data_dir(), ec);
  benchmark::Shutdown();
  return 0;
}
