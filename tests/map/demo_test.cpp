/*
 * Pins the contents of the demo area and the rules by which normalize_area_places tidies places
 * and roads. The demo tests compare exact records first, then measure the same coordinates with
 * haversine_m and places_by_distance, so moving a point breaks both. The tidying tests build small
 * areas by hand, normalize them and compare the results in input order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "make_place.hpp"
#include "map/demo.hpp"
#include "map/geodesy.hpp"
#include "map/nearest.hpp"

namespace {

using vl::Area;
using vl::Place;
using vl::Point;
using vl::testing::make_place;

TEST(DemoArea, IsTheFictionalNeighbourhoodOfTwoStreetsAndThreePlaces) {
  const Area area = vl::demo_area();
  EXPECT_EQ(area.name, "Demo neighborhood (fictional)");
  EXPECT_EQ(area.version, 5);
  EXPECT_EQ(area.center, (Point{47.6, -122.33}));
  EXPECT_EQ(area.radius, 1000.0);
  EXPECT_TRUE(area.signalized_crossings.empty());
  EXPECT_EQ(area.google_street, "");

  ASSERT_EQ(area.roads.size(), 2u);
  const vl::Road& third = area.roads[0];
  EXPECT_EQ(third.name, "Third Avenue");
  EXPECT_EQ(third.nodes, (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(third.points, (std::vector<Point>{{47.596, -122.33}, {47.6, -122.33}, {47.604, -122.33}}));
  EXPECT_EQ(third.highway, "residential");
  EXPECT_FALSE(third.maxspeed_kmh);
  const vl::Road& park = area.roads[1];
  EXPECT_EQ(park.name, "Park Street");
  // Node 2 is the middle of both lists with the same coordinates, which are also the area's
  // center: the two streets cross there.
  EXPECT_EQ(park.nodes, (std::vector<std::uint64_t>{4, 2, 5}));
  EXPECT_EQ(park.points, (std::vector<Point>{{47.6, -122.336}, {47.6, -122.33}, {47.6, -122.324}}));
  EXPECT_EQ(park.highway, "residential");
  EXPECT_FALSE(park.maxspeed_kmh);

  const std::vector<Place> places = {
      make_place("Americano Cafe and Bar", "cafe", "Third Avenue", {47.6003, -122.3299}, "Food and drink"),
      make_place("Carnarvan Auto Club", "car repair", "Park Street", {47.5999, -122.3307}, "Shopping"),
      make_place("Little Park", "park", "", {47.601, -122.331}, "Outdoors"),
  };
  EXPECT_EQ(area.places, places);
}

TEST(DemoArea, LiesWhereItsDescriptionSays) {
  const Area area = vl::demo_area();
  // Little Park lies 0.001 degrees north, about 111 m, and 0.001 degrees west, about 75 m at this
  // latitude, which makes 134 m.
  const double expected_m[] = {34, 54, 134};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(vl::haversine_m(area.center, area.places[i].point), expected_m[i], 1.0)
        << area.places[i].name;
  }
  // 0.004 degrees of latitude at 111195 m each give 445 m; 0.006 degrees of longitude shrink by
  // cos(47.6), about 0.674, to 450 m.
  EXPECT_NEAR(vl::haversine_m(area.center, area.roads[0].points.back()), 445, 1.0);
  EXPECT_NEAR(vl::haversine_m(area.center, area.roads[1].points.back()), 450, 1.0);
  EXPECT_EQ(vl::places_by_distance(area, 47.6, -122.33), (std::vector<std::size_t>{0, 1, 2}));
}

TEST(NormalizeAreaPlaces, MakesYesAndAddressPlacesAddressPointsOrBuildings) {
  struct Case {
    Place in;
    Place out;
  };
  const Point p{1, 2};
  // Only the exact kinds "yes" and "address" are rewritten: a name starting with an ASCII digit
  // makes an address and loses its street, another name makes a building and keeps it. An empty
  // name is then filled from the new kind, with underscores as spaces, so a nameless address ends
  // up as "building" and not "address".
  const Case cases[] = {
      {make_place("12", "yes", "High Street", p, "Shopping"),
       make_place("12", "address", "", p, "Addresses")},
      {make_place("12b High Street", "yes", "X", p, ""),
       make_place("12b High Street", "address", "", p, "Addresses")},
      {make_place("Block 12", "yes", "X", p, ""), make_place("Block 12", "building", "X", p, "Other places")},
      {make_place("", "address", "", p, "Addresses"),
       make_place("building", "building", "", p, "Other places")},
      {make_place("", "cafe", "", p, "Food and drink"), make_place("cafe", "cafe", "", p, "Food and drink")},
      {make_place("", "car_repair", "X", p, ""), make_place("car repair", "car_repair", "X", p, "")},
      {make_place("", "", "", p, ""), make_place("place", "", "", p, "")},
      {make_place("Corner House", "address", "", p, "Addresses"),
       make_place("Corner House", "building", "", p, "Other places")},
      {make_place("Corner Shop", "yes", "Pine", p, "Shopping"),
       make_place("Corner Shop", "building", "Pine", p, "Other places")},
      {make_place("\u0661 Arabic digit", "yes", "X", p, ""),
       make_place("\u0661 Arabic digit", "building", "X", p, "Other places")},
      {make_place("12", "Yes", "X", p, ""), make_place("12", "Yes", "X", p, "")},
      {make_place("12", "yes ", "X", p, ""), make_place("12", "yes ", "X", p, "")},
      {make_place("12", "cafe", "X", p, "Food and drink", "en:C"),
       make_place("12", "cafe", "X", p, "Food and drink", "en:C")},
  };
  Area area;
  area.name = "N";
  for (const Case& c : cases) area.places.push_back(c.in);
  const Area once = vl::normalize_area_places(area);
  ASSERT_EQ(once.places.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(once.places[i], cases[i].out) << cases[i].in.name;
  // A second pass must change nothing, so an area that was already normalized may be normalized
  // again.
  EXPECT_EQ(vl::normalize_area_places(once), once);
  EXPECT_EQ(once.name, "N");
}

TEST(NormalizeAreaPlaces, NamesANamelessRoadByItsClass) {
  Area area;
  // An empty name takes the highway class with underscores as spaces, or "road" when that is empty
  // too; Elm Street keeps its own name.
  for (const char* highway : {"living_street", "", "primary"})
    area.roads.push_back({"", {1}, {{1, 2}}, highway, {}});
  area.roads.push_back({"Elm Street", {1}, {{1, 2}}, "footway", {}});
  const Area named = vl::normalize_area_places(area);
  std::vector<std::string> names;
  for (const vl::Road& road : named.roads) names.push_back(road.name);
  EXPECT_EQ(names, (std::vector<std::string>{"living street", "road", "primary", "Elm Street"}));
}

}  // namespace
