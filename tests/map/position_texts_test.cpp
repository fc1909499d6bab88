/*
 * Checks the sentences and labels made from an Area, a position and a heading: street lines and
 * their announcement keys, clock and compass words, position names, summaries, place labels, and
 * whether a name already contains its street. Most tests build a small Area by hand through
 * area_of. Positions clear of a limit come from offset_m, while those on a limit come from
 * exactly_north_m and its neighbouring doubles, measured from the origin along a meridian. The
 * same street line turns up in several outputs, so a change of its wording reaches more than one
 * test.
 */
#include "map/position_texts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "map/demo.hpp"
#include "map/geodesy.hpp"
#include "map/make_place.hpp"

namespace {

using vl::AddressContext;
using vl::Area;
using vl::Place;
using vl::Point;
using vl::Road;
using vl::testing::make_place;

// This is pi / 180 times an earth radius of 6,371,000 m, so offset_m agrees with haversine_m just
// as far as both use the same sphere.
constexpr double kMetresPerDegree = 111194.92664455873;  // along a meridian
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The latitude whose distance from (0, 0) along the meridian is exactly
// `metres` as haversine_m measures it, so that the limits can be tested at
// their very value.
double exactly_north_m(double metres) {
  // The answer is sought between 0 and 1 degree, some 111 km, so metres must be positive and below
  // that. Throughout the search lo measures less than metres and hi does not.
  double lo = 0.0, hi = 1.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    (vl::haversine_m(mid, 0, 0, 0) < metres ? lo : hi) = mid;
  }
  // Rounding inside haversine_m may put the exact value a few doubles away from lo, so eight
  // neighbours are tried upwards, starting one below it, and the first match is returned.
  for (double lat = std::nextafter(lo, -1.0), k = 0; k < 8; ++k, lat = std::nextafter(lat, 2.0)) {
    if (vl::haversine_m(lat, 0, 0, 0) == metres) return lat;
  }
  ADD_FAILURE() << "no latitude lies exactly " << metres << " m north";
  return lo;
}
// Stepping towards 0 comes nearer to the origin only for a positive latitude, and the step towards
// 1 below leads away from it only for a latitude under 1.
double just_below(double lat) { return std::nextafter(lat, 0.0); }
double just_above(double lat) { return std::nextafter(lat, 1.0); }

// Approximate offsets for positions away from the limits.
Point offset_m(const Point& from, double north_m, double east_m) {
  // A degree of longitude shrinks with the cosine of the latitude: at 47.6 degrees 100 m east is
  // about 0.00133 degrees, while 100 m north is about 0.0009.
  return {from.lat + north_m / kMetresPerDegree,
          from.lon + east_m / (kMetresPerDegree * std::cos(from.lat * vl::kDegToRad))};
}

Road road(std::string name, std::vector<std::uint64_t> nodes, std::vector<Point> points) {
  return Road{std::move(name), std::move(nodes), std::move(points), "residential", std::nullopt};
}

// Version 9 gives an ordinary mapped neighbourhood; tests that want a Google one set version 10
// and a centre and radius afterwards.
Area area_of(std::vector<Road> roads, std::vector<Place> places = {}) {
  Area area;
  area.name = "Test";
  area.version = 9;
  area.radius = 800;
  area.roads = std::move(roads);
  area.places = std::move(places);
  return area;
}

// Roads that end at (0, 0), seen from due north, where every projection falls
// on (0, 0) itself and measures exactly the position's distance from it.
Road south_from_origin(std::string name, std::uint64_t far_node) {
  // Node 7 at the origin is the shared corner. The far nodes need different ids, or the two roads
  // would share a second node about 111 m away.
  return road(std::move(name), {7, far_node}, {{0, 0}, {-0.001, 0}});
}
Road west_from_origin(std::string name, std::uint64_t far_node) {
  return road(std::move(name), {7, far_node}, {{0, 0}, {0, -0.001}});
}

TEST(StreetTexts, CornerThenNearStreetThenDistanceToTheNearestRoad) {
  const Point base{47.6, -122.33};
  // More than five decimals are given so that the key shows its rounding: 47.612345678 becomes
  // 47.61235.
  const Point corner{47.612345678, -122.312345678};
  const Point north_of_corner = offset_m(corner, 10, 0);
  struct Case {
    const char* what;
    Area area;
    Point at;
    // The key sorts the names, while the text keeps the order of the roads in the area, so roads
    // B, A, A give the key A|B and the text "B and A". A name met twice is listed once.
    std::string key;  // empty: no announcement
    // Both limits are exclusive: at exactly 18 m a shared node is no corner, and at exactly 25 m a
    // road is given by its distance. At 18 m both roads are equally near and the one listed first
    // is named.
    std::string street_text;
  } cases[] = {
      {"two streets sharing a node 10 m away",
       area_of({road("Oak Avenue", {1, 2}, {offset_m(corner, -100, 0), corner}),
                road("Main Street", {2, 3}, {corner, offset_m(corner, 0, 100)})}),
       north_of_corner, "corner:47.61235:-122.31235:Main Street|Oak Avenue",
       "At corner of Oak Avenue and Main Street"},
      {"three ways of two names",
       area_of({road("B", {2, 3}, {corner, offset_m(corner, 0, 100)}),
                road("A", {1, 2}, {offset_m(corner, -100, 0), corner}),
                road("A", {2, 4}, {corner, offset_m(corner, 100, 0)})}),
       north_of_corner, "corner:47.61235:-122.31235:A|B", "At corner of B and A"},
      {"three names",
       area_of({road("C", {2, 3}, {corner, offset_m(corner, 0, 100)}),
                road("A", {1, 2}, {offset_m(corner, -100, 0), corner}),
                road("B", {5, 2}, {offset_m(corner, 0, -100), corner})}),
       north_of_corner, "corner:47.61235:-122.31235:A|B|C", "At corner of C and A and B"},
      {"the nearer of two corners",
       area_of({road("Oak Avenue", {1, 2}, {offset_m(base, -100, 10), offset_m(base, 0, 10)}),
                road("Main Street", {2, 3}, {offset_m(base, 0, 10), offset_m(base, 0, 100)}),
                road("Near", {4, 5}, {offset_m(base, -100, 5), offset_m(base, 0, 5)}),
                road("Close", {5, 6}, {offset_m(base, 0, 5), offset_m(base, 100, 5)})}),
       base, "corner:47.60000:-122.32993:Close|Near", "At corner of Near and Close"},
      {"two ways of one name are no corner",
       area_of({road("Main Street", {1, 2}, {offset_m(corner, 0, -100), corner}),
                road("Main Street", {2, 3}, {corner, offset_m(corner, 0, 100)})}),
       north_of_corner, "street:Main Street", "On Main Street"},
      {"node ids beyond the points make no node",
       area_of({road("Oak Avenue", {1, 2, 3}, {offset_m(corner, -100, 0), offset_m(corner, -200, 0)}),
                road("Main Street", {3, 4}, {corner, offset_m(corner, 0, 100)})}),
       north_of_corner, "street:Main Street", "On Main Street"},
      // A node's point is the one it was first met at.
      {"a node first met far away",
       area_of({road("Far Road", {9, 2}, {offset_m(corner, -600, 0), offset_m(corner, -500, 0)}),
                road("Main Street", {2, 3}, {corner, offset_m(corner, 0, 100)})}),
       north_of_corner, "street:Main Street", "On Main Street"},
      {"a node first met here, named also by a road whose points lie far away",
       area_of({road("Main Street", {2, 3}, {corner, offset_m(corner, 0, 100)}),
                road("Far Road", {9, 2}, {offset_m(corner, -600, 0), offset_m(corner, -500, 0)})}),
       north_of_corner, "corner:47.61235:-122.31235:Far Road|Main Street",
       "At corner of Main Street and Far Road"},
      {"a corner exactly 18 m away is no corner",
       area_of({south_from_origin("North Road", 1), west_from_origin("West Road", 2)}),
       {exactly_north_m(18), 0},
       "street:North Road",
       "On North Road"},
      {"a corner just under 18 m away",
       area_of({south_from_origin("North Road", 1), west_from_origin("West Road", 2)}),
       {just_below(exactly_north_m(18)), 0},
       "corner:0.00000:0.00000:North Road|West Road",
       "At corner of North Road and West Road"},
      {"a road just under 25 m away",
       area_of({south_from_origin("North Road", 1)}),
       {just_below(exactly_north_m(25)), 0},
       "street:North Road",
       "On North Road"},
      {"a road exactly 25 m away is only a distance",
       area_of({south_from_origin("North Road", 1)}),
       {exactly_north_m(25), 0},
       "",
       "25 metres from North Road"},
      {"a far road", area_of({road("Main Street", {1, 2}, {base, offset_m(base, 0, 100)})}),
       offset_m(base, 1234.4, 0), "", "1234 metres from Main Street"},
      {"roads of one point are no roads", area_of({road("Stub", {1}, {base})}), base, "",
       "No mapped streets nearby"},
      {"no roads", area_of({}), base, "", "No mapped streets nearby"},
  };
  for (const Case& c : cases) {
    const auto announcement = vl::corner_description(c.area, c.at.lat, c.at.lon);
    EXPECT_EQ(announcement ? announcement->key : std::string(), c.key) << c.what;
    if (announcement) {
      EXPECT_EQ(announcement->text, c.street_text) << c.what;
    }
    EXPECT_EQ(vl::current_street_text(c.area, c.at.lat, c.at.lon), c.street_text) << c.what;
  }
}

TEST(StreetTexts, GoogleNeighbourhoodSpeaksOnlyItsLookedUpStreetInsideItsCoverage) {
  const Point center{47.6, -122.33};
  Area google = area_of({road("Main Street", {1, 2}, {center, offset_m(center, 0, 100)}),
                         road("Oak Avenue", {2, 3}, {offset_m(center, 0, 100), offset_m(center, 100, 100)})});
  google.version = 10;
  google.center = center;
  google.radius = 2000;
  google.google_street = "Pike Street";
  // This point is a mapped corner of Main Street and Oak Avenue, so the checks below show that
  // neither mapped name is used.
  const Point corner = offset_m(center, 0, 100);

  auto announcement = vl::corner_description(google, corner.lat, corner.lon);
  ASSERT_TRUE(announcement.has_value());
  EXPECT_EQ(*announcement, (vl::StreetAnnouncement{"google:street:Pike Street", "On Pike Street"}));
  EXPECT_EQ(vl::current_street_text(google, corner.lat, corner.lon), "On Pike Street");

  // The point lies within the radius of 2000 m yet counts as outside, so the coverage ends
  // somewhat before the radius does.
  const Point outside = offset_m(center, 1975, 0);
  EXPECT_FALSE(vl::corner_description(google, outside.lat, outside.lon).has_value());
  EXPECT_EQ(vl::current_street_text(google, outside.lat, outside.lon), "Google Maps location");

  // An empty google_street leaves no street to speak: nothing is announced, and the text does not
  // fall back to the mapped roads.
  google.google_street.clear();
  EXPECT_FALSE(vl::corner_description(google, corner.lat, corner.lon).has_value());
  EXPECT_EQ(vl::current_street_text(google, corner.lat, corner.lon), "Google Maps location");
}

TEST(StreetTexts, TheReminderAfterAQuietWalkIsASentenceForEveryStreetLine) {
  const Point base{47.6, -122.33};
  const Point corner = offset_m(base, 0, 100);
  const Area two_streets = area_of({road("Main Street", {1, 2}, {base, corner}),
                                    road("Oak Avenue", {2, 3}, {corner, offset_m(corner, 100, 0)})});
  Area google = two_streets;
  google.version = 10;
  google.center = base;
  google.radius = 2000;
  struct Case {
    const char* what;
    // The member is a reference, and the "no streets" row binds it to a temporary Area. That works
    // because Case is an aggregate initialised with braces, which keeps the temporary alive as
    // long as cases; a constructor in Case would end that.
    const Area& area;
    Point at;
    std::string text;
  } cases[] = {
      {"on a street", two_streets, offset_m(base, 5, 40), "Continuing on Main Street."},
      {"at a corner", two_streets, offset_m(corner, 5, 0),
       "Continuing at the corner of Main Street and Oak Avenue."},
      {"away from streets", two_streets, offset_m(base, -400, 50),
       "Continuing, 400 metres from Main Street."},
      {"no streets", area_of({}), base, "Continuing, with no mapped streets nearby."},
      {"a Google neighbourhood without its street", google, offset_m(base, 5, 40),
       "Continuing at a Google Maps location."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vl::continuing_text(c.area, c.at.lat, c.at.lon), c.text) << c.what;
  }
}

// What counts is bearing minus heading, taken round the circle in steps of 30 degrees. 10 seen
// from 355 is 15, half a step, and rounds up to 1; 345 is 11.5 steps and reads as 12, while 344
// gives 11. 200 seen from 740 is -540, the same as 180, so 6. A NaN or infinite bearing or heading
// reads as 12.
TEST(Directions, ClockHoursRoundHalfAwayFromZeroWithZeroReadAsTwelve) {
  struct Case {
    double bearing, heading;
    unsigned hour;
  } cases[] = {
      {0, 0, 12},    {14.99, 0, 12}, {15, 0, 1},     {16, 0, 1},     {90, 0, 3},      {180, 0, 6},
      {344, 0, 11},  {345, 0, 12},   {359.9, 0, 12}, {10, 355, 1},   {0, 90, 9},      {0, -90, 3},
      {200, 740, 6}, {kNaN, 0, 12},  {90, kNaN, 12}, {90, kInf, 12}, {90, -kInf, 12}, {kInf, 0, 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vl::clock_hour_of_bearing(c.bearing, c.heading), c.hour)
        << c.bearing << " seen from " << c.heading;
  }
}

// A border belongs to the sector that begins there: 22.5 is North East, and 337.5 is North.
// Headings wrap round the circle, so -22.5 equals 337.5, and one that is NaN or infinite reads as
// North.
TEST(Directions, CompassWordsOfAnyHeading) {
  struct Case {
    double heading;
    std::string_view word;
  } cases[] = {
      {0, "North"},    {359, "North"},       {-90, "West"},         {720, "North"},   {22.5, "North East"},
      {22.4, "North"}, {337.5, "North"},     {337.4, "North West"}, {-22.5, "North"}, {135, "South East"},
      {180, "South"},  {-135, "South West"}, {kNaN, "North"},       {kInf, "North"},  {-kInf, "North"},
  };
  for (const Case& c : cases) EXPECT_EQ(vl::compass_name(c.heading), c.word) << c.heading;
}

TEST(PositionName, AddressThenStreetThenTheNearerRoadOrPlaceThenCoordinates) {
  const Point here{0.5, 0.5};
  const Road main = road("Main Street", {1, 2}, {offset_m(here, -100, 0), offset_m(here, 100, 0)});
  // This unnamed way is nearer than Main Street to the position 40 m east, 35 m against 40 m, yet
  // must be passed over.
  const Road side = road("", {3, 4}, {offset_m(here, -100, 5), offset_m(here, 100, 5)});
  auto place = [&](std::string name, std::string kind, double east_m) {
    return make_place(std::move(name), kind, "", offset_m(here, 0, east_m), "");
  };
  // The answers are tried in order: an address within 40 m, the corner or street, the nearer of a
  // named road and a place, then coordinates with five decimals. In the pond row the place at 10 m
  // beats the street at 80 m. Crossings and addresses do not count as places, so the last row gets
  // coordinates.
  struct Case {
    const char* what;
    Area area;
    Point at;
    std::string name;
  } cases[] = {
      {"a mapped address within 40 m", area_of({main}, {place("12 Main Street", "address", 39)}), here,
       "12 Main Street"},
      {"an address farther off gives the street", area_of({main}, {place("12 Main Street", "address", 41)}),
       here, "Main Street"},
      {"a corner",
       area_of({main, road("Oak Avenue", {2, 5}, {offset_m(here, 100, 0), offset_m(here, 100, 100)})}),
       offset_m(here, 95, 0), "Corner of Main Street and Oak Avenue"},
      {"an unnamed way is no name", area_of({main, side}), offset_m(here, 0, 40),
       "40 metres from Main Street"},
      {"a place nearer than the road", area_of({main}, {place("Town Pond", "pond", 90)}),
       offset_m(here, 0, 80), "10 metres from Town Pond"},
      {"crossings and addresses are no places",
       area_of({}, {place("Crossing", "crossing", 10), place("12 Main Street", "address", 60)}), here,
       "0.50000, 0.50000"},
  };
  for (const Case& c : cases) EXPECT_EQ(vl::position_name(c.area, c.at.lat, c.at.lon), c.name) << c.what;
}

TEST(LocationSummary, PrefersAMappedAddressThenTheLookedUpOneThenTheStreet) {
  const Point here{0, 0};
  auto mapped_at = [](double lat) {
    return make_place("12 Main Street", "address", "", {lat, 0}, "Addresses");
  };
  auto looked_up = [](std::string house, std::optional<Point> point) {
    return AddressContext{std::move(house), "High Street", "", "", "", point};
  };
  const Point five_m_away{exactly_north_m(5), 0};
  const AddressContext none{};
  // A mapped address up to and including 40 m wins even over a nearer looked-up one. Up to and
  // including 20 m it reads "At", beyond that "Near". The looked-up address needs a house number,
  // a street and a position and has the same limit of 40 m; failing that, the street line opens
  // the sentence.
  struct Case {
    const char* what;
    std::vector<Place> places;
    AddressContext address;
    std::string summary;
  } cases[] = {
      {"mapped 35 m over looked-up 5 m",
       {mapped_at(exactly_north_m(35))},
       looked_up("7", five_m_away),
       "Near 12 Main Street, heading North."},
      {"mapped 41 m is ignored",
       {mapped_at(exactly_north_m(41))},
       looked_up("7", five_m_away),
       "At 7 High Street, heading North."},
      {"mapped exactly 20 m is At",
       {mapped_at(exactly_north_m(20))},
       none,
       "At 12 Main Street, heading North."},
      {"mapped just over 20 m is Near",
       {mapped_at(just_above(exactly_north_m(20)))},
       none,
       "Near 12 Main Street, heading North."},
      {"mapped exactly 40 m counts",
       {mapped_at(exactly_north_m(40))},
       none,
       "Near 12 Main Street, heading North."},
      {"looked-up exactly 40 m counts",
       {mapped_at(exactly_north_m(45))},
       looked_up("7", Point{exactly_north_m(40), 0}),
       "Near 7 High Street, heading North."},
      {"looked-up just over 40 m",
       {},
       looked_up("7", Point{just_above(exactly_north_m(40)), 0}),
       "On Main Street, heading North."},
      {"looked-up without house number", {}, looked_up("", five_m_away), "On Main Street, heading North."},
      {"looked-up without position", {}, looked_up("7", std::nullopt), "On Main Street, heading North."},
      {"looked-up without street",
       {},
       AddressContext{"7", "", "", "", "", five_m_away},
       "On Main Street, heading North."},
  };
  for (const Case& c : cases) {
    const Area area = area_of({road("Main Street", {1, 2}, {{0, -0.001}, {0, 0.001}})}, c.places);
    EXPECT_EQ(vl::location_summary(area, here.lat, here.lon, 0, c.address), c.summary) << c.what;
  }
}

TEST(LocationSummary, AddsCityStateAndCountryUnlessAlreadySaid) {
  const Area area = area_of({road("Main Street", {1, 2}, {{0, -0.001}, {0, 0.001}})});
  // A part is dropped if it is empty or repeats something already said, ignoring letter case:
  // SPRINGFIELD repeats the city, and "on main street" repeats the street line. Whole parts are
  // compared, so Springfield County stays after Springfield.
  struct Case {
    AddressContext address;
    std::string summary;
  } cases[] = {
      {{"", "", "Springfield", "SPRINGFIELD", "", std::nullopt},
       "On Main Street, Springfield, heading West."},
      {{"", "", "Springfield", "Springfield County", "on main street", std::nullopt},
       "On Main Street, Springfield, Springfield County, heading West."},
      {{"", "", "", "Oregon", "United States", std::nullopt},
       "On Main Street, Oregon, United States, heading West."},
      {{}, "On Main Street, heading West."},
  };
  for (const Case& c : cases) EXPECT_EQ(vl::location_summary(area, 0, 0, 270, c.address), c.summary);
}

TEST(LocationSummary, NamesTheTwoNearestPlacesWithin150MetresByClockHour) {
  const Point here{0, 0};
  // The crossing and the address are nearest but do not count as places; the address opens the
  // sentence instead. Cup at 30 m and Green at 100 m then beat Museum at 120 m. Facing East, Cup
  // to the north is at 0 - 90, that is 270 degrees, or 9 o'clock.
  const Area area = area_of({road("Main Street", {1, 2}, {{0, -0.001}, {0, 0.001}})},
                            {
                                make_place("Museum", "museum", "", offset_m(here, 0, 120), "Sights"),
                                make_place("Cup", "cafe", "", offset_m(here, 30, 0), "Food and drink"),
                                make_place("crossing", "crossing", "", offset_m(here, 2, 2), "Crossings"),
                                make_place("3 Main Street", "address", "", offset_m(here, 8, 0), "Addresses"),
                                make_place("Green", "park", "", offset_m(here, -100, 0), "Outdoors"),
                            });
  EXPECT_EQ(vl::location_summary(area, here.lat, here.lon, 90, {}),
            "At 3 Main Street, heading East. Near Cup at 9 o'clock. Near Green at 3 o'clock.");

  // The limit of 150 m is inclusive: Edge lies on it and is named, while Beyond lies one double
  // farther and is not.
  const Area far = area_of({}, {make_place("Edge", "cafe", "", {exactly_north_m(150), 0}, ""),
                                make_place("Beyond", "cafe", "", {just_above(exactly_north_m(150)), 0}, "")});
  EXPECT_EQ(vl::location_summary(far, here.lat, here.lon, 180, {}),
            "No mapped streets nearby, heading South. Near Edge at 6 o'clock.");
}

TEST(PlaceLabels, StreetPartKindPartDistanceAndClockHour) {
  const Point here{0, 0};
  // Main Street begins at the origin and runs south, so a place due north is as far from the
  // street as from here. That lets the two Greens test the 60 m limit for a nearby street at its
  // very value.
  const Area area =
      area_of({road("Main Street", {1, 2}, {{0, 0}, {-0.01, 0}})},
              {
                  make_place("Cup", "cafe", "Main Street", offset_m(here, 30, 0), ""),
                  make_place("Main Street Cafe", "cafe", "Main Street", offset_m(here, 30, 0), ""),
                  make_place("Cafe", "cafe", "", offset_m(here, 0, 40.4), ""),
                  make_place("Old Mill", "building", "", offset_m(here, 10, 0), ""),
                  make_place("12 Main Street", "address", "", offset_m(here, -10, 0), ""),
                  make_place("Corner Shop", "yes", "", offset_m(here, 0, -20), ""),
                  make_place("Green", "park", "", {just_below(exactly_north_m(60)), 0}, ""),
                  make_place("Far Green", "park", "", {exactly_north_m(60), 0}, ""),
              });
  // The order follows area.places, and both lists must grow together because the loop indexes this
  // one by place. A place's own street reads "on" and is left out if the name already has it;
  // without one, a road nearer than 60 m reads "near". The building and the address get neither
  // street nor kind. A kind that repeats the name, or is just "yes", is left out too.
  const char* expected[] = {
      "Cup on Main Street; cafe, 30 metres at 12 o'clock",
      "Main Street Cafe; cafe, 30 metres at 12 o'clock",
      "Cafe near Main Street, 40 metres at 3 o'clock",
      "Old Mill, 10 metres at 12 o'clock",
      "12 Main Street, 10 metres at 6 o'clock",
      "Corner Shop near Main Street, 20 metres at 9 o'clock",
      "Green near Main Street; park, 60 metres at 12 o'clock",
      "Far Green; park, 60 metres at 12 o'clock",
  };
  for (std::size_t i = 0; i < area.places.size(); ++i) {
    EXPECT_EQ(vl::place_label(area, i, here.lat, here.lon, 0), expected[i]);
  }
  EXPECT_EQ(vl::clock_phrase(area.places, 2, here.lat, here.lon, 90), "Cafe, 12 o'clock");
}

TEST(PlaceLabels, APlaceWithinTwoMetresIsHereWithoutDistanceOrClock) {
  const Point here{0, 0};
  struct Case {
    double north_m;
    const char* label;
    const char* phrase;
  };
  // Both 1.9 and 2.2 round to 2 metres, yet just the first is "here", so the unrounded distance
  // decides.
  const Case cases[] = {
      {0.0, "Spot; park, here", "Spot, here"},
      {1.9, "Spot; park, here", "Spot, here"},
      {2.2, "Spot; park, 2 metres at 12 o'clock", "Spot, 12 o'clock"},
      {-1.2, "Spot; park, here", "Spot, here"},
      {-2.6, "Spot; park, 3 metres at 6 o'clock", "Spot, 6 o'clock"},
  };
  for (const Case& c : cases) {
    const Area area = area_of({}, {make_place("Spot", "park", "", offset_m(here, c.north_m, 0), "")});
    EXPECT_EQ(vl::place_label(area, 0, here.lat, here.lon, 0), c.label) << c.north_m;
    EXPECT_EQ(vl::clock_phrase(area.places, 0, here.lat, here.lon, 0), c.phrase) << c.north_m;
  }
  const Area one_metre = area_of({}, {make_place("Spot", "park", "", offset_m(here, 0, 1.2), "")});
  // In the summary such a place is introduced with "At" and has no clock hour, where a farther one
  // to the east would read "Near Spot at 3 o'clock".
  EXPECT_EQ(vl::location_summary(one_metre, here.lat, here.lon, 0, {}),
            "No mapped streets nearby, heading North. At Spot.");
}

TEST(PositionTexts, DemoCentreFacingNorth) {
  const Area demo = vl::demo_area();
  const double lat = 47.6, lon = -122.33;
  const auto corner = vl::corner_description(demo, lat, lon);
  ASSERT_TRUE(corner.has_value());
  EXPECT_EQ(corner->key, "corner:47.60000:-122.33000:Park Street|Third Avenue");
  EXPECT_EQ(corner->text, "At corner of Third Avenue and Park Street");
  // Little Park, 134 m away, is within the 150 m limit but is left out because two nearer places
  // already fill the summary.
  EXPECT_EQ(
      vl::location_summary(demo, lat, lon, 0, {}),
      "At corner of Third Avenue and Park Street, heading North. Near Americano Cafe and Bar at 12 o'clock. "
      "Near Carnarvan Auto Club at 9 o'clock.");
  EXPECT_EQ(vl::place_label(demo, 2, lat, lon, 0), "Little Park; park, 134 metres at 11 o'clock");
}

}  // namespace

namespace {

// The name is taken apart at its commas, and one whole part must equal the street, ignoring letter
// case, dots and short forms such as St for Street. One house number before or after the street is
// passed over, as in 10 Downing St or Unter den Linden 77, but not two, so 12 14 Pine St fails. A
// number that belongs to the street, as in Highway 1, still matches. Park Street Station is more
// than Park Street and fails, and so does an empty street.
TEST(StreetNamed, TheNameNamesTheStreetAsAWholePartInTheCommonShortForms) {
  struct Case {
    const char* name;
    const char* street;
    bool says;
  } cases[] = {
      {"Park Street", "Park Street", true},
      {"10 Downing St, Westminster, London SW1A 2AB, UK", "Downing Street", true},
      {"1201 W Mineral Ave, Littleton, CO 80120, USA", "West Mineral Avenue", true},
      {"400 C St NW, Washington, DC 20001, USA", "C Street Northwest", true},
      {"Museum, 2 15th St NW, Washington", "15th Street Northwest", true},
      {"Unter den Linden 77, Berlin", "Unter den Linden", true},
      {"MAIN ST.", "main street", true},
      {"Hwy 1", "Highway 1", true},
      {"Pine Corner Cafe, 200 Pine St, Seattle", "Pine Street", true},
      {"Sq Pkwy Blvd Dr Ln Pl Ct Rd", "Square Parkway Boulevard Drive Lane Place Court Road", true},
      {"NE SE SW N S E", "Northeast Southeast Southwest North South East", true},
      {"Park Street Station", "Park Street", false},
      {"Parkside Cafe", "Park", false},
      {"Main Streetcar Depot", "Main Street", false},
      {"10 Downing St", "Downing", false},
      {"Carnarvan Auto Club", "Park Street", false},
      {"Third Avenue Deli, Seattle", "Third Avenue", false},
      {"12 14 Pine St", "Pine Street", false},
      {"Anything", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vl::name_says_street(c.name, c.street), c.says) << c.name << " / " << c.street;
  }
}

}  // namespace
