/*
 * Runs one table of bookmark texts through a load and, where the load succeeds, through a save,
 * each case in its own data folder so that nothing carries over. A text that reads must give the
 * one expected place and then be rewritten exactly as the table says. A text that does not read
 * must give the expected start of its error, and the case ends there without a save.
 */
#include "data/bookmarks.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/data_dir.hpp"

namespace {

using vl::Bookmark;
using vl::testing::DataDir;
using vl::testing::slurp;
using vl::testing::spit;

// Files of every earlier version read as they did, errors and all, and are
// written back in the object form with the area file only where there is one.
TEST(BookmarkForm, EarlierFilesReadTheSameAndWriteBackInTheObjectForm) {
  struct Case {
    std::string file;
    std::optional<Bookmark> place;
    // Read by `place`: with a place it is the whole file after saving, without one it is the start
    // of the load error.
    std::string written_or_error;
  };
  const std::vector<Case> cases = {
      {R"([["Home",{"lat":1.5,"lon":-2.25}]])", Bookmark{"Home", {1.5, -2.25}},
       R"([{"name":"Home","point":{"lat":1.5,"lon":-2.25}}])"},
      {R"([{"note":[1],"point":{"lat":1.5,"lon":2.5},"name":"X"}])", Bookmark{"X", {1.5, 2.5}},
       R"([{"name":"X","point":{"lat":1.5,"lon":2.5}}])"},
      {R"([{"name":"B","point":{"lat":1.5,"lon":2.5},"area_file":"area_v9_cover_1.json"}])",
       Bookmark{"B", {1.5, 2.5}, "area_v9_cover_1.json"},
       R"([{"name":"B","point":{"lat":1.5,"lon":2.5},"area_file":"area_v9_cover_1.json"}])"},
      {R"([["B",{"lat":1.5,"lon":2.5},"area_v9_cover_1.json"]])",
       Bookmark{"B", {1.5, 2.5}, "area_v9_cover_1.json"},
       R"([{"name":"B","point":{"lat":1.5,"lon":2.5},"area_file":"area_v9_cover_1.json"}])"},
      {R"([["Home"]])", std::nullopt,
       "invalid length 1, expected struct SearchResult with 2 elements at line 1 column "},
      {R"([{"name":"Home"}])", std::nullopt, "missing field `point` at line 1 column "},
      {R"([7])", std::nullopt, "invalid type: integer `7`, expected struct SearchResult at line 1 column "},
  };
  for (const Case& c : cases) {
    DataDir dir;
    // DataDir creates only the folder above, and spit creates none, so without this the file would
    // not be written.
    std::filesystem::create_directories(dir.path());
    spit(dir / "bookmarks.json", c.file);
    const vl::BookmarksFile loaded = vl::load_bookmarks();
    ASSERT_EQ(loaded.places.ok(), c.place.has_value()) << c.file;
    if (!c.place) {
      // Compares only as many characters as the table gives, which leaves the column number open.
      EXPECT_EQ(loaded.places.error().substr(0, c.written_or_error.size()), c.written_or_error) << c.file;
      continue;
    }
    EXPECT_EQ(*loaded.places, std::vector<Bookmark>{*c.place}) << c.file;
    ASSERT_TRUE(vl::save_bookmarks(*loaded.places).ok());
    EXPECT_EQ(slurp(dir / "bookmarks.json"), c.written_or_error);
  }
}

}  // namespace
