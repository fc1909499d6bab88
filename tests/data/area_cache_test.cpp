/*
 * Exercises the cache of areas kept as JSON files in the data folder: their names, saving and
 * loading, the search for an area that covers a position, and the list file that spares the search
 * from reading every area. Tests save areas around kHere, often set their times three weeks back,
 * and compare the name the finder returns. The list lives in memory and on disk:
 * forget_cached_area_list drops the copy in memory, so the next search starts from the file, and
 * wait_for_area_list lets background work end before a test inspects or edits the folder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "common/format.hpp"
#include "data/cached_areas.hpp"
#include "data/store.hpp"
#include "data/write_failure.hpp"
#include "map/geodesy.hpp"
#include "support/data_dir.hpp"
#include "support/environment.hpp"
#include "support/not_kept.hpp"

namespace {

namespace fs = std::filesystem;
using vl::testing::DataDir;
using vl::testing::spit;

// The files only: the temporaries' folder beside them keeps its time, which
// the C runtime on Windows cannot set on a folder.
void age_files(const fs::path& dir, fs::file_time_type when) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) fs::last_write_time(e.path(), when);
}

const vl::Point kHere{47.6, -122.33};

// Version 9 is the one that a search with the area_v9_ prefix returns; the demo and Google cases
// pass another.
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
  // These times count 100-nanosecond ticks, 10000000 to the second, so 21 days are 18144000000000
  // ticks. The two 32-bit halves are joined first because the subtraction has to borrow across
  // them.
  t.QuadPart -= 21ULL * 24 * 3600 * 10000000;
  const FILETIME then{t.LowPart, t.HighPart};
  // Without FILE_FLAG_BACKUP_SEMANTICS, CreateFileW gives no handle for a folder. The right to
  // write attributes is all that SetFileTime needs.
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
  // The value rounds to zero but keeps its minus, so a point just south of the equator gets
  // another name than one just north of it.
  EXPECT_EQ(vl::area_cache_name("v9", {-0.000001, 0.0}), "area_v9_-0.00000_0.00000.json");
}

TEST(AreaCache, AnAreaReadsBackAsStoredAndAMissingOneFailsWithTheSystemError) {
  // Comes before the first save, since the cache calls take a bare file name and look for it in
  // the data folder then in force.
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
  // The text up to and including the opening quote of the long string takes 22 characters, so the
  // closing quote stands at 22 + 1000000 + 1 = 1000023, the column the error names. The message
  // keeps 40 of the x's and an ellipsis, so it does not grow with the file.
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
  // An area counts when the distance is less than its radius minus 450 m. With a radius of 800 m
  // the limit is 350 m, so 349 m is found and 351 m is not; with 450 m the limit is 0, and even
  // the centre does not lie below it. The demo and Google files have a fitting name and a wide
  // reach, so it is their contents that must rule them out.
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
  // Ends in the middle of the object; one such file must not stop the search of the others.
  spit(dir / "area_v9_broken.json", R"({"name":"broken",)");
  vl::Area a = area("good", kHere, 800);
  a.places.push_back({"12", "yes", "Main Street", kHere, "", "", "", ""});
  ASSERT_TRUE(vl::save_area_cache("area_v9_good.json", a).ok());
  auto found = vl::find_cached_area(kHere, "area_v9_");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "good");
  ASSERT_EQ(found->places.size(), 1u);
  // The place was saved with "yes". The finder turns it into an address, while load_area_cache
  // hands an area back as stored.
  EXPECT_EQ(found->places[0].kind, "address");
}

TEST(AreaCache, OnEqualDistancesTheFileListedFirstWins) {
  DataDir dir;
  ASSERT_TRUE(vl::save_area_cache("area_v9_one.json", area("one", kHere, 800)).ok());
  ASSERT_TRUE(vl::save_area_cache("area_v9_two.json", area("two", kHere, 800)).ok());
  std::string first;
  // The order in which a folder lists its files is not fixed, so the test asks the folder itself.
  // It does so before the search, because any file other than area_v9_one.json counts as two here,
  // and a list file would as well.
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if (!e.is_regular_file()) continue;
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
  // Saving or removing a file renews the folder's time, so this has to run again after each change
  // that is to look old.
  auto settle = [&] {
    age_files(dir.path(), weeks_ago);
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
  // At 5000 m the area's centre lies beyond 2000 - 450 = 1550 m, so this area drops out and far,
  // 200 m away, is the only one left.
  ASSERT_TRUE(vl::save_area_cache("area_v9_new.json", area("new", north_of_here(5000), 2000)).ok());
  settle();
  EXPECT_EQ(found_name(), "far");
}

// The first check of a run starts from the list file beside the areas. A
// list that fits the files is trusted (the control case, whose list was
// edited to hide the right area, shows it); anything else about it must not
// change what reading every file finds.
TEST(AreaCache, TheListFileBesideTheAreasGivesWhatReadingEveryFileGives) {
  const auto weeks_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 21);
  const fs::path list_name = vl::kAreaListFileName;
  // The list with the near area marked unusable: trusted, it hides it.
  auto hide_near = [](std::string list) {
    // The flag is sought from the near entry onwards, so the entry of a file listed before it is
    // not changed. Without such an entry the result is no JSON, the finder passes over it, and the
    // control case fails.
    const std::size_t entry = list.find("\"area_v9_near.json\",");
    const std::size_t flag = list.find(",true,", entry);
    if (entry == std::string::npos || flag == std::string::npos) return std::string("no near entry");
    return list.replace(flag, 6, ",false,");
  };
  auto replace_all = [](std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text. One case replaces {"form":2, by a text that
    // begins with those same characters, and starting again at the same place would never end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  };
  struct Case {
    const char* name;
    // Runs between two searches and alters the folder or the list; found is the name the next
    // search must return.
    std::function<void(const DataDir&)> change;
    std::string found;
  };
  // In the cases that use hide_near the answer shows what became of the list: far means it was
  // believed, near that its word was set aside and the file was read.
  const std::vector<Case> cases = {
      {"the list as written", [](const DataDir&) {}, "near"},
      {"control: a list that fits the files is trusted",
       [&](const DataDir& d) {
         spit(d / list_name.string(), hide_near(vl::testing::slurp(d / list_name.string())));
       },
       "far"},
      {"a list of another form",
       [&](const DataDir& d) {
         const std::string list = hide_near(vl::testing::slurp(d / list_name.string()));
         spit(d / list_name.string(), replace_all(list, R"({"form":2,)", R"({"form":3,)"));
       },
       "near"},
      {"a list of the older form, written in another folder: its word that an area is unusable is not taken",
       [&](const DataDir& d) {
         const std::string list = hide_near(vl::testing::slurp(d / list_name.string()));
         spit(d / list_name.string(),
              replace_all(list, R"({"form":2,)", R"({"form":1,"folder":"D:\\elsewhere",)"));
       },
       "near"},
      {"a list of the newer form naming a folder",
       [&](const DataDir& d) {
         const std::string list = hide_near(vl::testing::slurp(d / list_name.string()));
         spit(d / list_name.string(), replace_all(list, R"({"form":2,)", R"({"form":2,"folder":"x",)"));
       },
       "near"},
      {"a list cut short",
       [&](const DataDir& d) {
         const std::string list = hide_near(vl::testing::slurp(d / list_name.string()));
         // Dropping two characters from the end leaves the JSON unclosed.
         spit(d / list_name.string(), list.substr(0, list.size() - 2));
       },
       "near"},
      {"a list naming a file twice",
       [&](const DataDir& d) {
         std::string list = hide_near(vl::testing::slurp(d / list_name.string()));
         // Nine is the length of "areas":[, so areas stands on the first entry and end just behind
         // that entry's closing bracket. The entry is then inserted once more in front of itself.
         const std::size_t areas = list.find("\"areas\":[") + 9;
         const std::size_t end = list.find(']', areas) + 1;
         list.insert(areas, list.substr(areas, end - areas) + ",");
         spit(d / list_name.string(), list);
       },
       "near"},
      {"a list that is no JSON",
       [&](const DataDir& d) { spit(d / list_name.string(), "\xEF\xBB\xBF{nothing"); }, "near"},
      {"a folder in the list's place",
       [&](const DataDir& d) {
         fs::remove(d / list_name.string());
         fs::create_directory(d / list_name.string());
       },
       "near"},
      {"no list", [&](const DataDir& d) { fs::remove(d / list_name.string()); }, "near"},
      {"a listed file removed", [](const DataDir& d) { fs::remove(d / "area_v9_near.json"); }, "far"},
      {"a file added since",
       [&](const DataDir& d) {
         ASSERT_TRUE(vl::save_area_cache("area_v9_new.json", area("new", north_of_here(50), 2000)).ok());
         fs::last_write_time(d / "area_v9_new.json", weeks_ago);
       },
       "new"},
      {"a file replaced with one of the same size and another time",
       [&](const DataDir& d) {
         const fs::path far_file = d / "area_v9_far.json";
         const std::uintmax_t size = fs::file_size(far_file);
         // Now the nearest: the name pads it to the size the list knows.
         std::string name = "moved";
         // Each round adds one space and so one byte, which brings the file to exactly the size
         // the list holds. By size alone the old entry would still fit, so the time, set an hour
         // later, is what gives the change away.
         do {
           ASSERT_TRUE(vl::save_area_cache("area_v9_far.json", area(name, north_of_here(10), 2000)).ok());
           name += ' ';
         } while (fs::file_size(far_file) < size);
         ASSERT_EQ(fs::file_size(far_file), size);
         fs::last_write_time(far_file, weeks_ago + std::chrono::hours(1));
       },
       "moved"},
  };
  for (const Case& c : cases) {
    DataDir dir;
    // Long names, so that a file of the same size can hold another area.
    ASSERT_TRUE(vl::save_area_cache("area_v9_near.json",
                                    area("near" + std::string(20, ' '), north_of_here(100), 2000))
                    .ok());
    ASSERT_TRUE(
        vl::save_area_cache("area_v9_far.json", area("far" + std::string(20, ' '), north_of_here(200), 2000))
            .ok());
    // The demo and the version 6 area below have a radius of 5000 m and lie at distance 0, so
    // either would win if the search for area_v9_ took it.
    ASSERT_TRUE(
        vl::save_area_cache("area_v9_demo.json", area("Demo neighborhood (fictional)", kHere, 5000, 5)).ok());
    ASSERT_TRUE(vl::save_area_cache("area_v6_old.json", area("old", kHere, 5000, 6)).ok());
    spit(dir / "area_v9_broken.json", R"({"name":"broken",)");
    // Comes before the first search, because files still new to the cache do not get a list
    // written for them.
    age_files(dir.path(), weeks_ago);
    auto found_name = [] {
      auto found = vl::find_cached_area(kHere, "area_v9_");
      return found ? found->name.substr(0, found->name.find(' ')) : std::string("none");
    };
    vl::forget_cached_area_list();
    ASSERT_EQ(found_name(), "near") << c.name;
    // The older versions' files are read in the background.
    vl::wait_for_area_list();
    ASSERT_TRUE(fs::is_regular_file(dir / list_name.string())) << c.name;
    // The wait above has to come first, or the background could write its own list over the edited
    // one.
    c.change(dir);
    vl::forget_cached_area_list();
    EXPECT_EQ(found_name(), c.found) << c.name;
    // Again from the list that check left.
    vl::forget_cached_area_list();
    EXPECT_EQ(found_name(), c.found) << c.name << ", from the list it left";
    EXPECT_EQ(vl::find_cached_area(kHere, "area_v6_").value_or(vl::Area{}).name, "old") << c.name;
    // A list the checks left may still be on its way to the disk.
    vl::wait_for_area_list();
    // Goes into subfolders too, as the temporaries have a folder of their own beside the files.
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      EXPECT_NE(e.path().extension(), ".tmp") << c.name << ": " << e.path();
  }
}

// An earlier version wrote form 1 and judged the files with its own reader:
// its word that a file is unusable is read again before it hides an area,
// while its other entries stand as long as they fit their files.
TEST(AreaCache, AnEarlierVersionsListHidesNoAreaItsFileHolds) {
  const auto weeks_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 21);
  struct Case {
    const char* name;
    const char* head;  // the list's opening, which tells its form
    bool near_usable;
    std::uintmax_t near_size_off;  // added to the near file's size
    std::string found;
    bool list_kept;  // the list file is as the case wrote it after the check
  };
  // Both openings stop before the entries, which the test adds itself from the files' real sizes
  // and times.
  const char* const kForm1 = R"({"form":1,"folder":"D:\\elsewhere",)";
  const char* const kForm2 = R"({"form":2,)";
  // A form 1 entry that says unusable is read again, whether or not its size fits: the area is
  // found and the list changes. Where form 1 says usable and fits, the list stays byte for byte as
  // it was. A form 2 list is believed even when it hides an area.
  const Case cases[] = {
      {"form 1 calling the near area unusable", kForm1, false, 0, "near", false},
      {"form 1 calling it unusable, its size since changed", kForm1, false, 1, "near", false},
      {"form 1 whose entries all fit and say usable", kForm1, true, 0, "near", true},
      {"control: this form's own word is taken", kForm2, false, 0, "far", true},
  };
  for (const Case& c : cases) {
    DataDir dir;
    const vl::Area near_area = area("near", north_of_here(100), 2000);
    const vl::Area far_area = area("far", north_of_here(200), 2000);
    ASSERT_TRUE(vl::save_area_cache("area_v9_near.json", near_area).ok());
    ASSERT_TRUE(vl::save_area_cache("area_v9_far.json", far_area).ok());
    age_files(dir.path(), weeks_ago);
    // Builds an entry the way the list holds it: name, size, time in ticks of the file clock,
    // usable, latitude, longitude, radius. Size and time are read from the disk, so it has to run
    // after age_files, or the times would not fit.
    auto entry = [&](const std::string& file, const vl::Area& a, bool usable, std::uintmax_t size_off) {
      const fs::path path = dir / file;
      return "[\"" + file + "\"," + std::to_string(fs::file_size(path) + size_off) + "," +
             std::to_string(fs::last_write_time(path).time_since_epoch().count()) + "," +
             (usable ? "true" : "false") + "," + vl::format_shortest(a.center.lat) + "," +
             vl::format_shortest(a.center.lon) + "," + vl::format_shortest(a.radius) + "]";
    };
    const std::string list = std::string(c.head) + R"("areas":[)" +
                             entry("area_v9_far.json", far_area, true, 0) + "," +
                             entry("area_v9_near.json", near_area, c.near_usable, c.near_size_off) + "]}";
    const fs::path list_file = dir / vl::kAreaListFileName;
    spit(list_file, list);
    vl::forget_cached_area_list();
    EXPECT_EQ(vl::find_cached_area(kHere, "area_v9_").value_or(vl::Area{}).name, c.found) << c.name;
    vl::wait_for_area_list();
    // The list is read only after the wait, since a rewrite may still be under way when the search
    // returns.
    EXPECT_EQ(vl::testing::slurp(list_file) == list, c.list_kept)
        << c.name << ": " << vl::testing::slurp(list_file);
    vl::forget_cached_area_list();
    EXPECT_EQ(vl::find_cached_area(kHere, "area_v9_").value_or(vl::Area{}).name, c.found)
        << c.name << ", from the list it left";
  }
}

// Written when the files say something new, and only then, since each write
// goes to the disk; never taken for an area.
TEST(AreaCache, TheListFileIsWrittenOnlyWhenItChanges) {
  DataDir dir;
  const auto weeks_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 21);
  const fs::path list = dir / vl::kAreaListFileName;
  auto check = [] {
    auto found = vl::find_cached_area(kHere, "area_v9_");
    return found ? found->name : std::string("none");
  };
  fs::create_directories(dir.path());
  EXPECT_EQ(check(), "none");
  EXPECT_FALSE(fs::exists(list)) << "an empty folder needs no list";

  ASSERT_TRUE(vl::save_area_cache("area_v9_a.json", area("a", north_of_here(100), 2000)).ok());
  EXPECT_EQ(check(), "a");
  EXPECT_FALSE(fs::exists(list)) << "a file just written is read again next run";

  fs::last_write_time(dir / "area_v9_a.json", weeks_ago);
  EXPECT_EQ(check(), "a");
  ASSERT_TRUE(fs::exists(list));
  // An old time on the list itself makes a rewrite visible even if it wrote the same text.
  fs::last_write_time(list, weeks_ago);
  // As the system keeps it (whole seconds on Windows).
  const fs::file_time_type list_time = fs::last_write_time(list);
  const std::string first = vl::testing::slurp(list);
  for (int run = 0; run < 2; ++run) {
    vl::forget_cached_area_list();
    EXPECT_EQ(check(), "a");
    EXPECT_EQ(check(), "a");
  }
  EXPECT_EQ(fs::last_write_time(list), list_time) << "written again unchanged";

  ASSERT_TRUE(vl::save_area_cache("area_v9_b.json", area("b", north_of_here(50), 2000)).ok());
  fs::last_write_time(dir / "area_v9_b.json", weeks_ago);
  EXPECT_EQ(check(), "b");
  EXPECT_NE(vl::testing::slurp(list), first);
  EXPECT_NE(vl::testing::slurp(list).find("area_v9_b.json"), std::string::npos);
}

// A data folder moved (or copied with its times) elsewhere keeps its list:
// the list names the files relative to the folder it lies in.
TEST(AreaCache, AMovedFolderKeepsItsList) {
  DataDir dir;
  const auto weeks_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 21);
  ASSERT_TRUE(vl::save_area_cache(vl::area_cache_name("v9", north_of_here(100)),
                                  area("near", north_of_here(100), 2000))
                  .ok());
  ASSERT_TRUE(vl::save_area_cache(vl::area_cache_name("v9", north_of_here(200)),
                                  area("far", north_of_here(200), 2000))
                  .ok());
  age_files(dir.path(), weeks_ago);
  vl::forget_cached_area_list();
  ASSERT_EQ(vl::find_cached_area(kHere, "area_v9_").value_or(vl::Area{}).name, "near");
  vl::wait_for_area_list();
  // Trusted, the list that calls the near area unusable hides it.
  const fs::path list = dir / vl::kAreaListFileName;
  std::string text = vl::testing::slurp(list);
  // Takes the first usable entry to be the near one. By name it comes first: 100 m north gives
  // latitude 47.60090, 200 m gives 47.60180.
  const std::size_t flag = text.find(",true,");
  ASSERT_NE(flag, std::string::npos) << text;
  spit(list, text.replace(flag, 6, ",false,"));
  fs::last_write_time(list, weeks_ago);
  const fs::path moved = dir.root() / "moved" / "elsewhere";
  // Only the parent is made, as rename creates no missing folders. The files keep their sizes and
  // times in the move, so their entries still fit.
  fs::create_directories(moved.parent_path());
  fs::rename(dir.path(), moved);
  // Points the cache at the new place. The list in memory was built for the old one and is dropped
  // next.
  vl::testing::set_env("VANTERLOOK_DATA", moved.string());
  vl::forget_cached_area_list();
  // The answer far proves that the moved list was believed: reading the files afresh would find
  // near.
  EXPECT_EQ(vl::find_cached_area(kHere, "area_v9_").value_or(vl::Area{}).name, "far");
  vl::wait_for_area_list();
  EXPECT_EQ(vl::testing::slurp(moved / vl::kAreaListFileName), text) << "the list was rebuilt";
}

// Where the list does not fit the files (none, or every file's time moved as
// a copy without times leaves them), the check answers as reading every file
// would, though it reads only those that could hold the position; the others
// are read in the background, and the list that leaves fits every file.
TEST(AreaCache, AListThatDoesNotFitAnswersRightAndIsRebuilt) {
  DataDir dir;
  const auto weeks_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 21);
  std::uint64_t seed = 0x2545F4914F6CDD1Dull;
  // A small generator of its own gives the same numbers on every platform, which the standard
  // distributions do not promise. The seed must not be 0, since shifts and xor would keep it
  // there. The upper 53 bits divided by 2^53 give a value from 0 up to but not including 1.
  auto unit = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  // Spread over about 200 km, so that most names lie beyond reach of a position.
  std::vector<std::pair<std::string, vl::Area>> areas;
  for (int k = 0; k < 60; ++k) {
    const vl::Point c{kHere.lat + (unit() - 0.5) * 1.8, kHere.lon + (unit() - 0.5) * 2.6};
    // Areas 3, 20, 37 and 54 get version 10 and must never be found, though the list names their
    // files. Radii run from 800 to 3300 m.
    vl::Area a = area("a" + std::to_string(k), c, 800 + unit() * 2500, k % 17 == 3 ? 10 : 9);
    // Multiples of 5 get cover names. Of the rest, multiples of 7 get a bookmark name, which holds
    // no position, so where such an area lies can be learned only from its contents.
    std::string name = k % 5 == 0   ? vl::coverage_cache_name(c)
                       : k % 7 == 0 ? "area_v9_bookmark_" + std::to_string(k) + ".json"
                                    : vl::area_cache_name("v9", c);
    ASSERT_TRUE(vl::save_area_cache(name, a).ok());
    areas.emplace_back(std::move(name), std::move(a));
  }
  age_files(dir.path(), weeks_ago);
  // The reference works from the areas in memory, without the cache: version 9, distance below the
  // radius minus 450, and the nearest wins. The text "none" also marks that nothing was found yet,
  // which works because no area has that name.
  auto expected = [&](const vl::Point& p) {
    std::string best = "none";
    double best_d = 0;
    for (const auto& [name, a] : areas) {
      const double d = vl::haversine_m(a.center, p);
      if (a.version == 9 && a.radius - 450 > d && (best == "none" || d < best_d)) {
        best = a.name;
        best_d = d;
      }
    }
    return best;
  };
  auto found = [](const vl::Point& p) {
    auto area = vl::find_cached_area(p, "area_v9_");
    return area ? area->name : std::string("none");
  };
  const fs::path list = dir / vl::kAreaListFileName;
  for (int i = 0; i < 24; ++i) {
    vl::Point p;
    // Even rounds start within half a radius of a known area, so there is often something to find;
    // odd rounds take a point anywhere in the spread, which may well lie beyond the reach of all
    // areas.
    if (i % 2 == 0) {
      const vl::Area& a = areas[static_cast<std::size_t>(unit() * areas.size())].second;
      p = {a.center.lat + (unit() - 0.5) * a.radius / 111195.0, a.center.lon};
    } else {
      p = {kHere.lat + (unit() - 0.5) * 1.8, kHere.lon + (unit() - 0.5) * 2.6};
    }
    // Every third round has no list at all. In the others the files move to a time not used
    // before, weeks_ago plus i minutes, so no entry of the former list fits.
    if (i % 3 == 0) {
      fs::remove(list);
    } else {
      for (const auto& [name, a] : areas)
        fs::last_write_time(dir / name, weeks_ago + std::chrono::minutes(i));
    }
    vl::forget_cached_area_list();
    EXPECT_EQ(found(p), expected(p)) << "check " << i << " at " << p.lat << ", " << p.lon;
    // A second position while the background may still be reading.
    const vl::Point q{p.lat + 0.01, p.lon - 0.02};
    EXPECT_EQ(found(q), expected(q)) << "check " << i << " at " << q.lat << ", " << q.lon;
    vl::wait_for_area_list();
    const std::string text = vl::testing::slurp(list);
    for (const auto& [name, a] : areas)
      ASSERT_NE(text.find('"' + name + '"'), std::string::npos) << name << " in " << text;
    vl::forget_cached_area_list();
    EXPECT_EQ(found(p), expected(p)) << "check " << i << " from the rebuilt list";
    EXPECT_EQ(vl::known_area_files().size(), areas.size());
  }
}

TEST(AreaCache, AListThatCannotBeWrittenStillFindsTheAreaAndIsToldOnce) {
  DataDir dir;
  vl::forget_cached_area_list();
  // A notice is told once and then not repeated, so one from an earlier test would hide the one
  // expected here.
  vl::forget_not_kept_notices();
  // A folder with something in it cannot simply be replaced by a file, so each attempt to write
  // the list fails.
  fs::create_directories(dir / vl::kAreaListFileName / "inside");
  ASSERT_TRUE(vl::save_area_cache("area_v9_a.json", area("a", north_of_here(100), 2000)).ok());
  fs::last_write_time(dir / "area_v9_a.json", fs::file_time_type::clock::now() - std::chrono::hours(24 * 21));
  // Both searches start without a list in memory and neither can keep one, yet the notice may
  // appear only once.
  for (int run = 0; run < 2; ++run) {
    vl::forget_cached_area_list();
    const auto found = vl::find_cached_area(kHere, "area_v9_");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "a");
    vl::wait_for_area_list();
  }
  EXPECT_TRUE(
      vl::testing::told_once("The list of stored maps is not kept, so the next start reads every map: "
                             "a folder stands where the file should be. The system said: "));
}

TEST(AreaCache, WithoutADataFolderNothingIsFound) {
  DataDir dir;  // never created
  // Nothing is forgotten first, so areas that a former test left in memory must not answer for
  // this folder.
  EXPECT_FALSE(vl::find_cached_area(kHere, "area_v9_"));
}

}  // namespace
