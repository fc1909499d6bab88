#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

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
  int hours_ago;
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
    {"session.json", 10, 300},
    {"driving_settings.json", 1, 300},
    {"preferences.json", 1, 300},
    {"cached_areas.json", 1, 300},
    {"google_key.txt", 1, 400},
    {"notes.txt", 10, 400},
    {"session.json.unreadable", 10, 400},
    {"vanterlook.lock", 0, 400},
    {"saving.lock", 0, 400},
    {"searches/notes.txt", 10, 400},
    {"temporary/area_v9_47.80000_-122.30000.json.77.tmp", 10, 500},  // a write under way: not counted
};

constexpr char kBookmarks[] =
    R"([{"name":"Home","point":{"lat":47.6,"lon":-122.33}},)"
    R"({"name":"Work","point":{"lat":47.612,"lon":-122.331},"area_file":"area_v9_cover_47.61000_-122.33000.json"}])";

void make_folder(const DataDir& dir, const std::string& bookmarks) {
  fs::create_directories(dir / "searches");
  fs::create_directories(dir / "temporary");
  const auto now = fs::file_time_type::clock::now();
  for (const Kept& k : kFolder) {
    vl::testing::spit(dir / k.name, std::string(k.kilobytes * 1024, 'x'));
    fs::last_write_time(dir / k.name, now - std::chrono::hours(k.hours_ago));
  }
  vl::testing::spit(dir / "bookmarks.json", bookmarks);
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
  struct Case {
    const char* what;
    std::int64_t over;  // the budget: the folder's size less this many bytes
    bool bookmarks_readable;
    const char* used;  // a cache used again just before the check
    Names removed;
  };
  const Case cases[] = {
      {"within the budget", 0, true, nullptr, {}},
      {"just over",
       15 * 1024,
       true,
       nullptr,
       {"area_v9_47.70000_-122.30000.json", "soundscape_tile_16_10_20.json"}},
      {"a cache used again is kept longer",
       15 * 1024,
       true,
       "area_v9_47.70000_-122.30000.json",
       {"soundscape_tile_16_10_20.json", "route_foot_1_2_3_4.json"}},
      {"no budget left",
       1 << 30,
       true,
       nullptr,
       {"area_v9_47.70000_-122.30000.json", "soundscape_tile_16_10_20.json", "route_foot_1_2_3_4.json",
        "searches/anywhere.json", "reverse_v1_47.60000_-122.33000.json", "wikipedia_0123456789abcdef.json",
        "searches_v2.json", "searches/47.60_-122.35.json"}},
      {"bookmarks that do not read keep every area",
       1 << 30,
       false,
       nullptr,
       {"soundscape_tile_16_10_20.json", "route_foot_1_2_3_4.json", "searches/anywhere.json",
        "reverse_v1_47.60000_-122.33000.json", "wikipedia_0123456789abcdef.json", "searches_v2.json",
        "searches/47.60_-122.35.json"}},
  };
  for (const Case& c : cases) {
    DataDir dir;
    make_folder(dir, c.bookmarks_readable ? kBookmarks : "[{\"name\":");
    if (c.used != nullptr) vl::note_data_file_used(c.used);
    const std::uint64_t before = folder_bytes(dir);
    const std::uint64_t budget = before > static_cast<std::uint64_t>(c.over) ? before - c.over : 0;
    const vl::BudgetCheck check = vl::keep_data_folder_within(budget);
    EXPECT_EQ(check.removed, c.removed) << c.what;
    EXPECT_EQ(check.before, before) << c.what;
    EXPECT_EQ(check.after, folder_bytes(dir)) << c.what;
    for (const Kept& k : kFolder) {
      const bool removed = std::find(c.removed.begin(), c.removed.end(), k.name) != c.removed.end();
      EXPECT_EQ(fs::exists(dir / k.name), !removed) << c.what << ": " << k.name;
    }
    EXPECT_TRUE(fs::exists(dir / "bookmarks.json")) << c.what;
  }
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
