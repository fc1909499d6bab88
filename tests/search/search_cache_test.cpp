/*
 * Checks how search results are read and written as JSON, and how kept searches are stored, found
 * and dropped on disk. Each map cell has one file under "searches", which maps a query to its
 * results and the time they were kept. Keeping a search rewrites its cell and enforces the limits,
 * while finding one returns nothing when the entry is missing, malformed or too old. Time is
 * passed in as seconds for the age of an entry, but the order in which whole cells are removed
 * follows the files' write times, so the tests set those by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "common/json_reader.hpp"
#include "data/data_budget.hpp"
#include "data/store.hpp"
#include "search/search_cache.hpp"
#include "support/data_dir.hpp"

namespace {

using vl::SearchResult;
using vl::testing::DataDir;
using vl::testing::slurp;
using vl::testing::spit;

TEST(SearchResultForm, ObjectAndArrayFormsReadAndBadOnesFailWithTheRecordText) {
  // A case without a result must fail, and its error is only the beginning of the message, up to
  // the column number.
  struct Case {
    std::string text;
    std::optional<SearchResult> result;
    std::string error;
  };
  // Fields may come in any order and an unknown one such as "note" is skipped, but a repeated one
  // is an error. The last case has a string of a million characters: the message quotes 40 of them
  // and an ellipsis, so a huge file cannot produce a huge message.
  const std::vector<Case> cases = {
      {R"([["Home",{"lat":1.5,"lon":2}]])", SearchResult{"Home", {1.5, 2}}, ""},
      {R"([{"note":[1],"point":{"lat":1,"lon":2},"name":"X"}])", SearchResult{"X", {1, 2}}, ""},
      {R"([{"name":"B","point":{"lat":1,"lon":2},"area_file":"area_v9_cover_1.json"}])",
       SearchResult{"B", {1, 2}, "area_v9_cover_1.json"}, ""},
      {R"([["B",{"lat":1,"lon":2},"area_v9_cover_1.json"]])",
       SearchResult{"B", {1, 2}, "area_v9_cover_1.json"}, ""},
      {R"([["Home"]])", std::nullopt,
       "invalid length 1, expected struct SearchResult with 2 elements at line 1 column "},
      {R"([{"name":"Home"}])", std::nullopt, "missing field `point` at line 1 column "},
      {R"([{"name":"A","name":"B","point":{"lat":1,"lon":2}}])", std::nullopt,
       "duplicate field `name` at line 1 column "},
      {R"([7])", std::nullopt, "invalid type: integer `7`, expected struct SearchResult at line 1 column "},
      {R"([{"name":"A","point":")" + std::string(1'000'000, 'x') + "\"}]", std::nullopt,
       "invalid type: string \"" + std::string(40, 'x') +
           "\xE2\x80\xA6\", expected struct Point at line 1 column "},
  };
  for (const Case& c : cases) {
    vl::json::Reader r(c.text);
    std::vector<SearchResult> out;
    // The reader must also finish, since a valid list followed by more text is no valid document.
    bool ok = vl::read_search_result(r, out) && r.finish();
    ASSERT_EQ(ok, c.result.has_value()) << c.text;
    if (ok) {
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(out[0], *c.result);
      // Written back in the object form, with the area file only where there is one.
      std::string text;
      vl::json::Writer w(text);
      vl::write_search_result(out[0], w);
      EXPECT_EQ(text.find("area_file") != std::string::npos, !c.result->area_file.empty()) << text;
      std::vector<SearchResult> again;
      const std::string list = "[" + text + "]";
      vl::json::Reader back(list);
      // What is written must read back as an equal result, whichever of the two forms it came
      // from.
      ASSERT_TRUE(vl::read_search_result(back, again) && back.finish()) << text;
      EXPECT_EQ(again, out);
    } else {
      EXPECT_EQ(r.error().message.substr(0, c.error.size()), c.error) << c.text;
    }
  }
}

constexpr std::int64_t kNow = 1'800'000'000;
// The file name replaces the comma with an underscore: 52.50_13.40.json.
const char kCell[] = "52.50,13.40";

TEST(SearchCacheFile, OneFilePerCellKeysInByteOrderAndReadBack) {
  DataDir dir;
  // The query that sorts last is kept first, so the expected text below shows sorting by bytes and
  // not the order of keeping.
  ASSERT_TRUE(vl::keep_search(kCell, "z\xc3\xbcrich", {{"Z\xc3\xbcrich", {47.37, 8.54}}}, kNow).ok());
  ASSERT_TRUE(vl::keep_search(kCell, "main street 5",
                              {{"Main Street 5", {1, 2}}, {"Main Street 5, Other", {3, 4}}}, kNow)
                  .ok());
  ASSERT_TRUE(vl::keep_search(kCell, "paris", {}, kNow + 1).ok());
  ASSERT_TRUE(vl::keep_search("-33.05,-70.05", "paris", {{"Paris", {5, 6}}}, kNow).ok());
  ASSERT_TRUE(vl::keep_search("", "paris", {{"Paris", {7, 8}}}, kNow).ok());
  EXPECT_EQ(
      slurp(dir / "searches/52.50_13.40.json"),
      R"({"main street 5":{"kept":1800000000,"results":[{"name":"Main Street 5","point":{"lat":1.0,"lon":2.0}},)"
      R"({"name":"Main Street 5, Other","point":{"lat":3.0,"lon":4.0}}]},"paris":{"kept":1800000001,"results":[]},)"
      R"("z)"
      "\xc3\xbc"
      R"(rich":{"kept":1800000000,"results":[{"name":"Z)"
      "\xc3\xbc"
      R"(rich","point":{"lat":47.37,"lon":8.54}}]}})");
  EXPECT_EQ(vl::load_search_cell(kCell).size(), 3u);
  // An empty list is a kept answer, "nothing was found", and differs from the missing value that
  // the neighbouring cell 52.55,13.40 gives at the end.
  EXPECT_EQ(vl::find_kept_search(kCell, "paris", kNow), std::vector<SearchResult>{});
  EXPECT_EQ(vl::find_kept_search("-33.05,-70.05", "paris", kNow),
            (std::vector<SearchResult>{{"Paris", {5, 6}}}));
  // An empty cell name stands for a search without a position and has its own file, anywhere.json.
  // The same query in three cells gives three separate answers.
  EXPECT_EQ(vl::find_kept_search("", "paris", kNow), (std::vector<SearchResult>{{"Paris", {7, 8}}}));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "searches/anywhere.json"));
  EXPECT_FALSE(vl::find_kept_search("52.55,13.40", "paris", kNow));
}

TEST(SearchCacheFile, ABadFileIsEmptyAndABadEntryCostsOnlyItself) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> queries;
  };
  // Damage to the document as a whole empties the cell, but a malformed entry is skipped alone.
  // For the key given three times, the entry kept at 2 replaces the one kept at 1, and the third
  // has no results and so leaves it in place.
  const std::vector<Case> cases = {
      {"top level is a list", R"([])", {}},
      {"text after the object", R"({"a":{"kept":1,"results":[]}} x)", {}},
      {"not JSON", R"({"a":)", {}},
      {"a key given twice keeps the later valid entry",
       R"({"a":{"kept":1,"results":[]},"a":{"kept":2,"results":[["One",{"lat":1,"lon":1}]]},"a":{"kept":3}})",
       {"a"}},
      {"malformed entries",
       R"({"a":{"kept":1,"results":[["One",{"lat":1,"lon":1}]]},"b":{"kept":1,"results":[{"name":"no point"}]},)"
       R"("c":"text","d":{"results":[]},"e":[["One",{"lat":1,"lon":1}]]})",
       {"a"}},
  };
  for (const Case& c : cases) {
    DataDir dir;
    std::filesystem::create_directories(dir / "searches");
    spit(dir / "searches/52.50_13.40.json", c.text);
    std::vector<std::string> found;
    for (const auto& [query, kept] : vl::load_search_cell(kCell)) found.push_back(query);
    EXPECT_EQ(found, c.queries) << c.name;
    // A search reads its own entry alone, and finds what the whole read finds.
    for (const char* query : {"a", "b", "e"}) {
      const bool kept = std::find(c.queries.begin(), c.queries.end(), query) != c.queries.end();
      // The time asked is 0 although the entry was kept at 1: an entry from the future still
      // counts as kept.
      EXPECT_EQ(vl::find_kept_search(kCell, query, 0).has_value(), kept) << c.name << ": " << query;
    }
  }
  DataDir dir;
  std::filesystem::create_directories(dir / "searches");
  spit(dir / "searches/52.50_13.40.json",
       R"({"a":{"kept":1,"results":[]},"a":{"kept":2,"results":[["One",{"lat":1,"lon":1}]]}})");
  EXPECT_EQ(vl::load_search_cell(kCell).at("a").kept, 2);
  // A new folder without any files takes the place of the one above, so a missing cell file reads
  // as an empty cell.
  DataDir none;
  EXPECT_TRUE(vl::load_search_cell(kCell).empty());
}

// A year of searches stays within its bounds: answers per cell by count and
// age, cells by count, and the one file of earlier versions goes unread.
TEST(SearchCacheFile, TheCacheIsBoundedByCountAndAgeAndTheOldFileIsRemoved) {
  DataDir dir;
  std::filesystem::create_directories(dir.path());
  spit(dir / "searches_v2.json", R"({"paris @52.50,13.40":[["Old",{"lat":1,"lon":1}]]})");
  EXPECT_FALSE(vl::find_kept_search(kCell, "paris", kNow)) << "the old file is not read";
  const std::int64_t age = vl::kSearchAge.count();
  // Kept exactly the full age before kNow, so the entry is still valid at kNow and too old one
  // second later.
  ASSERT_TRUE(vl::keep_search(kCell, "old", {}, kNow - age).ok());
  // Keeping a search is what removes the old file; the lookup above only ignored it.
  EXPECT_FALSE(std::filesystem::exists(dir / "searches_v2.json"));
  EXPECT_TRUE(vl::find_kept_search(kCell, "old", kNow));
  EXPECT_FALSE(vl::find_kept_search(kCell, "old", kNow + 1)) << "past the age an answer is asked again";
  // Each answer is one second newer than the last, so the order of removal is known: with five
  // more than the limit, q0 to q4 go and q5 is the oldest left.
  for (std::size_t i = 0; i < vl::kSearchesPerCell + 5; ++i)
    ASSERT_TRUE(
        vl::keep_search(kCell, "q" + std::to_string(i), {}, kNow + 1 + static_cast<std::int64_t>(i)).ok());
  const vl::SearchCell cell = vl::load_search_cell(kCell);
  EXPECT_EQ(cell.size(), vl::kSearchesPerCell);
  EXPECT_FALSE(cell.contains("old"));
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(cell.contains("q" + std::to_string(i))) << i;
  EXPECT_TRUE(cell.contains("q5"));

  // Cells written long ago make room for a new one.
  const auto then = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  for (std::size_t i = 0; i < vl::kSearchCells; ++i) {
    const auto file = dir / ("searches/" + std::to_string(i) + ".00_0.00.json");
    spit(file, "{}");
    // Write times one second apart make cell 0 the oldest, then cell 1. All are a month old, so
    // the file of kCell is newer than each of them.
    std::filesystem::last_write_time(file, then + std::chrono::seconds(i));
  }
  // The folder now holds the limit plus kCell, and the new cell makes it the limit plus two. Two
  // files have to go, the cells 0 and 1, so cell 2 is the first to stay.
  ASSERT_TRUE(vl::keep_search("-1.00,0.00", "new", {}, kNow).ok());
  std::size_t cells = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir / "searches")) cells += e.is_regular_file();
  EXPECT_EQ(cells, vl::kSearchCells);
  EXPECT_TRUE(vl::find_kept_search("-1.00,0.00", "new", kNow));
  EXPECT_TRUE(vl::find_kept_search(kCell, "q5", kNow + 10));
  EXPECT_FALSE(std::filesystem::exists(dir / "searches/0.00_0.00.json")) << "the oldest cell";
  EXPECT_TRUE(std::filesystem::exists(dir / "searches/2.00_0.00.json"));
}

// Past the data folder's budget the cells go oldest-used first: a cell
// found again counts as used then, one only written long ago goes first.
TEST(SearchCacheFile, ACellFoundAgainOutlastsOneUnusedPastTheBudget) {
  DataDir dir;
  ASSERT_TRUE(vl::keep_search(kCell, "paris", {{"Paris", {1, 2}}}, kNow).ok());
  ASSERT_TRUE(vl::keep_search("", "rome", {{"Rome", {3, 4}}}, kNow).ok());
  const auto then = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  const auto found_again = dir / vl::search_cell_file(kCell);
  const auto unused = dir / vl::search_cell_file("");
  // The cell to be found again starts out an hour older than the other, so without a refresh of
  // its time it would be removed first.
  std::filesystem::last_write_time(found_again, then - std::chrono::hours(1));
  std::filesystem::last_write_time(unused, then);
  // The lookup must come after the times are set and before the budget check, because it is what
  // marks the cell as used now.
  ASSERT_TRUE(vl::find_kept_search(kCell, "paris", kNow));
  // The budget is exactly the size of the cell that should stay, so both files together exceed it
  // and removing the other one is enough.
  const vl::BudgetCheck check = vl::keep_data_folder_within(std::filesystem::file_size(found_again));
  EXPECT_EQ(check.removed, std::vector<std::string>{vl::search_cell_file("")});
  EXPECT_TRUE(std::filesystem::exists(found_again));
  EXPECT_FALSE(std::filesystem::exists(unused));
}

}  // namespace
