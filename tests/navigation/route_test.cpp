/*
 * Checks how routes are built from points and maneuvers, rebuilt from stored data, and written to
 * and read back from JSON. Two fixed messages separate bad geometry from bad instructions, so a
 * refused build is tied to its cause. The build tests look at the distances that come out, while
 * the JSON tests send a whole route through text and require it to equal the original. The tests
 * share only constants and the turn helper, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "map/geodesy.hpp"
#include "navigation/route.hpp"

namespace {

using vl::Maneuver;
using vl::Point;
using vl::Route;

const std::string kGeometry(vl::kRouteGeometryError);
const std::string kInstructions(vl::kRouteInstructionsError);

// Text and kind are the same for every call, so cases differ only in the distance along the route
// and, where given, the bearing.
Maneuver turn(double at, double bearing = 0.0) { return Maneuver{at, "Turn", bearing}; }

TEST(BuildRoute, AcceptsOnlyUsableGeometryAndOrderedInstructions) {
  const Point a{47.6, -122.33};
  const Point b{47.601, -122.33};
  // The points lie 0.001 degrees of latitude apart, about 111 m. Using the measured length lets
  // the one-metre limit be tested to the last bit.
  const double length = vl::haversine_m(a, b);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    Point destination;
    std::vector<Point> points;
    std::vector<Maneuver> maneuvers;
    std::string error;  // empty: built
  };
  // The length plus one metre is still accepted; nextafter gives the very next double above it,
  // which is refused. A route must also have length: 1e-8 degrees of latitude is about 1 mm, and
  // such a line gets the instructions message, not the geometry one. The latitude limit, 85
  // included, covers the destination as well as the points.
  const Case cases[] = {
      {"plain", b, {a, b}, {turn(0), turn(length)}, ""},
      {"one metre past the end", b, {a, b}, {turn(length + 1)}, ""},
      {"beyond one metre past the end", b, {a, b}, {turn(std::nextafter(length + 1, 1e9))}, kInstructions},
      {"equal positions along", b, {a, b}, {turn(5), turn(5)}, ""},
      {"a later maneuver before an earlier one", b, {a, b}, {turn(6), turn(5)}, kInstructions},
      {"negative along", b, {a, b}, {turn(-0.001)}, kInstructions},
      {"along not a number", b, {a, b}, {turn(nan)}, kInstructions},
      {"bearing infinite", b, {a, b}, {turn(1, INFINITY)}, kInstructions},
      {"no maneuvers", b, {a, b}, {}, kInstructions},
      {"coincident points", b, {a, a}, {turn(0)}, kInstructions},
      {"under a centimetre", b, {a, {47.6 + 1e-8, -122.33}}, {turn(0)}, kInstructions},
      {"one point", b, {a}, {turn(0)}, kGeometry},
      {"latitude 85 and longitude -180", {85, -180}, {{85, -180}, {84.9, -180}}, {turn(0)}, ""},
      {"latitude 85.000001", b, {a, {85.000001, 0}}, {turn(0)}, kGeometry},
      {"a point not a number", b, {a, {nan, 0}, b}, {turn(0)}, kGeometry},
      {"destination at latitude 86", {86, 0}, {a, b}, {turn(0)}, kGeometry},
  };
  for (const Case& c : cases) {
    const vl::Result<Route> route = vl::build_route("Home", c.destination, c.points, c.maneuvers);
    if (c.error.empty()) {
      EXPECT_TRUE(route.ok()) << c.what << ": " << (route.ok() ? "" : route.error());
    } else {
      // ASSERT ends the whole test here, since the next line needs a failed result to ask for its
      // error.
      ASSERT_FALSE(route.ok()) << c.what;
      EXPECT_EQ(route.error(), c.error) << c.what;
    }
  }
}

TEST(BuildRoute, MeasuresCumulativeDistancesAndLeavesCruiseSpeedsEmpty) {
  const Point a{47.6, -122.33};
  const Point b{47.601, -122.331};
  const Point c{47.602, -122.331};
  // The doubled first point is kept and adds a zero step, so four points give four distances: 0,
  // 0, about 134 m and about 245 m.
  const vl::Result<Route> route = vl::build_route("Cafe", c, {a, a, b, c}, {turn(0), turn(10)});
  ASSERT_TRUE(route.ok());
  const double ab = vl::haversine_m(a, b);
  EXPECT_EQ(route->distances, (std::vector<double>{0.0, 0.0, ab, ab + vl::haversine_m(b, c)}));
  EXPECT_EQ(vl::route_length_m(*route), route->distances.back());
  EXPECT_EQ(route->name, "Cafe");
  EXPECT_EQ(route->destination, c);
  EXPECT_EQ(route->points.size(), 4u);
  EXPECT_TRUE(route->cruise_speeds.empty());
}

TEST(RebuildRoute, RecomputesDistancesAndDropsCruiseSpeeds) {
  Route stored;
  stored.name = "Stored";
  stored.destination = {1, 1};
  stored.points = {{1, 1}, {1, 1.001}};
  // These do not match the points, whose distances are 0 and about 111 m. A rebuild that kept
  // stored values would return 5 and 500.
  stored.distances = {5, 500};
  stored.maneuvers = {turn(0)};
  stored.cruise_speeds = {{0, 50}};
  const vl::Result<Route> route = vl::rebuild_route(stored);
  ASSERT_TRUE(route.ok());
  EXPECT_EQ(route->distances, (std::vector<double>{0.0, vl::haversine_m(1, 1, 1, 1.001)}));
  EXPECT_TRUE(route->cruise_speeds.empty());
  // Both positions lie within the 111 m of the line, so only their order can cause the refusal.
  stored.maneuvers = {turn(2, 0), turn(1, 0)};
  EXPECT_EQ(vl::rebuild_route(stored).error(), kInstructions);
}

TEST(ManeuversOutOfOrder, FindsALaterManeuverBeforeAnEarlierOne) {
  EXPECT_FALSE(vl::maneuvers_out_of_order({}));
  EXPECT_FALSE(vl::maneuvers_out_of_order(std::vector<Maneuver>{turn(3)}));
  EXPECT_FALSE(vl::maneuvers_out_of_order(std::vector<Maneuver>{turn(1), turn(1), turn(2)}));
  // The last position, 2, is beyond the first, 1, so comparing the ends would miss this; the step
  // from 3 back to 2 must be seen.
  EXPECT_TRUE(vl::maneuvers_out_of_order(std::vector<Maneuver>{turn(1), turn(3), turn(2)}));
}

TEST(RouteJson, WritesOneCompactFormAndReadsItBack) {
  Route route;
  route.name = "Caf\u00e9 \"Roma\"";
  route.destination = {47.5, -122.25};
  route.points = {{47.5, -122.25}, {47.5, -122.2}};
  route.distances = {0, 3757.5};
  route.maneuvers = {{0, "Head east", 90}, {3757.5, "Arrive", 0}};
  route.cruise_speeds = {{0, 50.5}};
  std::string text;
  vl::write_route(route, text);
  // The form is fixed byte for byte: no spaces, members in this order, whole numbers with a
  // decimal point (90 becomes 90.0), the accented letter unescaped. Cruise speeds are bare pairs,
  // unlike points and maneuvers.
  EXPECT_EQ(text,
            "{\"name\":\"Caf\u00e9 \\\"Roma\\\"\",\"destination\":{\"lat\":47.5,\"lon\":-122.25},"
            "\"points\":[{\"lat\":47.5,\"lon\":-122.25},{\"lat\":47.5,\"lon\":-122.2}],"
            "\"distances\":[0.0,3757.5],\"maneuvers\":[{\"at\":0.0,\"text\":\"Head east\",\"bearing\":90.0},"
            "{\"at\":3757.5,\"text\":\"Arrive\",\"bearing\":0.0}],\"cruise_speeds\":[[0.0,50.5]]}");
  const vl::Result<Route> back = vl::read_route(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, route);

  // JSON has no NaN, so it goes out as null, and null is refused where a number is needed. Such a
  // route can be written but not read back.
  route.destination.lat = std::numeric_limits<double>::quiet_NaN();
  text.clear();
  vl::write_route(route, text);
  EXPECT_NE(text.find("\"destination\":{\"lat\":null,"), std::string::npos);
  EXPECT_FALSE(vl::read_route(text).ok());
}

TEST(RouteJson, AManeuversKindIsWrittenOnlyWhenItHasOne) {
  Route route;
  route.destination = {1, 1};
  // The first maneuver keeps the default kind, which the writer omits. Equality after reading
  // shows that a missing kind gives the same default.
  route.maneuvers = {{0, "Head east", 90},
                     {5, "At the roundabout, take exit 1 onto A", 0, vl::ManeuverKind::roundabout},
                     {9, "Leave the roundabout onto A", 0, vl::ManeuverKind::rotary_exit}};
  std::string text;
  vl::write_route(route, text);
  EXPECT_NE(
      text.find(
          R"({"at":0.0,"text":"Head east","bearing":90.0},)"
          R"({"at":5.0,"text":"At the roundabout, take exit 1 onto A","bearing":0.0,"kind":"Roundabout"},)"
          R"({"at":9.0,"text":"Leave the roundabout onto A","bearing":0.0,"kind":"RotaryExit"}])"),
      std::string::npos)
      << text;
  const vl::Result<Route> back = vl::read_route(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, route);

  using K = vl::ManeuverKind;
  // Names are matched with their case. In the array form the kind is an optional fourth element.
  const struct {
    const char* text;
    K kind;
  } kinds[] = {
      {R"({"at":1,"text":"t","bearing":2,"kind":"Rotary"})", K::rotary},
      {R"({"at":1,"text":"t","bearing":2,"kind":"RoundaboutExit"})", K::roundabout_exit},
      {R"([1,"t",2,"Roundabout"])", K::roundabout},
      // A kind of a later version is heard as a step of its own.
      {R"({"at":1,"text":"t","bearing":2,"kind":"Ferry"})", K::other},
      {R"({"at":1,"text":"t","bearing":2,"kind":"roundabout"})", K::other},
  };
  for (const auto& k : kinds) {
    const vl::Result<Maneuver> maneuver = vl::read_maneuver(k.text);
    ASSERT_TRUE(maneuver.ok()) << k.text << ": " << maneuver.error();
    EXPECT_EQ(maneuver->kind, k.kind) << k.text;
  }
  // An unknown name is tolerated, a value of the wrong type is not. Column 39 is the digit 3
  // itself, counted from 1.
  EXPECT_EQ(vl::read_maneuver(R"({"at":1,"text":"t","bearing":2,"kind":3})").error(),
            "invalid type: integer `3`, expected enum ManeuverKind at line 1 column 39");
}

TEST(RouteJson, ReadsObjectsAndArraysAndNamesWhatIsWrong) {
  struct Case {
    const char* text;
    std::string error_start;  // empty: reads
  };
  const std::string m = R"({"at":1,"text":"t","bearing":2})";
  // Unknown members are skipped and cruise_speeds may be missing, so arrays of five and six
  // elements both read. The repeated name is reported although other members are missing too: a
  // duplicate stops the reading before gaps are looked for.
  const Case cases[] = {
      {R"({"name":"n","destination":[1,2],"points":[],"distances":[],"maneuvers":[]})", ""},
      {R"({"extra":{"a":[1]},"name":"n","destination":[1,2],"points":[],"distances":[],"maneuvers":[],"cruise_speeds":[[1,2]]})",
       ""},
      {R"(["n",[1,2],[],[],[]])", ""},
      {R"(["n",[1,2],[],[],[],[]])", ""},
      {R"(["n",[1,2],[],[]])", "invalid length 4, expected struct Route with 6 elements at line 1 column "},
      {R"(["n",[1,2],[],[],[],[],7])", "trailing characters"},
      {R"({"name":"n","destination":[1,2],"points":[],"distances":[]})",
       "missing field `maneuvers` at line 1"},
      {R"({"name":"n","name":"m"})", "duplicate field `name` at line 1"},
      {R"("route")", "invalid type: "},
      {R"({"name":"n","destination":[1,2],"points":[],"distances":[null],"maneuvers":[]})",
       "invalid type: null"},
      {R"({"name":"n","destination":[1,2],"points":[],"distances":[],"maneuvers":[[1,"t"]]})",
       "invalid length 2, expected struct Maneuver with 3 elements"},
  };
  for (const Case& c : cases) {
    const vl::Result<Route> route = vl::read_route(c.text);
    if (c.error_start.empty()) {
      EXPECT_TRUE(route.ok()) << c.text << ": " << (route.ok() ? "" : route.error());
    } else {
      ASSERT_FALSE(route.ok()) << c.text;
      EXPECT_EQ(route.error().substr(0, c.error_start.size()), c.error_start) << route.error();
    }
  }
  EXPECT_NE(vl::read_route("\"route\"").error().find("expected struct Route at line 1"), std::string::npos);
  const vl::Result<Maneuver> maneuver = vl::read_maneuver("[12,\"Turn left\",270]");
  ASSERT_TRUE(maneuver.ok());
  EXPECT_EQ(*maneuver, (Maneuver{12, "Turn left", 270}));
  EXPECT_TRUE(vl::read_maneuver(m).ok());
}

}  // namespace
