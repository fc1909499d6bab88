// B on the walk view: the bookmark, its map file, and what is said when a
// save works or fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/file_writes.hpp"
#include "data/bookmarks.hpp"
#include "data/data_budget.hpp"
#include "data/store.hpp"
#include "data/system.hpp"
#include "explore/explore_fixture.hpp"
#include "map/demo.hpp"
#include "shell/startup.hpp"
#include "shell/walk_keys.hpp"
#include "support/data_folder.hpp"
#include "support/held_file_clock.hpp"
#include "support/read_fault.hpp"

namespace vl::explore {
namespace {

using testing::Fixture;
using testing::offset;
using testing::test_area;
using ui::testing::DataFolder;
using Strings = std::vector<std::string>;

const Point kCentre{47.6, -122.33};

void press(Fixture& f, int key, bool shift = false) { handle_walk_key(f.state, key, shift, f.now()); }

TEST(Bookmark, SavesThePlaceAndItsAreaAndKeepsEarlierPlaces) {
  DataFolder folder("walk_keys_bookmark");
  Fixture f;
  f.place(demo_area(), kCentre);
  press(f, 'B');
  const Point second = offset(kCentre, 100, 0);
  f.place(demo_area(), second);
  press(f, 'B');
  EXPECT_EQ(f.said(),
            (Strings{"Bookmark and its neighborhood saved for offline use: Corner of Third Avenue and Park "
                     "Street. Press J to browse bookmarks.",
                     "Bookmark and its neighborhood saved for offline use: Third Avenue. Press J to browse "
                     "bookmarks."}));
  const BookmarksFile saved = load_bookmarks();
  ASSERT_TRUE(saved.places);
  ASSERT_EQ(saved.places->size(), 2u);
  // Named by what is there.
  EXPECT_EQ((*saved.places)[0].name, "Corner of Third Avenue and Park Street");
  EXPECT_EQ((*saved.places)[1].name, "Third Avenue");
  EXPECT_EQ((*saved.places)[1].point.lat, second.lat);
  // Named by the position, where loading the bookmark looks; the second
  // place of the same map points at that file.
  const Result<Area> area = load_area_cache("area_v9_47.60000_-122.33000.json");
  ASSERT_TRUE(area);
  EXPECT_EQ(area->name, "Demo neighborhood (fictional)");
  EXPECT_EQ((*saved.places)[0].area_file, "");
  EXPECT_EQ((*saved.places)[1].area_file, "area_v9_47.60000_-122.33000.json");
  EXPECT_FALSE(folder.exists("area_v9_47.60090_-122.33000.json"));
}

// Every area file of the data folder.
Strings area_files(const DataFolder& folder) {
  Strings names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("area_")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// One copy of a map: B at two places of one map leaves one area file, and a
// map already kept (as its download left it) is pointed at, not copied.
TEST(Bookmark, KeepsOneCopyOfAMapAndPointsTheSecondBookmarkAtIt) {
  constexpr char kKept[] = "area_v9_cover_47.60000_-122.33000.json";
  struct Case {
    const char* what;
    bool kept_before;  // the map stands in kKept before the first B
    bool save_thread;
    Strings files;
    Strings pointers;  // each bookmark's area_file
  };
  const Case cases[] = {
      {"a map of this run",
       false,
       false,
       {"area_v9_47.60045_-122.33000.json"},
       {"", "area_v9_47.60045_-122.33000.json"}},
      {"a map of this run, saved on the save thread",
       false,
       true,
       {"area_v9_47.60045_-122.33000.json"},
       {"", "area_v9_47.60045_-122.33000.json"}},
      {"a map kept before", true, false, {kKept}, {kKept, kKept}},
      {"a map kept before, saved on the save thread", true, true, {kKept}, {kKept, kKept}},
  };
  for (const Case& c : cases) {
    DataFolder folder("w52budget_one_copy");
    const Area town = test_area(kCentre);
    if (c.kept_before) {
      ASSERT_TRUE(save_area_cache(kKept, town));
    }
    Fixture f;
    if (c.save_thread) f.state.file_writes = std::make_shared<ui::FileWrites>();
    f.place(normalize_area_places(town), offset(kCentre, 50, 0));
    press(f, 'B');
    ui::finish_file_writes(f.state);
    const Point second = offset(kCentre, 150, 0);
    f.state.walk.lat = second.lat;
    f.state.walk.lon = second.lon;
    press(f, 'B');
    ui::finish_file_writes(f.state);
    EXPECT_EQ(f.said(), Strings(2,
                                "Bookmark and its neighborhood saved for offline use: Long Road. Press J to "
                                "browse bookmarks."))
        << c.what;
    EXPECT_EQ(area_files(folder), c.files) << c.what;
    const BookmarksFile saved = load_bookmarks();
    ASSERT_TRUE(saved.places) << c.what;
    ASSERT_EQ(saved.places->size(), 2u) << c.what;
    EXPECT_EQ((*saved.places)[0].area_file, c.pointers[0]) << c.what;
    EXPECT_EQ((*saved.places)[1].area_file, c.pointers[1]) << c.what;
    EXPECT_EQ((*saved.places)[1].point, second) << c.what;
  }
}

// A file a saved place opens keeps its map: a B at that point on another
// map writes a file of its own; a B on a map the worker answered with
// (a saved place just opened) points at that map's file.
TEST(Bookmark, NeverRewritesTheMapOfASavedPlaceAndPointsAtTheMapInUse) {
  constexpr char kHomeFile[] = "area_v9_47.60000_-122.33000.json";
  constexpr char kOpened[] = "area_v9_cover_47.70000_-122.30000.json";
  struct Case {
    const char* what;
    const char* bookmarks;  // before the B
    bool opened;            // the map in use came from kOpened
    Strings files;
    const char* pointer;  // the new bookmark's area_file
  };
  const Case cases[] = {
      {"a saved place opens the file",
       R"([{"name":"Home","point":{"lat":47.6,"lon":-122.33}}])",
       false,
       {kHomeFile, "area_v9_47.60000_-122.33000_2.json"},
       "area_v9_47.60000_-122.33000_2.json"},
      {"a list that does not read may open it",
       "[{",
       false,
       {kHomeFile, "area_v9_47.60000_-122.33000_2.json"},
       "area_v9_47.60000_-122.33000_2.json"},
      {"no saved place opens it: the file of the position is the map's", "[]", false, {kHomeFile}, ""},
      {"the map in use was opened from a kept file",
       R"([{"name":"Home","point":{"lat":47.6,"lon":-122.33}}])",
       true,
       {kHomeFile, kOpened},
       kOpened},
  };
  for (const Case& c : cases) {
    DataFolder folder("saved_maps_kept");
    vl::forget_maps_in_use();
    folder.write("bookmarks.json", c.bookmarks);
    const Area home = test_area(kCentre);
    ASSERT_TRUE(save_area_cache(kHomeFile, home));
    Area other = test_area(offset(kCentre, 300, 300));
    other.name = "Other town";
    // Where a kept area holds the map, it is found at the map's centre.
    other.radius = 100;
    if (c.opened) {
      ASSERT_TRUE(save_area_cache(kOpened, other));
      note_map_in_use(kOpened);
    }
    const std::string home_bytes = folder.read(kHomeFile);
    Fixture f;
    f.place(normalize_area_places(other), kCentre);
    press(f, 'B');
    EXPECT_EQ(area_files(folder), c.files) << c.what;
    if (std::string(c.bookmarks) != "[]") {
      EXPECT_EQ(folder.read(kHomeFile), home_bytes) << c.what;
    }
    const BookmarksFile saved = load_bookmarks();
    ASSERT_TRUE(saved.places) << c.what;
    EXPECT_EQ(saved.places->back().area_file, c.pointer) << c.what;
    const Result<Area> opens = load_area_cache(bookmark_area_file(saved.places->back()));
    ASSERT_TRUE(opens) << c.what;
    EXPECT_EQ(opens->name, "Other town") << c.what;
  }
  vl::forget_maps_in_use();
}

TEST(Bookmark, AnUnreadableListIsKeptAsideAndANewListBegins) {
  for (const std::string& damaged : {std::string("[{\"name\":"), std::string("\xff\xfe")}) {
    DataFolder folder("walk_keys_damaged");
    folder.write("bookmarks.json", damaged);
    Fixture f;
    f.place(demo_area(), kCentre);
    press(f, 'B');
    EXPECT_EQ(f.said(),
              Strings{"Bookmark and its neighborhood saved for offline use in a new list: Corner of "
                      "Third Avenue and Park Street. Your earlier saved places could not be read and "
                      "are kept as bookmarks.json.unreadable."});
    EXPECT_EQ(folder.read("bookmarks.json.unreadable"), damaged);
    const BookmarksFile saved = load_bookmarks();
    ASSERT_TRUE(saved.places);
    EXPECT_EQ(saved.places->size(), 1u);
    EXPECT_TRUE(folder.exists("area_v9_47.60000_-122.33000.json"));
  }
}

// The program saves whole maps on a thread of its own: the key returns at
// once, and the tick says what the save at once says, in the order of the
// presses, never before the map's file is on the disk.
TEST(Bookmark, OnTheSaveThreadTheTickSaysWhatWasSavedInTheOrderOfThePresses) {
  DataFolder folder("walk_keys_bookmark_thread");
  Fixture f;
  f.state.file_writes = std::make_shared<ui::FileWrites>();
  f.place(demo_area(), kCentre);
  press(f, 'B');
  const Point second = offset(kCentre, 100, 0);
  f.place(demo_area(), second);
  press(f, 'B');
  EXPECT_TRUE(f.said().empty());
  EXPECT_FALSE(folder.exists("bookmarks.json"));
  // Closing the program finishes them.
  ui::shut_down(f.state);
  EXPECT_EQ(f.said(),
            (Strings{"Bookmark and its neighborhood saved for offline use: Corner of Third Avenue and Park "
                     "Street. Press J to browse bookmarks.",
                     "Bookmark and its neighborhood saved for offline use: Third Avenue. Press J to browse "
                     "bookmarks."}));
  BookmarksFile saved = load_bookmarks();
  ASSERT_TRUE(saved.places);
  ASSERT_EQ(saved.places->size(), 2u);
  EXPECT_EQ((*saved.places)[0].name, "Corner of Third Avenue and Park Street");
  EXPECT_EQ((*saved.places)[1].point.lat, second.lat);
  const Result<Area> area = load_area_cache("area_v9_47.60000_-122.33000.json");
  ASSERT_TRUE(area);
  EXPECT_EQ(area->name, "Demo neighborhood (fictional)");

  // A failed map file is said from the tick too, and the list is kept.
  std::filesystem::create_directories(folder.path() / "area_v9_47.60180_-122.33000.json" / "inside");
  Area other = demo_area();
  other.name = "Another town";
  f.place(other, offset(kCentre, 200, 0));
  press(f, 'B');
  ui::finish_file_writes(f.state);
  const Strings said = f.said();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_TRUE(said[0].starts_with("The bookmark was not saved: a folder stands where the file should be."))
      << said[0];
  saved = load_bookmarks();
  ASSERT_TRUE(saved.places);
  EXPECT_EQ(saved.places->size(), 2u);
}

TEST(Bookmark, AFailedSaveNamesTheBookmarkAndKeepsTheList) {
  struct Case {
    const char* name;
    const char* blocked;  // a folder in this file's place
  };
  const Case cases[] = {
      {"the list", "bookmarks.json"},
      {"the area file", "area_v9_47.60000_-122.33000.json"},
  };
  for (const Case& c : cases) {
    DataFolder folder("walk_keys_blocked");
    std::filesystem::create_directories(folder.path() / c.blocked / "inside");
    Fixture f;
    f.place(demo_area(), kCentre);
    press(f, 'B');
    const Strings said = f.said();
    ASSERT_EQ(said.size(), 1u) << c.name;
    EXPECT_TRUE(said[0].starts_with(
        "The bookmark was not saved: a folder stands where the file should be. The system said: "))
        << said[0];
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / c.blocked / "inside")) << c.name;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
      // No map is left that no bookmark names.
      if (entry.path().filename() != c.blocked) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("area_")) << entry.path();
      }
    }
  }
}

// Another program holds the list open past the retries, or without letting
// it be read: the sentence names the cause, the list and the copy kept
// aside before keep their bytes and the map written for the bookmark is
// removed again, while a map that stood there before is kept.
TEST(Bookmark, AListHeldByAnotherProgramIsSaidToBeInUseAndLeavesNoMapBehind) {
  // The retries of the held list wait on a clock of the test's.
  const vl::testing::HeldFileClock retries;
  static const SystemServices* real = nullptr;
  real = &system_services();
  SystemServices held = *real;
  held.replace_file = [](const std::filesystem::path& from, const std::filesystem::path& to) -> Status {
#ifdef _WIN32
    constexpr char kInUse[] =
        "The process cannot access the file because it is being used by another process. (os error 32)";
#else
    constexpr char kInUse[] = "Device or resource busy (os error 16)";
#endif
    if (to.filename() == kBookmarksFileName) return make_error(kInUse);
    return real->replace_file(from, to);
  };
  // A map kept before under another name is pointed at, not written: it was
  // not made by this B and stays.
  constexpr char kKept[] = "area_v9_cover_47.60000_-122.33000.json";
  struct Case {
    bool map_stood_before;
    bool kept_elsewhere;
    bool read_held = false;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{false, false, true}}) {
    DataFolder folder("walk_keys_held");
    const std::string list = R"([{"name":"Home","point":{"lat":1,"lon":2}}])";
    folder.write("bookmarks.json", list);
    folder.write("bookmarks.json.unreadable", "earlier damage");
    const std::string map = "area_v9_47.60000_-122.33000.json";
    if (c.map_stood_before) folder.write(map, "{}");
    Fixture f;
    if (c.kept_elsewhere) {
      const Area town = test_area(kCentre);
      ASSERT_TRUE(save_area_cache(kKept, town));
      f.place(normalize_area_places(town), kCentre);
    } else {
      f.place(demo_area(), kCentre);
    }
    if (c.read_held) {
      vl::testing::ReadFault read_held(kBookmarksFileName, vl::testing::kHeldRead);
      press(f, 'B');
    } else {
      install_system_services(held);
      press(f, 'B');
      install_system_services(*real);
    }
    const Strings said = f.said();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said[0].starts_with("The bookmark was not saved: another program is using the file. "))
        << said[0];
    EXPECT_EQ(folder.read("bookmarks.json"), list);
    EXPECT_EQ(folder.read("bookmarks.json.unreadable"), "earlier damage");
    EXPECT_FALSE(folder.exists("bookmarks.json.2.unreadable"));
    EXPECT_EQ(folder.exists(map), c.map_stood_before);
    EXPECT_EQ(folder.exists(kKept), c.kept_elsewhere);
  }
}

}  // namespace
}  // namespace vl::explore
