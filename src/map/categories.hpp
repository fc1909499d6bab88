#pragma once

// The category words of places: the picker rows, the word of a place, and the
// word that the OpenStreetMap builders give a place from its kind and tags.

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "map/records.hpp"

namespace vl {

class AreaIndex;

// The picker rows in order: "All places", then the eleven words of
// OpenStreetMap places. Only row 0 is not a category word.
inline constexpr std::array<std::string_view, 12> place_categories = {
    "All places", "Crossings", "Addresses", "Food and drink", "Shopping",   "Community and services",
    "Healthcare", "Transit",   "Outdoors",  "Sights",         "Workplaces", "Other places",
};
inline constexpr std::string_view kAllPlaces = place_categories[0];

// The words of Google places, in the order a Google neighbourhood's picker
// lists them.
inline constexpr std::array<std::string_view, 7> google_place_categories = {
    "Food and drink", "Shopping and services", "Transit", "Sights and outdoors", "Healthcare",
    "Community",      "Other places",
};

// The stored group when not empty, else the word derived from the kind.
std::string_view place_group_name(const Place& place);

// The builder's word for an OpenStreetMap place: `kind` is the kind before
// underscores become spaces ("fast_food"), `tags` the element's tags.
std::string_view osm_place_group(std::string_view kind, const std::map<std::string, std::string>& tags);

// Whether a place belongs to a picker row ("All places" holds every place).
bool place_in_category(const Place& place, std::string_view row);

struct CategoryRow {
  std::string_view word;
  std::size_t count = 0;

  friend bool operator==(const CategoryRow&, const CategoryRow&) = default;
};

// The rows offered for an area: "All places" always, then each row of
// place_categories that at least one place has, in table order, with counts
// of the rows their lists show (alike_place_marks: places alike count once).
// A Google neighbourhood lists the Google words first, in their order, then
// any other row of place_categories its places have.
// With the area's index, the marks kept with it.
std::vector<CategoryRow> category_rows(const Area& area, const AreaIndex* index = nullptr);

}  // namespace vl
