// Every key on a generated city: a jittered street grid whose streets share
// node ids at their crossings, named places of every category (a few mapped
// twice, metres apart), address points, nameless crossings in fours around
// junctions and signals at constant density, at 1x, 10x and 100x (about
// 2,000, 20,000 and 200,000 road points; 200, 2,000 and 20,000 places). Each
// key press runs through the real handlers on a full application state (the
// in-memory window, speech and shell). The list keys are timed again as the
// first press on a newly loaded map (BM_First...).
//
// Every processor time is reported as a ratio to one plain pass over the
// same map's road points (a haversine per point) in the same run. The goals at 100x:
// at most 0.1 for every key that asks about the position and for N, the
// first N of a map included, 1 for P, Enter on a category and B, 0.05 for the
// drive step; the map check among 500 cached areas, the first of a run
// included, at most one plain pass over one 1x map. A first P or Enter on a
// category labels the map's places (BM_AllLabelsOnce).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/file_writes.hpp"
#include "app/lists.hpp"
#include "app/map_index.hpp"
#include "common/format.hpp"
#include "data/store.hpp"
#include "explore/drive.hpp"
#include "explore/moving.hpp"
#include "explore/street_preview.hpp"
#include "keys_bench_city.hpp"
#include "map/geodesy.hpp"
#include "navigation/following.hpp"
#include "navigation/route.hpp"
#include "platform/native/system_posix.hpp"
#include "screens/place_lists.hpp"
#include "shell/key_routing.hpp"
#include "shell/list_actions.hpp"
#include "shell/walk_keys.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using keys_bench::App;
using keys_bench::app;
using keys_bench::City;
using keys_bench::city;
using keys_bench::data_dir;
using keys_bench::kLat;
using keys_bench::kLon;
using keys_bench::scale_of;
using keys_bench::use_data_dir;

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
    const auto row =
        std::find(a.state.lists.categories.begin(), a.state.lists.categories.end(), "Food and drink");
    a.window.set_list_selection(a.state.controls.places_list,
                                static_cast<int>(row - a.state.lists.categories.begin()));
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

// The first press of a list key on a newly loaded map: the index as the
// load leaves it (the fold of places alike made with it), asked nothing
// yet, so that what the key makes once per map (the counts, the labels) is
// timed with it. `before` runs untimed on the fresh map first.
template <class Before, class Press>
void first_press(benchmark::State& s, Before&& before, Press&& press_key) {
  App& a = app(scale_of(s));
  const vl::AreaIndex fresh(a.state.area);
  for (auto _ : s) {
    s.PauseTiming();
    a.state.map_index = std::make_shared<const vl::AreaIndex>(fresh);
    a.at(a.c.on_street);
    before(a);
    s.ResumeTiming();
    press_key(a);
  }
}

void first_key(benchmark::State& s, int k) {
  first_press(
      s, [](App&) {}, [k](App& a) { a.key(k); });
}

void BM_FirstCategories_N(benchmark::State& s) { first_key(s, 'N'); }
void BM_FirstAllPlaces_P(benchmark::State& s) { first_key(s, 'P'); }
void BM_FirstAroundMe_O(benchmark::State& s) { first_key(s, 'O'); }
void BM_FirstAheadOfMe_A(benchmark::State& s) { first_key(s, 'A'); }
void BM_FirstNearestPlaces_L(benchmark::State& s) { first_key(s, 'L'); }

// Enter on a category after the first N of the map.
void BM_FirstEnterOnCategory(benchmark::State& s) {
  first_press(
      s,
      [](App& a) {
        vl::ui::show_categories(a.state);
        const auto row =
            std::find(a.state.lists.categories.begin(), a.state.lists.categories.end(), "Food and drink");
        a.window.set_list_selection(a.state.controls.places_list,
                                    static_cast<int>(row - a.state.lists.categories.begin()));
      },
      [](App& a) {
        vl::ui::activate_selection(a.state);
        a.tidy();
      });
}

void BM_EnterOnRoadChoice(benchmark::State& s) {
  App& a = app(scale_of(s));
  for (auto _ : s) {
    s.PauseTiming();
    a.at(a.c.at_crossing);
    vl::ui::open_street_preview(a.state);
    a.window.set_list_selection(a.state.controls.places_list, 0);
    s.ResumeTiming();
    vl::ui::activate_selection(a.state);
    a.tidy();
  }
}

void BM_Follow_F(benchmark::State& s) {
  App& a = app(scale_of(s));
  for (auto _ : s) {
    s.PauseTiming();
    a.state.routes.active = vl::new_active_route(a.c.walk_route);
    a.at(a.c.walk_route.points.front());
    s.ResumeTiming();
    a.key('F');
  }
  a.state.routes.active.reset();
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

// What is made once per map: the index with the fold of places alike (and
// the labels that fold asks for), and every place's label.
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
  a.state.settings.signal_wait_seconds = 10;
  a.state.settings.live_traffic = false;
  const vl::Route& route = a.c.drive_route;
  a.at(route.points.front());
  vl::explore::begin_drive(a.state, route, a.clock.now());
  a.state.drive.car->start_delay_remaining = 0.0;
  a.state.drive.car->speed_kmh = 45.0;
  const double length = vl::route_length_m(route);
  for (auto _ : s) {
    a.clock.advance(100ms);
    vl::explore::DriveState& d = *a.state.drive.car;
    // Round and round the same stretch, never ending, never waiting.
    if (d.travelled_m > length - 200.0) d.travelled_m = 100.0;
    d.signal_stop.reset();
    d.used_signals.clear();
    vl::explore::run_drive_step(a.state, a.clock.now());
    if (a.state.speech.transcript.entries().size() > 30) a.state.speech.transcript = vl::ui::Transcript{};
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
// A fixed count: each first press waits on a fresh copy of the index.
BENCHMARK(BM_FirstCategories_N)->Apply(scales)->Iterations(40);
BENCHMARK(BM_FirstEnterOnCategory)->Apply(scales)->Iterations(40);
BENCHMARK(BM_FirstAllPlaces_P)->Apply(scales)->Iterations(40);
BENCHMARK(BM_FirstAroundMe_O)->Apply(scales)->Iterations(40);
BENCHMARK(BM_FirstAheadOfMe_A)->Apply(scales)->Iterations(40);
BENCHMARK(BM_FirstNearestPlaces_L)->Apply(scales)->Iterations(40);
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
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      // A fixed count of iterations is no part of the name looked up.
      std::string name = run.benchmark_name();
      name = name.substr(0, name.find("/iterations:"));
      seconds[name] = run.cpu_accumulated_time / static_cast<double>(run.iterations);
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
  const char* const names[] = {"BM_StepAlongStreet",   "BM_StepAfterJump",        "BM_Space",
                               "BM_AroundMe_O",        "BM_AheadOfMe_A",          "BM_NearestPlaces_L",
                               "BM_Categories_N",      "BM_EnterOnCategory",      "BM_AllPlaces_P",
                               "BM_FirstCategories_N", "BM_FirstEnterOnCategory", "BM_FirstAllPlaces_P",
                               "BM_FirstAroundMe_O",   "BM_FirstAheadOfMe_A",     "BM_FirstNearestPlaces_L",
                               "BM_StreetPreview_V",   "BM_EnterOnRoadChoice",    "BM_Snap_S",
                               "BM_Follow_F",          "BM_Bookmark_B",           "BM_DriveStep",
                               "BM_LoadAreaFile",      "BM_FirstBookmark_B",      "BM_MapIndex",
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
