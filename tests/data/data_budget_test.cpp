#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "data/bookmarks.hpp"
#include "data/data_budget.hpp"
#include "data/store.hpp"
#include "support/data_dir.hpp"

namespace {

namespace fs = std::filesystem;
using vl::testing::DataDir;
using Names = std::vector<std::string>;

struct Kept {
  const char* name;
  std::size_t kilobytes;
  int hours_ago;  // below 0: a time still to come
};

// A year's folder in small: every kind of file the program keeps, each used
// last some hours ago.
constexpr Kept kFolder[] = {
    {"area_v9_47.70000_-122.30000.json", 10, 100},        // removable
    {"soundscape_tile_16_10_20.json", 10, 90},            // removable
    {"route_foot_1_2_3_4.json", 10, 80},                  // removable
    {"searches/anywhere.json", 10, 70},                   // removable
    {"reverse_v1_47.60000_-122.33000.json", 10, 60},      // removable
    {"wikipedia_0123456789abcdef.json", 10, 50},          // removable
    {"searches_v2.json", 10, 45},                         // removable, of an earlier version
    {"searches/47.60_-122.35.json", 10, 1},               // removable
    {"area_v9_47.60000_-122.33000.json", 10, 200},        // Home's, named by its position
    {"area_v9_cover_47.61000_-122.33000.json", 10, 150},  // Work's, named by the bookmark
    {"area_v8_47.60000_-122.33000.json", 10, 250},        // Home's of an earlier version
    {"area_v9_47.62000_-122.34000.json", 10, 220},        // a place's of the list kept aside
    {"area_v9_47.63000_-122.35000.json", 10, 210},        // the map in use
    {"area_v9_47.64000_-122.36000.json", 10, -48},        // removable; a time to come is the oldest
    {"session.json", 10, 300},
    {"driving_settings.json", 1, 300},
    {"preferences.json", 1, 300},
    {"cached_areas.json", 1, 300},
    {"google_key.txt", 1, 400},
    {"notes.txt", 10, 400},
    {"session.json.unreadable", 10, 400},
    {"bookmarks.json.unreadable", 1, 400},
    {"vanterlook.lock", 0, 400},
    {"saving.lock", 0, 400},
    {"searches/notes.txt", 10, 400},
    {"temporary/area_v9_47.80000_-122.30000.json.77.tmp", 10, 500},  // a write under way: not counted
};

constexpr char kBookmarks[] =
    R"([{"name":"Home","point":{"lat":47.6,"lon":-122.33}},)"
    R"({"name":"Work","point":{"lat":47.612,"lon":-122.331},"area_file":"area_v9_cover_47.61000_-122.33000.json"}])";

constexpr char kKeptAside[] = R"([{"name":"Cafe","point":{"lat":47.62,"lon":-122.34}}])";
constexpr char kUnreadable[] = "[{\"name\":";

void make_folder(const DataDir& dir, const std::string& bookmarks, const std::string& kept_aside) {
  fs::create_directories(dir / "searches");
  fs::create_directories(dir / "temporary");
  const auto now = fs::file_time_type::clock::now();
  for (const Kept& k : kFolder) {
    // Sparse: a size, not bytes on the disk.
    vl::testing::spit(dir / k.name, "");
    fs::resize_file(dir / k.name, k.kilobytes * 1024);
    fs::last_write_time(dir / k.name, now - std::chrono::hours(k.hours_ago));
  }
  vl::testing::spit(dir / "bookmarks.json", bookmarks);
  vl::testing::spit(dir / "bookmarks.json.unreadable", kept_aside);
}

// The folder's own files and the search cells.
std::uint64_t folder_bytes(const DataDir& dir) {
  std::uint64_t total = 0;
  for (const fs::path& folder : {dir.path(), dir / "searches"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.is_regular_file()) total += entry.file_size();
    }
  }
  return total;
}

TEST(DataBudget, RemovesTheCachesUsedLongestAgoFirstAndNeverWhatIsNeeded) {
  constexpr char kInUse[] = "area_v9_47.63000_-122.35000.json";
  struct Case {
    const char* what;
    std::int64_t over;  // the budget: the folder's size less this many bytes
    const char* bookmarks;
    const char* kept_aside;
    const char* used;              // a cache used again just before the check
    int written_since_hours = -1;  // the check follows a download begun this long ago
    Names removed;
  };
  const Names every_cache = {"area_v9_47.64000_-122.36000.json", "area_v9_47.70000_-122.30000.json",
                             "soundscape_tile_16_10_20.json",    "route_foot_1_2_3_4.json",
                             "searches/anywhere.json",           "reverse_v1_47.60000_-122.33000.json",
                             "wikipedia_0123456789abcdef.json",  "searches_v2.json",
                             "searches/47.60_-122.35.json"};
  Names no_area = every_cache;
  no_area.erase(no_area.begin(), no_area.begin() + 2);
  const Case cases[] = {
      {"within the budget", 0, kBookmarks, kKeptAside, nullptr, -1, {}},
      {"just over",
       15 * 1024,
       kBookmarks,
       kKeptAside,
       nullptr,
       -1,
       {"area_v9_47.64000_-122.36000.json", "area_v9_47.70000_-122.30000.json"}},
      {"a cache used again is kept longer",
       15 * 1024,
       kBookmarks,
       kKeptAside,
       "area_v9_47.70000_-122.30000.json",
       -1,
       {"area_v9_47.64000_-122.36000.json", "soundscape_tile_16_10_20.json"}},
      {"what a download has just written stays",
       25 * 1024,
       kBookmarks,
       kKeptAside,
       nullptr,
       85,
       {"area_v9_47.64000_-122.36000.json", "soundscape_tile_16_10_20.json"}},
      {"no budget left", 1 << 30, kBookmarks, kKeptAside, nullptr, -1, every_cache},
      {"bookmarks that do not read keep every area", 1 << 30, kUnreadable, kKeptAside, nullptr, -1, no_area},
      {"a list kept aside that does not read keeps every area", 1 << 30, kBookmarks, kUnreadable, nullptr, -1,
       no_area},
  };
  for (const Case& c : cases) {
    DataDir dir;
    make_folder(dir, c.bookmarks, c.kept_aside);
    vl::forget_maps_in_use();
    vl::note_map_in_use(kInUse);
    if (c.used != nullptr) vl::note_data_file_used(c.used);
    vl::BudgetKeep keep;
    if (c.written_since_hours >= 0) {
      keep.files = {"area_v9_47.70000_-122.30000.json"};
      keep.written_since = fs::file_time_type::clock::now() - std::chrono::hours(c.written_since_hours);
    }
    const std::uint64_t before = folder_bytes(dir);
    const std::uint64_t budget = before > static_cast<std::uint64_t>(c.over) ? before - c.over : 0;
    const vl::BudgetCheck check = vl::keep_data_folder_within(budget, keep);
    EXPECT_EQ(check.removed, c.removed) << c.what;
    EXPECT_EQ(check.before, before) << c.what;
    EXPECT_EQ(check.after, folder_bytes(dir)) << c.what;
    EXPECT_EQ(check.removed_bytes(), before - check.after) << c.what;
    EXPECT_EQ(check.over_budget(), check.after > budget) << c.what;
    for (const Kept& k : kFolder) {
      const bool removed = std::find(c.removed.begin(), c.removed.end(), k.name) != c.removed.end();
      EXPECT_EQ(fs::exists(dir / k.name), !removed) << c.what << ": " << k.name;
    }
    EXPECT_TRUE(fs::exists(dir / "bookmarks.json")) << c.what;
  }
  vl::forget_maps_in_use();
}

// A bookmark saved while checks run keeps its map: the checks read the
// saved places and remove files under the save lock, as the list's writers
// choose the map and save the list under it.
TEST(DataBudget, ABookmarkSavedDuringChecksKeepsItsMap) {
  DataDir dir;
  fs::create_directories(dir.path());
  vl::forget_maps_in_use();
  const auto now = fs::file_time_type::clock::now();
  constexpr int kKept = 120;
  const auto kept_name = [](int i) { return "area_v9_" + std::to_string(i) + ".json"; };
  for (int i = 0; i < kKept; ++i) {
    vl::testing::spit(dir / kept_name(i), "");
    fs::resize_file(dir / kept_name(i), 10 * 1024);
    fs::last_write_time(dir / kept_name(i), now - std::chrono::hours(kKept - i));
  }
  vl::testing::spit(dir / "bookmarks.json", "[]");
  std::atomic<bool> stop{false};
  std::thread checks([&] {
    while (!stop) (void)vl::keep_data_folder_within(0);
  });
  Names pointed;
  for (int i = 0; i < 20; ++i) {
    // Each reuses a kept map, the oldest still there, which the checks remove first.
    std::string file;
    auto added = vl::add_bookmark({"Place " + std::to_string(i), {10.0 + i, 20.0}},
                                  vl::DamagedBookmarks::left_alone, [&](const vl::SavedPlacesMaps&) {
                                    for (int k = 0; k < kKept; ++k) {
                                      if (fs::exists(dir / kept_name(k)))
                                        return vl::Result<vl::KeptMap>(vl::KeptMap{kept_name(k), false});
                                    }
                                    return vl::Result<vl::KeptMap>(vl::make_error("no map left"));
                                  });
    if (added) pointed.push_back(added->area_file);
  }
  stop = true;
  checks.join();
  ASSERT_FALSE(pointed.empty());
  for (const std::string& file : pointed) EXPECT_TRUE(fs::exists(dir / file)) << file;
}

TEST(DataBudget, AUseMovesAFileOnlyOnceAnHour) {
  DataDir dir;
  fs::create_directories(dir.path());
  vl::testing::spit(dir / "area_v9_1.json", "{}");
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(dir / "area_v9_1.json", now - std::chrono::minutes(30));
  const auto recent = fs::last_write_time(dir / "area_v9_1.json");
  vl::note_data_file_used("area_v9_1.json");
  EXPECT_EQ(fs::last_write_time(dir / "area_v9_1.json"), recent);
  fs::last_write_time(dir / "area_v9_1.json", now - std::chrono::hours(3));
  vl::note_data_file_used("area_v9_1.json");
  EXPECT_GE(fs::last_write_time(dir / "area_v9_1.json"), now - std::chrono::minutes(1));
}

}  // namespace
