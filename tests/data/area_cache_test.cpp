#include <gtest/gtest.h>

#include <chrono>

#ifdef _WIN32
#include <windows.h>
#endif

#include "data/store.hpp"
#include "map/geodesy.hpp"
#include "support/data_dir.hpp"

namespace {

namespace fs = std::filesystem;
using vl::testing::DataDir;
using vl::testing::spit;

const vl::Point kHere{47.6, -122.33};

vl::Area area(std::string name, vl::Point center, double radius, std::uint8_t version = 9) {
  vl::Area a;
  a.name = std::move(name);
  a.version = version;
  a.center = center;
  a.radius = radius;
  return a;
}

// The folder's time set 21 days back. The Windows C runtime cannot set a
// folder's time (it opens the folder as a file), so there it is set directly.
void set_folder_weeks_ago(const fs::path& folder) {
#ifdef _WIN32
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t;
  t.LowPart = now.dwLowDateTime;
  t.HighPart = now.dwHighDateTime;
  t.QuadPart -= 21ULL * 24 * 3600 * 10000000;
  const FILETIME then{t.LowPart, t.HighPart};
  HANDLE h = CreateFileW(folder.c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &then));
  CloseHandle(h);
#else
  fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(24 * 21));
#endif
}

// A point `metres` north of kHere.
vl::Point north_of_here(double metres) { return {kHere.lat + metres / 111195.0, kHere.lon}; }

TEST(AreaCache, FileNamesCarryFiveDecimalsWithTheSign) {
  EXPECT_EQ(vl::area_cache_name("v9", {47.6, -122.33}), "area_v9_47.60000_-122.33000.json");
  EXPECT_EQ(vl::area_cache_name("v6", {47.6, -122.33}), "area_v6_47.60000_-122.33000.json");
  EXPECT_EQ(vl::coverage_cache_name({47.6, -122.33}), "area_v9_cover_47.60000_-122.33000.json");
  EXPECT_EQ(vl::area_cache_name("v9", {-0.000001, 0.0}), "area_v9_-0.00000_0.00000.json");
}

TEST(AreaCache, AnAreaReadsBackAsStoredAndAMissingOneFailsWithTheSystemError) {
  DataDir dir;
  vl::Area a = area("Neighborhood at 47.60000, -122.33000", kHere, 800);
  a.places.push_back({"12", "yes", "Main Street", kHere, "", "", "", ""});
  ASSERT_TRUE(vl::save_area_cache("area_v9_47.60000_-122.33000.json", a).ok());
  auto loaded = vl::load_area_cache("area_v9_47.60000_-122.33000.json");
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, a);  // not normalised
  auto missing = vl::load_area_cache("area_v8_47.60000_-122.33000.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find(" (os error "), std::string::npos) << missing.error();
}

TEST(AreaCache, AHugeStringInAnAreaFileIsQuotedByItsStart) {
  DataDir dir;
  std::filesystem::create_directories(dir.path());
  spit(dir / "area_v9_1.00000_2.00000.json",
       R"({"name":"A","center":")" + std::string(1'000'000, 'x') + "\"}");
  auto loaded = vl::load_area_cache("area_v9_1.00000_2.00000.json");
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "invalid type: string \"" + std::string(40, 'x') +
                                "\xE2\x80\xA6\", expected struct Point at line 1 column 1000023");
}

TEST(AreaCache, TheFinderTakesTheNearestAreaThatReachesFarEnough) {
  struct Stored {
    std::string file;
    vl::Area area;
  };
  struct Case {
    const char* name;
    std::vector<Stored> files;
    std::string prefix;
    std::optional<std::string> found;  // name of the area found
  };
  const std::vector<Case> cases = {
      {"cover files match the version-9 prefix",
       {{"area_v9_cover_47.60000_-122.33000.json", area("cover", kHere, 800)}},
       "area_v9_",
       "cover"},
      {"less than 350 m inside an 800 m area",
       {{"area_v9_a.json", area("a", north_of_here(349), 800)}},
       "area_v9_",
       "a"},
      {"far outside", {{"area_v9_a.json", area("a", north_of_here(351), 800)}}, "area_v9_", std::nullopt},
      {"radius of exactly 450 m at the centre",
       {{"area_v9_a.json", area("a", kHere, 450)}},
       "area_v9_",
       std::nullopt},
      {"the nearest of two",
       {{"area_v9_far.json", area("far", north_of_here(200), 2000)},
        {"area_v9_near.json", area("near", north_of_here(100), 2000)}},
       "area_v9_",
       "near"},
      {"letter case of the name counts",
       {{"Area_v9_a.json", area("a", kHere, 800)}, {"area_v9_b.JSON", area("b", kHere, 800)}},
       "area_v9_",
       std::nullopt},
      {"older prefixes find only their own files",
       {{"area_v9_a.json", area("nine", kHere, 800)}, {"area_v6_a.json", area("six", kHere, 800)}},
       "area_v6_",
       "six"},
      {"the demo is never found",
       {{"area_v9_demo.json", area("Demo neighborhood (fictional)", kHere, 5000, 5)}},
       "area_v9_",
       std::nullopt},
      {"Google neighbourhoods are never found",
       {{"area_v9_google.json", area("Google Maps neighborhood", kHere, 2000, 10)}},
       "area_v9_",
       std::nullopt},
      {"a temporary file is not read",
       {{"area_v9_a.json.123.tmp", area("tmp", kHere, 800)}},
       "area_v9_",
       std::nullopt},
  };
  for (const Case& c : cases) {
    DataDir dir;
    for (const Stored& s : c.files) ASSERT_TRUE(vl::save_area_cache(s.file, s.area).ok());
    auto found = vl::find_cached_area(kHere, c.prefix);
    ASSERT_EQ(found.has_value(), c.found.has_value()) << c.name;
    if (found) {
      EXPECT_EQ(found->name, *c.found) << c.name;
    }
  }
}

TEST(AreaCache, TheFinderSkipsDamagedFilesAndNormalisesPlaces) {
  DataDir dir;
  fs::create_directories(dir.path());
  spit(dir / "area_v9_broken.json", R"({"name":"broken",)");
  vl::Area a = area("good", kHere, 800);
  a.places.push_back({"12", "yes", "Main Street", kHere, "", "", "", ""});
  ASSERT_TRUE(vl::save_area_cache("area_v9_good.json", a).ok());
  auto found = vl::find_cached_area(kHere, "area_v9_");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "good");
  ASSERT_EQ(found->places.size(), 1u);
  EXPECT_EQ(found->places[0].kind, "address");
}

TEST(AreaCache, OnEqualDistancesTheFileListedFirstWins) {
  DataDir dir;
  ASSERT_TRUE(vl::save_area_cache("area_v9_one.json", area("one", kHere, 800)).ok());
  ASSERT_TRUE(vl::save_area_cache("area_v9_two.json", area("two", kHere, 800)).ok());
  std::string first;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    first = e.path().filename().string() == "area_v9_one.json" ? "one" : "two";
    break;
  }
  auto found = vl::find_cached_area(kHere, "area_v9_");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, first);
}

// The finder keeps a list of the cached areas between checks: a folder long
// untouched is trusted as listed, and every change to its files is seen.
TEST(AreaCache, TheFinderFollowsTheFilesBetweenChecks) {
  DataDir dir;
  ASSERT_TRUE(vl::save_area_cache("area_v9_far.json", area("far", north_of_here(200), 2000)).ok());
  ASSERT_TRUE(vl::save_area_cache("area_v9_near.json", area("near", north_of_here(100), 2000)).ok());
  const auto weeks_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 21);
  auto settle = [&] {
    for (const auto& e : fs::directory_iterator(dir.path())) fs::last_write_time(e.path(), weeks_ago);
    set_folder_weeks_ago(dir.path());
  };
  auto found_name = [] {
    auto found = vl::find_cached_area(kHere, "area_v9_");
    return found ? found->name : std::string("none");
  };
  settle();
  EXPECT_EQ(found_name(), "near");
  EXPECT_EQ(found_name(), "near");

  fs::remove(dir / "area_v9_near.json");
  EXPECT_EQ(found_name(), "far");
  ASSERT_TRUE(vl::save_area_cache("area_v9_new.json", area("new", north_of_here(50), 2000)).ok());
  EXPECT_EQ(found_name(), "new");

  // A file replaced behind a folder time that says nothing changed.
  settle();
  EXPECT_EQ(found_name(), "new");
  ASSERT_TRUE(vl::save_area_cache("area_v9_new.json", area("new", north_of_here(5000), 2000)).ok());
  settle();
  EXPECT_EQ(found_name(), "far");
}

TEST(AreaCache, WithoutADataFolderNothingIsFound) {
  DataDir dir;  // never created
  EXPECT_FALSE(vl::find_cached_area(kHere, "area_v9_"));
}

}  // namespace
