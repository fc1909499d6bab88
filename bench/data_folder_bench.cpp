// A year of daily use against a fresh data folder, in one run. The year's
// folder is built at run time through the program's own writers: 1,300
// areas spread over a region of some 60 km (a tenth of them on trips far
// away), 4,000 kept searches in the cells around them dated over the year
// (one in ten from home, whose cell is full),
// 1,000 kept routes, 300 bookmarks, the settings and the session. The fresh
// folder holds what the first run leaves: the settings, the session and its
// one area. Each benchmark runs on both; the summary gives year / fresh:
//
//   - the first map check of a run, with the list of kept areas and without
//     it (what the check answers in; the list is then rebuilt in the
//     background, outside the time);
//   - start-up's work in the data folder (stale temporaries, session,
//     settings, preferences);
//   - a search as a fresh folder meets it, one the cache does not hold: its
//     cell looked up, then the geocoder's answer kept (the geocoder itself
//     left out); and a search the cache answers, in the full cell at home
//     against a cell that holds only that answer.
//
// Goals: start-up within 1.1, a search within 2, the first check without
// the list within 1 s.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/session.hpp"
#include "app/settings.hpp"
#include "bench_support.hpp"
#include "common/format.hpp"
#include "data/bookmarks.hpp"
#include "data/store.hpp"
#include "data/worker_context.hpp"
#include "navigation/osrm_request.hpp"
#include "navigation/route.hpp"
#include "search/place_search.hpp"
#include "search/search_cache.hpp"

namespace {

namespace fs = std::filesystem;

constexpr vl::Point kHome{47.6, -122.33};
constexpr int kAreas = 1300;
constexpr int kSearches = 4000;
constexpr int kRoutes = 1000;
constexpr int kBookmarks = 300;
constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kDay = 24 * 3600;

fs::path root() {
  static const fs::path dir =
      fs::temp_directory_path() / ("vl_data_folder_bench_" + std::to_string(::getpid()));
  return dir;
}
fs::path year_dir() { return root() / "year"; }
fs::path fresh_dir() { return root() / "fresh"; }
void use(const fs::path& dir) { ::setenv("VANTERLOOK_DATA", dir.string().c_str(), 1); }

// A neighbourhood as a download leaves it, some 100 KB: streets and places.
vl::Area neighbourhood(vl::bench::Generator& g, const vl::Point& centre, int k) {
  vl::Area area;
  area.name = "Neighborhood " + std::to_string(k);
  area.version = 9;
  area.center = centre;
  area.radius = 800;
  for (int r = 0; r < 60; ++r) {
    vl::Road road;
    road.name = "Street " + std::to_string(r);
    road.highway = "residential";
    vl::Point p{centre.lat + g.offset(0.012), centre.lon + g.offset(0.018)};
    for (int i = 0; i < 12; ++i) {
      road.nodes.push_back(static_cast<std::uint64_t>(k) * 1000000 + static_cast<std::uint64_t>(r * 100 + i));
      road.points.push_back(p);
      p = {p.lat + g.offset(0.0008), p.lon + g.offset(0.0012)};
    }
    area.roads.push_back(std::move(road));
  }
  for (int i = 0; i < 150; ++i) {
    vl::Place place;
    place.name = "Place " + std::to_string(i);
    place.kind = "shop";
    place.street = "Street 1";
    place.point = {centre.lat + g.offset(0.012), centre.lon + g.offset(0.018)};
    area.places.push_back(std::move(place));
  }
  return area;
}

vl::Route route_from(vl::bench::Generator& g, const vl::Point& from) {
  std::vector<vl::Point> points{from};
  for (int i = 1; i < 80; ++i)
    points.push_back({points.back().lat + g.offset(0.0004), points.back().lon + 0.0002});
  std::vector<vl::Maneuver> maneuvers{{0.0, "Head north", 0.0}};
  const vl::Point end = points.back();
  return vl::build_route("Somewhere", end, std::move(points), std::move(maneuvers)).value();
}

// What both folders hold: the settings, the session at home and its area.
void write_first_run(vl::bench::Generator& g) {
  const vl::Area area = neighbourhood(g, kHome, 0);
  (void)vl::save_area_cache(vl::area_cache_name("v9", kHome), area);
  const vl::ui::Session session = vl::ui::session_to_save(area, kHome, 90, 0, 45, nullptr, false);
  (void)vl::write_data_file(vl::ui::kSessionFile, vl::ui::write_session(session));
  (void)vl::ui::save_settings(vl::ui::Settings{});
  (void)vl::save_preferences(false);
}

void build_folders() {
  static bool built = false;
  if (built) return;
  built = true;
  const auto started = std::chrono::steady_clock::now();
  fs::remove_all(root());
  vl::bench::Generator g;
  use(fresh_dir());
  write_first_run(g);
  use(year_dir());
  write_first_run(g);
  std::vector<vl::Point> centres;
  for (int k = 1; k < kAreas; ++k) {
    const bool trip = k % 10 == 0;
    const vl::Point c = trip ? vl::Point{40 + g.offset(20), -100 + g.offset(40)}
                             : vl::Point{kHome.lat + g.offset(0.55), kHome.lon + g.offset(0.8)};
    centres.push_back(c);
    const std::string name = k % 3 == 0 ? vl::coverage_cache_name(c) : vl::area_cache_name("v9", c);
    (void)vl::save_area_cache(name, neighbourhood(g, c, k));
  }
  for (int i = 0; i < kSearches; ++i) {
    // One in ten from home: its cell fills to the bound.
    const vl::Point at = i % 10 == 0 ? kHome : centres[static_cast<std::size_t>(g.unit() * centres.size())];
    const std::string query = "place number " + std::to_string(i);
    std::vector<vl::SearchResult> results;
    for (int r = 0; r < 5; ++r)
      results.push_back(
          {"Result " + std::to_string(r) + " of " + query, {at.lat + g.offset(0.1), at.lon + g.offset(0.1)}});
    (void)vl::keep_search(vl::search_cell_text(at), query, std::move(results),
                          kNow - static_cast<std::int64_t>(g.unit() * 170) * kDay);
  }
  for (int i = 0; i < kRoutes; ++i) {
    const vl::Point from = centres[static_cast<std::size_t>(g.unit() * centres.size())];
    const vl::Route route = route_from(g, from);
    (void)vl::save_cached_route(vl::route_cache_name(i % 4 == 0, from, route.destination), route);
  }
  for (int i = 0; i < kBookmarks; ++i) {
    const vl::Point at = centres[static_cast<std::size_t>(g.unit() * centres.size())];
    (void)vl::add_bookmark({"Bookmark " + std::to_string(i), at});
  }
  // Written over the year, not in the last seconds.
  const auto then = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  for (const fs::path& dir : {year_dir(), fresh_dir()}) {
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
      fs::last_write_time(e.path(), then);
  }
  // The lists of kept areas, as the last run left them.
  for (const fs::path& dir : {year_dir(), fresh_dir()}) {
    use(dir);
    vl::forget_cached_area_list();
    (void)vl::find_cached_area(kHome, "area_v9_");
    vl::wait_for_area_list();
    fs::last_write_time(dir / vl::kAreaListFileName, then);
  }
  std::size_t files = 0;
  std::uintmax_t bytes = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(year_dir())) {
    if (!e.is_regular_file()) continue;
    ++files;
    bytes += e.file_size();
  }
  std::cout
      << "The year's folder: " << files << " files, " << bytes / (1024 * 1024) << " MB, built in "
      << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count()
      << " s\n";
}

fs::path folder_of(bool year) { return year ? year_dir() : fresh_dir(); }

void first_check(benchmark::State& s, bool year, bool with_list) {
  build_folders();
  const fs::path dir = folder_of(year);
  use(dir);
  for (auto _ : s) {
    s.PauseTiming();
    vl::forget_cached_area_list();
    if (!with_list) fs::remove(dir / vl::kAreaListFileName);
    s.ResumeTiming();
    auto found = vl::find_cached_area(kHome, "area_v9_");
    if (!found) s.SkipWithError("no area found at home");
    benchmark::DoNotOptimize(found);
  }
  vl::wait_for_area_list();
}

void BM_FirstCheckWithList(benchmark::State& s, bool year) { first_check(s, year, true); }
void BM_FirstCheckWithoutList(benchmark::State& s, bool year) { first_check(s, year, false); }

// What start_up does with the data folder before the first words.
void BM_StartUp(benchmark::State& s, bool year) {
  build_folders();
  use(folder_of(year));
  for (auto _ : s) {
    vl::remove_stale_temporaries();
    benchmark::DoNotOptimize(vl::ui::read_session());
    benchmark::DoNotOptimize(vl::ui::load_settings());
    benchmark::DoNotOptimize(vl::ui::read_preferences());
  }
}

vl::WorkerContext search_context() {
  vl::WorkerContext context;
  context.unix_seconds = [] { return kNow; };
  return context;
}

// An answer kept at home, found again.
void BM_SearchFromCache(benchmark::State& s, bool year) {
  build_folders();
  use(folder_of(year));
  (void)vl::keep_search(vl::search_cell_text(kHome), "corner shop", {{"Corner Shop", kHome}}, kNow);
  vl::WorkerContext context = search_context();
  for (auto _ : s) {
    auto results = vl::search_places(context, "Corner Shop", kHome);
    if (!results || results->empty()) s.SkipWithError("the kept answer was not found");
    benchmark::DoNotOptimize(results);
  }
}

// The cache's part of a search the geocoder answers: the cell looked up,
// the answer kept.
void BM_SearchAsked(benchmark::State& s, bool year) {
  build_folders();
  use(folder_of(year));
  int i = 0;
  const std::string cell = vl::search_cell_text(kHome);
  for (auto _ : s) {
    const std::string query = "new query " + std::to_string(i++);
    if (vl::find_kept_search(cell, query, kNow)) s.SkipWithError("a new query was found");
    if (!vl::keep_search(cell, query, {{"New", kHome}}, kNow)) s.SkipWithError("the answer was not kept");
  }
}

#define VL_BOTH(name, ...)                                                          \
  BENCHMARK_CAPTURE(name, fresh, false)->Unit(benchmark::kMillisecond) __VA_ARGS__; \
  BENCHMARK_CAPTURE(name, year, true)->Unit(benchmark::kMillisecond) __VA_ARGS__

VL_BOTH(BM_FirstCheckWithList, ->Iterations(20));
VL_BOTH(BM_FirstCheckWithoutList, ->Iterations(5));
VL_BOTH(BM_StartUp);
VL_BOTH(BM_SearchFromCache);
VL_BOTH(BM_SearchAsked, ->Iterations(200));

}  // namespace

int main(int argc, char** argv) {
  const int code = vl::bench::run_with_ratios(argc, argv, [](const vl::bench::RatioReporter& r) {
    std::cout << "\nThe year's folder against a fresh one (goals: start-up 1.1, a search 2):\n";
    for (const char* name : {"BM_FirstCheckWithList", "BM_FirstCheckWithoutList", "BM_StartUp",
                             "BM_SearchAsked", "BM_SearchFromCache"}) {
      r.print_ratio(std::string(name) + "/year", std::string(name) + "/fresh", 1);
    }
  });
  std::error_code ec;
  fs::remove_all(root(), ec);
  return code;
}
