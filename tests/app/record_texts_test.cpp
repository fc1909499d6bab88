// The texts a short array of each stored record gives: the files of the
// first version hold these records, and their texts stay as they were
// though fields were added since.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "app/session.hpp"
#include "app/settings.hpp"
#include "common/json_record.hpp"
#include "common/point.hpp"
#include "data/bookmarks.hpp"
#include "map/neighborhood_target.hpp"
#include "map/records.hpp"
#include "map/search_result.hpp"
#include "navigation/route.hpp"
#include "navigation/route_destination.hpp"

namespace {

// The reader's text without its place, or "reads".
template <class T>
std::string text_of(std::string_view json) {
  // The error ends with the place where reading stopped, and that is cut off so that the rows
  // compare the reason alone. An error without " at line" comes back whole: find then gives npos,
  // and substr takes everything up to the end.
  const auto read = vl::json::read_document<T>(json);
  if (read) return "reads";
  const std::string& error = read.error();
  return error.substr(0, error.find(" at line"));
}

// Bookmark, NeighborhoodTarget and RouteDestination are expected to name struct SearchResult in
// their texts, not themselves. Area's array of one element is expected to report length 2, where
// the other arrays of one element report 1.
TEST(RecordTexts, AShortArrayOfAStoredRecordGivesTheTextItAlwaysGave) {
  struct Row {
    const char* record;
    // Each lambda fixes the record type for text_of, so records of unrelated types fit in one
    // table. Nothing is read until the loop calls it.
    std::function<std::string()> text;
    const char* expected;
  };
  const Row rows[] = {
      {"Bookmark", [] { return text_of<vl::Bookmark>(R"(["Home"])"); },
       "invalid length 1, expected struct SearchResult with 2 elements"},
      {"SearchResult", [] { return text_of<vl::SearchResult>(R"(["Home"])"); },
       "invalid length 1, expected struct SearchResult with 2 elements"},
      {"NeighborhoodTarget", [] { return text_of<vl::NeighborhoodTarget>(R"(["Home"])"); },
       "invalid length 1, expected struct SearchResult with 2 elements"},
      {"RouteDestination", [] { return text_of<vl::RouteDestination>(R"(["Home"])"); },
       "invalid length 1, expected struct SearchResult with 2 elements"},
      {"Point", [] { return text_of<vl::Point>("[1]"); },
       "invalid length 1, expected struct Point with 2 elements"},
      {"Area", [] { return text_of<vl::Area>(R"(["A"])"); },
       "invalid length 2, expected struct Area with 8 elements"},
      {"Road", [] { return text_of<vl::Road>(R"(["R"])"); },
       "invalid length 1, expected struct Road with 5 elements"},
      {"Place", [] { return text_of<vl::Place>(R"(["P"])"); },
       "invalid length 1, expected struct Place with 8 elements"},
      {"Route", [] { return text_of<vl::Route>(R"(["R"])"); },
       "invalid length 1, expected struct Route with 6 elements"},
      {"Maneuver", [] { return text_of<vl::Maneuver>("[1.0]"); },
       "invalid length 1, expected struct Maneuver with 3 elements"},
      {"Session", [] { return text_of<vl::ui::Session>("[]"); },
       "invalid length 0, expected struct Session with 6 elements"},
      {"Preferences", [] { return text_of<vl::ui::Preferences>("[]"); },
       "invalid length 0, expected struct Preferences with 1 element"},
      // Every setting may be missing.
      {"DrivingSettings", [] { return text_of<vl::ui::Settings>("[]"); }, "reads"},
  };
  // text() gives a std::string, so EXPECT_EQ compares characters with the const char* and not
  // addresses. A mismatch prints the record's name and the loop goes on with the next row.
  for (const Row& row : rows) EXPECT_EQ(row.text(), row.expected) << row.record;
}

}  // namespace
