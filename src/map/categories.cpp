/*
 * Gives each place a category word and counts the places under each word for the picker. Words are
 * chosen by the first rule that fits, so the order of the tests decides. Filtering and counting
 * both go through place_group_name, which keeps a row's count in step with the places the row
 * admits.
 */
#include "map/categories.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "map/alike_places.hpp"
#include "map/position_texts.hpp"

namespace vl {

namespace {

bool is_one_of(std::string_view value, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), value) != words.end();
}

}  // namespace

// A stored group wins over the kind: a cafe with the group "Sights" stays there. The view may
// point into the place, so it must not outlive it.
std::string_view place_group_name(const Place& place) {
  if (!place.group.empty()) return place.group;
  const std::string_view kind = place.kind;
  if (is_one_of(kind, {"bar", "pub", "cafe", "fast food", "restaurant", "food court"}))
    return "Food and drink";
  if (is_one_of(kind, {"mall", "clothes", "bakery", "supermarket", "convenience"})) return "Shopping";
  if (is_one_of(kind, {"halt", "station", "bus stop", "platform"})) return "Transit";
  if (is_one_of(kind, {"park", "water", "river", "forest", "playground", "nature reserve"}))
    return "Outdoors";
  if (is_one_of(kind, {"clinic", "doctors", "dentist", "hospital", "pharmacy"})) return "Healthcare";
  if (kind == "address") return "Addresses";
  return "Other places";
}

// Kinds are spelled with underscores here, unlike in place_group_name. They are tested before the
// tags, so a hospital tagged as an amenity is still "Healthcare".
std::string_view osm_place_group(std::string_view kind, const std::map<std::string, std::string>& tags) {
  if (is_one_of(kind, {"bar", "pub", "cafe", "fast_food", "restaurant", "food_court"}))
    return "Food and drink";
  if (is_one_of(kind, {"clinic", "doctors", "dentist", "hospital", "pharmacy"})) return "Healthcare";
  if (kind == "address") return "Addresses";
  if (kind == "crossing") return "Crossings";
  struct Row {
    const char* key;
    std::string_view word;
  };
  static constexpr Row rows[] = {
      {"shop", "Shopping"},         {"amenity", "Community and services"},
      {"tourism", "Sights"},        {"historic", "Sights"},
      {"leisure", "Outdoors"},      {"natural", "Outdoors"},
      {"waterway", "Outdoors"},     {"landuse", "Outdoors"},
      {"railway", "Transit"},       {"public_transport", "Transit"},
      {"healthcare", "Healthcare"}, {"office", "Workplaces"},
      {"craft", "Workplaces"},
  };
  // The first key present wins, whatever its value: a place with both shop and tourism is
  // "Shopping".
  for (const Row& row : rows) {
    if (tags.contains(row.key)) return row.word;
  }
  return "Other places";
}

bool place_in_category(const Place& place, std::string_view row) {
  return row == kAllPlaces || place_group_name(place) == row;
}

std::vector<CategoryRow> category_rows(const Area& area, const AreaIndex* index) {
  std::vector<std::string_view> words;
  if (area.version == kGoogleAreaVersion) {
    words.assign(google_place_categories.begin(), google_place_categories.end());
  }
  // A word already taken from the Google list is not added again, so both lists share one counter
  // for it.
  for (std::size_t i = 1; i < place_categories.size(); ++i) {
    if (std::find(words.begin(), words.end(), place_categories[i]) == words.end()) {
      words.push_back(place_categories[i]);
    }
  }
  std::vector<std::size_t> counts(words.size(), 0);
  // A place is counted where it is a row of the list.
  std::vector<std::uint8_t> storage;
  // The marks may point into `storage`, which therefore has to live until the counting is done.
  const std::span<const std::uint8_t> marks = place_row_marks(area, index, storage);
  std::size_t all = 0;
  for (std::size_t i = 0; i < area.places.size(); ++i) {
    // The two marks are tested apart because each list folds on its own. Two places 5 m apart that
    // read alike but differ in category count once here and once in each category, so the
    // categories can add up to more than the total.
    if ((marks[i] & kRowOfAll) != 0) ++all;
    if ((marks[i] & kRowOfCategory) == 0) continue;
    const auto found = std::find(words.begin(), words.end(), place_group_name(area.places[i]));
    // A group outside the words counts only towards the total.
    if (found != words.end()) ++counts[static_cast<std::size_t>(found - words.begin())];
  }
  std::vector<CategoryRow> rows{{kAllPlaces, all}};
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Empty categories are dropped, while the row for all places stays first even at zero.
    if (counts[i] > 0) rows.push_back({words[i], counts[i]});
  }
  return rows;
}

}  // namespace vl
