/*
 * Checks how places are sorted under category words and how the category list counts them. A place
 * uses its stored group if it has one, and otherwise a word derived from its kind; osm_place_group
 * finds a word from the kind and the tags. The rows of an area are then compared with their names,
 * counts and order, and the last test asks whether single places belong to a row. Counting follows
 * the ten metre rule for places that read alike, so the positions given to the test places affect
 * the numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "map/categories.hpp"

namespace {

using vl::Area;
using vl::CategoryRow;
using vl::Place;

// By default places share one name and one spot, so two of the same kind and group may merge into
// one when counted. Give them different latitudes to keep them apart: 0.001 degrees is about 111
// m.
Place place(std::string kind, std::string group = "", double lat = 0.0) {
  Place p;
  p.name = "P";
  p.kind = std::move(kind);
  p.group = std::move(group);
  p.point = {lat, 0.0};
  return p;
}

// For places whose name matters to the count, such as two called Cafe that differ only in kind.
Place named(std::string name, std::string kind, double lat) {
  Place p = place(std::move(kind), "", lat);
  p.name = std::move(name);
  return p;
}

TEST(PlaceGroupName, UsesTheStoredGroupElseDerivesItFromTheKind) {
  struct Case {
    const char* kind;
    const char* group;
    const char* word;
  };
  // Kinds are matched exactly: an underscore or a capital letter is enough to end up in "Other
  // places". A crossing without a stored group ends there too, since "Crossings" is not derived
  // from the kind alone.
  const Case cases[] = {
      {"cafe", "Sights", "Sights"},  // a stored group always wins
      {"cafe", "Anything at all", "Anything at all"},
      {"fast food", "", "Food and drink"},
      {"fast_food", "", "Other places"},
      {"Fast food", "", "Other places"},
      {"food court", "", "Food and drink"},
      {"convenience", "", "Shopping"},
      {"bus stop", "", "Transit"},
      {"nature reserve", "", "Outdoors"},
      {"pharmacy", "", "Healthcare"},
      {"address", "", "Addresses"},
      {"crossing", "", "Other places"},
      {"", "", "Other places"},
  };
  for (const Case& c : cases) EXPECT_EQ(vl::place_group_name(place(c.kind, c.group)), c.word) << c.kind;
}

TEST(OsmPlaceGroup, TakesTheFirstMatchingRowOfKindThenTags) {
  struct Case {
    const char* kind;
    std::map<std::string, std::string> tags;
    const char* word;
  };
  // The kind is tried before any tag, so a restaurant with a shop tag stays under food. Among tags
  // the function's own order decides, not the order in the map: std::map puts amenity before shop,
  // yet the "yes" case gives "Shopping". "Cafe" with a capital matches no kind and falls through
  // to its amenity tag.
  const Case cases[] = {
      {"restaurant", {{"shop", "x"}}, "Food and drink"},
      {"dentist", {{"amenity", "dentist"}}, "Healthcare"},
      {"address", {{"shop", "x"}}, "Addresses"},
      {"crossing", {{"railway", "crossing"}}, "Crossings"},
      {"Cafe", {{"amenity", "Cafe"}}, "Community and services"},
      {"yes", {{"shop", "yes"}, {"amenity", "x"}}, "Shopping"},
      {"museum", {{"tourism", "museum"}, {"leisure", "x"}}, "Sights"},
      {"castle", {{"historic", "castle"}}, "Sights"},
      {"grass", {{"landuse", "grass"}, {"railway", "x"}}, "Outdoors"},
      {"halt", {{"railway", "halt"}}, "Transit"},
      {"platform", {{"public_transport", "platform"}}, "Transit"},
      {"lab", {{"healthcare", "laboratory"}, {"office", "x"}}, "Healthcare"},
      {"company", {{"office", "company"}}, "Workplaces"},
      {"carpenter", {{"craft", "carpenter"}}, "Workplaces"},
      {"building", {{"building", "yes"}}, "Other places"},
  };
  for (const Case& c : cases) EXPECT_EQ(vl::osm_place_group(c.kind, c.tags), c.word) << c.kind;
}

TEST(CategoryRows, ListAllPlacesThenTheWordsPresentInPickerOrder) {
  struct Case {
    const char* what;
    std::vector<Place> places;
    std::vector<CategoryRow> rows;
    // Version 9 gives the usual rows; the cases that set 10 are Google neighbourhoods, where
    // Google's own words get rows as well.
    std::uint8_t version = 9;
  };
  // In the case of places alike, the second cafe is 8.9 m from the first and is hidden. The third
  // is 11.1 m from the first and only 2.2 m from the second, but a hidden place hides nothing, so
  // it counts: two cafes and a bar make 3. Category counts need not add up to "All places". One
  // label in two categories gives 1 against 1 + 1, and words without a row leave 5 against 2.
  const Case cases[] = {
      {"no places", {}, {{"All places", 0}}},
      {"only crossings",
       {place("crossing", "Crossings"), place("crossing", "Crossings", 0.001)},
       {{"All places", 2}, {"Crossings", 2}}},
      {"places alike within 10 m are one, as their rows",
       {place("cafe", "", 0.0), place("cafe", "", 0.00008), place("cafe", "", 0.0001), place("bar", "", 0.0)},
       {{"All places", 3}, {"Food and drink", 3}}},
      {"one label in two categories is one of all places and one of each category",
       {named("Cafe", "cafe", 0.0), named("Cafe", "building", 0.00002)},
       {{"All places", 1}, {"Food and drink", 1}, {"Other places", 1}}},
      {"picker order, not place order",
       {place("park", ""), place("cafe", ""), place("x", "Crossings"), place("bar", "")},
       {{"All places", 4}, {"Crossings", 1}, {"Food and drink", 2}, {"Outdoors", 1}}},
      {"Google words have no rows",
       {place("a", "Shopping and services"), place("b", "Sights and outdoors"), place("c", "Community"),
        place("d", "Food and drink"), place("e", "Other places")},
       {{"All places", 5}, {"Food and drink", 1}, {"Other places", 1}}},
      {"a Google neighbourhood lists every Google word in Google order",
       {place("e", "Other places"), place("c", "Community"), place("b", "Sights and outdoors"),
        place("h", "Healthcare"), place("t", "Transit"), place("a", "Shopping and services"),
        place("d", "Food and drink"), place("d2", "Food and drink")},
       {{"All places", 8},
        {"Food and drink", 2},
        {"Shopping and services", 1},
        {"Transit", 1},
        {"Sights and outdoors", 1},
        {"Healthcare", 1},
        {"Community", 1},
        {"Other places", 1}},
       10},
      {"a Google neighbourhood still lists a derived word after the Google ones",
       {place("park", ""), place("c", "Community")},
       {{"All places", 2}, {"Community", 1}, {"Outdoors", 1}},
       10},
  };
  for (const Case& c : cases) {
    Area area;
    area.version = c.version;
    area.places = c.places;
    // Compares the whole list, so a row with a count of zero or a row out of order fails as well
    // as a wrong count.
    EXPECT_EQ(vl::category_rows(area), c.rows) << c.what;
  }
}

TEST(CategoryMembership, AllPlacesHoldsEveryPlaceAndOtherRowsMatchTheWord) {
  // The name "All places" takes in any place, whatever its group.
  EXPECT_TRUE(vl::place_in_category(place("crossing", "Crossings"), "All places"));
  EXPECT_TRUE(vl::place_in_category(place("address"), "Addresses"));
  EXPECT_TRUE(vl::place_in_category(place("cafe", "Sights"), "Sights"));
  // The stored group replaces the derived word rather than adding to it, so this cafe is not under
  // food as well.
  EXPECT_FALSE(vl::place_in_category(place("cafe", "Sights"), "Food and drink"));
  // Without a stored group a crossing derives to "Other places", so the row "Crossings" does not
  // hold it.
  EXPECT_FALSE(vl::place_in_category(place("crossing"), "Crossings"));
}

}  // namespace
