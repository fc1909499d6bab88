/*
 * Checks the text logic behind the search screen, without a window or a network: whether a query
 * is blank, which mapped addresses answer it directly, and how the result count is announced. The
 * functions under test get their whole input as arguments, so the cases are plain tables.
 */
#include "ui/search_screen.hpp"

#include <gtest/gtest.h>

#include "map/make_place.hpp"

namespace {

using vl::Point;
using vl::SearchResult;
using vl::testing::make_place;

TEST(SearchScreen, AQueryOfOnlyWhiteSpaceIsBlank) {
  // The empty string is blank too, and white space is not limited to ASCII: the last entry
  // consists of multi-byte UTF-8 spaces.
  for (const char* text : {"", "   ", "\t\r\n", "\xE3\x80\x80\xC2\xA0"})
    EXPECT_TRUE(vl::ui::is_blank_query(text)) << text;
  for (const char* text : {" a ", "\xEF\xBB\xBF", "0"}) EXPECT_FALSE(vl::ui::is_blank_query(text)) << text;
}

TEST(SearchScreen, AHouseNumberOfTheLoadedNeighbourhoodIsAnsweredFromTheMap) {
  vl::Area area;
  // The same address stands at two points, and both must be returned in stored order. The cafe on
  // Main Street has no house number as its name and is not expected in any result.
  area.places = {
      make_place("12 Main Street", "address", "", {1, 1}, "Addresses"),
      make_place("Corner Cafe", "cafe", "Main Street", {1, 2}, "Food and drink"),
      make_place("12 Main Street", "address", "", {3, 3}, "Addresses"),
      make_place("7 Elm Road", "address", "", {4, 4}, ""),          // derived group
      make_place("9 Oak Lane", "address", "", {5, 5}, "Shopping"),  // a stored group wins
      make_place("47.6", "address", "", {6, 6}, "Addresses"),
  };
  const SearchResult first{"12 Main Street (mapped in current neighborhood)", {1, 1}};
  const SearchResult second{"12 Main Street (mapped in current neighborhood)", {3, 3}};
  struct Case {
    const char* query;
    std::vector<SearchResult> results;
  };
  // The part before the first comma is trimmed and compared whole, ignoring case. So "12 MAIN
  // STREET, Springfield" matches while "12 Main St" does not, and a leading comma leaves nothing
  // to compare. "47.6, -122.33" finds a place only because one is named "47.6"; "48.1, 11.5" finds
  // none.
  const std::vector<Case> cases = {
      {"12 main street", {first, second}},
      {"12 MAIN STREET, Springfield", {first, second}},
      {"\xC2\xA0 12 Main Street\t, x", {first, second}},
      {"Main Street 12", {}},
      {"12 Main St", {}},
      {"7 ELM ROAD", {{"7 Elm Road (mapped in current neighborhood)", {4, 4}}}},
      {"9 Oak Lane", {}},
      {"\xEF\xBC\x97 Elm Road", {}},  // a full-width digit is no ASCII digit
      {"47.6, -122.33", {{"47.6 (mapped in current neighborhood)", {6, 6}}}},
      {"48.1, 11.5", {}},
      {", 12 Main Street", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(vl::ui::mapped_address_results(area, c.query), c.results) << c.query;
  EXPECT_TRUE(vl::ui::mapped_address_results(vl::Area{}, "12 Main Street").empty());
}

TEST(SearchScreen, TheResultsAreCountedInPagesOfTenWithTheUsageOfTheirPurpose) {
  struct Case {
    std::size_t count;
    bool destination;
    const char* text;
  };
  // Pages are the count divided by ten, rounded up, but at least one: 0 and 10 results give 1
  // page, 11 give 2. Without results the text is the same for both purposes.
  const Case cases[] = {
      {0, false,
       "0 results in 1 pages. No matching numbered address or place found. Try a different spelling or "
       "nearby "
       "address."},
      {0, true,
       "0 results in 1 pages. No matching numbered address or place found. Try a different spelling or "
       "nearby "
       "address."},
      {1, false,
       "1 results in 1 pages. Enter moves here; Ctrl+Enter plans a walking route here. Use Page Up and Page "
       "Down "
       "for more results."},
      {10, false,
       "10 results in 1 pages. Enter moves here; Ctrl+Enter plans a walking route here. Use Page Up and Page "
       "Down for more results."},
      {11, true,
       "11 results in 2 pages. Enter plans a walking route from your current position. Page Up and Page Down "
       "browse more results."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vl::ui::search_results_text(c.count, c.destination), c.text) << c.count;
}

}  // namespace
