/*
 * Checks the Google route support in both directions: the request body for walking and driving,
 * and the way a reply becomes a Route. Small builders, step and reply_of, assemble replies, and
 * read parses them against a fixed destination. The steps are joined into one line of points, with
 * maneuvers and cruise speeds placed by their distance in metres from its start. The last tests
 * send through a GoogleContext to see the key, the label and the wording for each mode.
 */
#include "google/google_routes.hpp"

#include <gtest/gtest.h>

#include "common/json_reader.hpp"
#include "google_support.hpp"
#include "map/geodesy.hpp"

namespace {

using vl::Maneuver;
using vl::Point;
using vl::RouteDestination;
using vl::RoutePreference;
using vl::testing::GoogleContext;

const RouteDestination kDestination{"Market", {47.61, -122.34}};

// One step: its coordinates ("[[lon,lat],...]"), instruction and timing.
std::string step(const std::string& coordinates, const std::string& instruction = "",
                 const std::string& timing = "") {
  // Positions are written longitude first, as GeoJSON has it, whereas Point takes latitude first:
  // [8,47] is latitude 47.
  std::string out =
      R"({"polyline":{"geoJsonLinestring":{"type":"LineString","coordinates":)" + coordinates + "}}";
  // An empty instruction leaves the whole member out, which is how a step without words is made.
  // The timing is inserted as raw JSON members.
  if (!instruction.empty())
    out += R"(,"navigationInstruction":{"maneuver":"TURN_LEFT","instructions":")" + instruction + R"("})";
  if (!timing.empty()) out += "," + timing;
  return out + "}";
}

std::string reply_of(const std::vector<std::string>& steps) {
  std::string list;
  for (std::size_t i = 0; i < steps.size(); ++i) list += (i ? "," : "") + steps[i];
  return R"({"routes":[{"legs":[{"steps":[)" + list + "]}]}]}";
}

vl::Result<vl::Route> read(const std::string& reply) {
  return vl::route_from_google_reply(vl::json::parse(reply).value(), kDestination);
}

std::string outcome(const vl::Result<vl::Route>& route) { return route ? "route" : route.error(); }

TEST(GoogleRoutes, WalkingAndDrivingBodiesAreExactlyAsGoogleWantsThem) {
  const auto hosts = vl::testing::test_google_hosts();
  const Point origin{47.6, -122.33};
  const Point destination{47.61, -122.34};
  // Members are sorted, so everything up to polylineQuality is the same for both modes and only
  // the tail differs.
  const std::string ends =
      R"({"destination":{"location":{"latLng":{"latitude":47.61,"longitude":-122.34}}},"languageCode":"en-US",)"
      R"("origin":{"location":{"latLng":{"latitude":47.6,"longitude":-122.33}}},"polylineEncoding":"GEO_JSON_LINESTRING",)"
      R"("polylineQuality":"HIGH_QUALITY",)";
  // The preference leaves no trace on foot: the body holds neither routeModifiers nor
  // routingPreference.
  vl::HttpRequest walk =
      vl::google_route_request(hosts, "k-1", origin, destination, false, RoutePreference::PreferLocal);
  EXPECT_EQ(walk.body, ends + R"("travelMode":"WALK","units":"METRIC"})");
  EXPECT_EQ(walk.method, vl::HttpMethod::Post);
  EXPECT_EQ(walk.url, "https://routes.test/directions/v2:computeRoutes");
  EXPECT_EQ(walk.content_type, "application/json");
  ASSERT_EQ(walk.headers.size(), 2u);
  EXPECT_EQ(walk.headers[0].name, "X-Goog-Api-Key");
  EXPECT_EQ(walk.headers[0].value, "k-1");
  EXPECT_EQ(walk.headers[1].name, "X-Goog-FieldMask");
  EXPECT_EQ(
      walk.headers[1].value,
      "routes.legs.steps.polyline,routes.legs.steps.navigationInstruction,routes.legs.steps.distanceMeters,"
      "routes.legs.steps.staticDuration");

  // PreferLocal and AvoidMotorways send the same body; of the three, only Fastest leaves
  // avoidHighways false.
  const std::pair<RoutePreference, const char*> drives[] = {{RoutePreference::Fastest, "false"},
                                                            {RoutePreference::PreferLocal, "true"},
                                                            {RoutePreference::AvoidMotorways, "true"}};
  for (const auto& [preference, avoid] : drives) {
    vl::HttpRequest drive = vl::google_route_request(hosts, "k-1", origin, destination, true, preference);
    EXPECT_EQ(drive.body,
              ends + R"("routeModifiers":{"avoidHighways":)" + avoid +
                  R"(},"routingPreference":"TRAFFIC_UNAWARE","travelMode":"DRIVE","units":"METRIC"})");
  }
}

TEST(GoogleRoutes, StepsBecomeInstructionsAlongOneLineEndingInTheArrival) {
  // The first step has a single point and is dropped together with its words. The other four hold
  // nine positions, of which three repeat a shared corner and one lies about 0.01 mm from its
  // neighbour, so five points remain. The last two steps have no words and share one maneuver.
  auto route = read(reply_of({
      step("[[-122.33,47.6]]", "Ignored single point"),
      step("[[-122.33,47.6],[-122.33,47.601]]", "", R"("distanceMeters":500,"staticDuration":"60s")"),
      step("[[-122.33,47.601],[-122.33,47.6010000001],[-122.331,47.601]]",
           "Turn left onto\\tPike St .\\r\\n\\nPass by the market..",
           R"("distanceMeters":300,"staticDuration":"10s")"),
      step("[[-122.331,47.601],[-122.331,47.6015]]", "", R"("distanceMeters":"100","staticDuration":"1s")"),
      step("[[-122.331,47.6015],[-122.331,47.602]]"),
  }));
  ASSERT_TRUE(route.ok()) << route.error();
  EXPECT_EQ(route->name, "Market");
  // The destination stays as the caller gave it, although the line ends at 47.602, -122.331.
  EXPECT_EQ(route->destination, kDestination.point);
  ASSERT_EQ(route->points.size(), 5u) << "shared and nearly equal points are stored once";
  EXPECT_EQ(route->points[0], (Point{47.6, -122.33}));
  EXPECT_EQ(route->points[2], (Point{47.601, -122.331}));
  EXPECT_EQ(route->points[4], (Point{47.602, -122.331}));

  // EXPECT_EQ compares doubles exactly, so the lengths are added here in the order of the line;
  // another grouping could differ in the last bit.
  const double first = vl::haversine_m(47.6, -122.33, 47.601, -122.33);
  const double second = first + vl::haversine_m(47.601, -122.33, 47.601, -122.331);
  const double length = second + vl::haversine_m(47.601, -122.331, 47.6015, -122.331) +
                        vl::haversine_m(47.6015, -122.331, 47.602, -122.331);
  ASSERT_EQ(route->maneuvers.size(), 4u);
  EXPECT_EQ(route->maneuvers[0], (Maneuver{0.0, "Head along the route", 0.0}));
  EXPECT_EQ(route->maneuvers[1].at, first);
  // Each line loses its closing full stops and spaces, and the empty line vanishes; the parts are
  // then joined with a full stop and a space.
  EXPECT_EQ(route->maneuvers[1].text, "Turn left onto Pike St. Pass by the market")
      << "a line is a sentence; a tab stays a space";
  // The stored line leaves this corner to the west, since the nearly equal point was dropped. The
  // step's raw points head north, and those give the bearing.
  EXPECT_EQ(route->maneuvers[1].bearing, vl::initial_bearing(47.601, -122.33, 47.6010000001, -122.33))
      << "from the step's own first two points";
  EXPECT_EQ(route->maneuvers[2].at, second);
  EXPECT_EQ(route->maneuvers[2].text, "Continue along the route") << "once for both steps without words";
  EXPECT_EQ(route->maneuvers[3].at, length);
  EXPECT_EQ(route->maneuvers[3].text, "Arrive at your destination");
  // Nothing follows the arrival, so it takes the bearing of the maneuver before it.
  EXPECT_EQ(route->maneuvers[3].bearing, route->maneuvers[2].bearing);
  EXPECT_EQ(vl::route_length_m(*route), length);

  using Pair = std::pair<double, double>;
  // 500 m in 60 s is 30 km/h from the start, and 300 m in 10 s is 108 km/h from the first corner.
  // The two steps without usable timing leave no entry.
  EXPECT_EQ(route->cruise_speeds, (std::vector<Pair>{{0.0, 500.0 / 60.0 * 3.6}, {first, 300.0 / 10.0 * 3.6}}))
      << "a distance given as text gives no pair";
}

TEST(GoogleRoutes, ACruiseSpeedNeedsAPositiveDistanceAndDurationAndStaysWithin15And115) {
  // 100 m in 1 s would be 360 km/h and is held at 115; 10 m in 100 s would be 0.36 km/h and is
  // raised to 15. The duration must be a string of a number and a closing s, so "60", "s" and a
  // bare 60 give no speed.
  const std::pair<const char*, std::optional<double>> cases[] = {
      {R"("distanceMeters":500,"staticDuration":"60s")", 500.0 / 60.0 * 3.6},  // 30 km/h
      {R"("distanceMeters":300,"staticDuration":"10s")", 300.0 / 10.0 * 3.6},  // 108 km/h
      {R"("distanceMeters":100,"staticDuration":"1s")", 115.0},
      {R"("distanceMeters":10,"staticDuration":"100s")", 15.0},
      {R"("distanceMeters":250.5,"staticDuration":"30.25s")", 250.5 / 30.25 * 3.6},
      {R"("distanceMeters":500,"staticDuration":"60")", std::nullopt},
      {R"("distanceMeters":0,"staticDuration":"60s")", std::nullopt},
      {R"("distanceMeters":500,"staticDuration":"0s")", std::nullopt},
      {R"("distanceMeters":500,"staticDuration":"s")", std::nullopt},
      {R"("distanceMeters":500,"staticDuration":60)", std::nullopt},
      {R"("staticDuration":"60s")", std::nullopt},
  };
  for (const auto& [timing, speed] : cases) {
    auto route = read(reply_of({step("[[8,47],[8,47.001]]", "Go", timing)}));
    // Bad timing costs only the speed; the route itself still succeeds.
    ASSERT_TRUE(route.ok()) << timing;
    if (speed) {
      ASSERT_EQ(route->cruise_speeds.size(), 1u) << timing;
      EXPECT_EQ(route->cruise_speeds[0], (std::pair<double, double>{0.0, *speed})) << timing;
    } else {
      EXPECT_TRUE(route->cruise_speeds.empty()) << timing;
    }
  }
}

TEST(GoogleRoutes, AnUnusableReplyFailsWithItsOwnSentence) {
  struct Case {
    const char* name;
    std::string reply;
    std::string text;
  };
  const std::string good = step("[[8,47],[8,47.001]]");
  // The sentence depends on how far the reading got. A list of steps comes first; then a step
  // needs coordinates, and a position a numeric longitude, a numeric latitude and a place within
  // bounds. One bad step spoils the route even after a good one. A step with one point or none is
  // merely skipped, so a lack of geometry shows only when fewer than two points remain. 47 and
  // 47.00000001 lie about 1 mm apart and count as one.
  const std::vector<Case> cases = {
      {"no routes", R"({"routes":[]})", "Google returned no route steps"},
      {"empty reply", R"({})", "Google returned no route steps"},
      {"route not an object", R"({"routes":[[]]})", "Google returned no route steps"},
      {"no legs", R"({"routes":[{"legs":[]}]})", "Google returned no route steps"},
      {"steps not a list", R"({"routes":[{"legs":[{"steps":{}}]}]})", "Google returned no route steps"},
      {"no steps", R"({"routes":[{"legs":[{"steps":[]}]}]})", "Google route has no usable geometry"},
      {"only single points", reply_of({step("[[8,47]]"), step("[]")}), "Google route has no usable geometry"},
      {"a step without geometry", reply_of({good, R"({"polyline":{"encodedPolyline":"abc"}})"}),
       "Google route step has no geometry"},
      {"a step that is no object", reply_of({good, "7"}), "Google route step has no geometry"},
      {"coordinates not a list", reply_of({R"({"polyline":{"geoJsonLinestring":{"coordinates":{}}}})"}),
       "Google route step has no geometry"},
      {"latitude missing", reply_of({step("[[8,47],[47.6]]")}), "Invalid Google route latitude"},
      {"latitude a string", reply_of({step(R"([[8,"47"]])")}), "Invalid Google route latitude"},
      {"longitude a string", reply_of({step(R"([["8",47],[8,47.1]])")}), "Invalid Google route longitude"},
      {"position not a list", reply_of({step("[8]")}), "Invalid Google route longitude"},
      {"latitude out of range", reply_of({good, step("[[-122.33,86],[-122.33,47]]")}),
       "Invalid Google route point"},
      {"longitude out of range", reply_of({step("[[180.5,47],[8,47]]")}), "Invalid Google route point"},
      {"all but one point dropped", reply_of({step("[[8,47],[8,47.00000001]]")}),
       "Google route has no usable geometry"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(read(c.reply)), c.text) << c.name;
  // The line is good here; what gets refused is the destination's latitude of 95, after the reply
  // has been read.
  EXPECT_EQ(
      outcome(vl::route_from_google_reply(vl::json::parse(reply_of({good})).value(), {"Nowhere", {95, 0}})),
      vl::kRouteGeometryError)
      << "the route builder's own refusal";
  EXPECT_EQ(outcome(read(reply_of({step("[[-122.33,47.6,12.5],[-122.33,47.7]]")}))), "route")
      << "a third element of a position is ignored";
}

TEST(GoogleRoutes, DrivingFailuresSayDrivingAndWalkingOnesWalking) {
  const std::string good = reply_of({step("[[8,47],[8,47.001]]")});
  const RouteDestination nowhere{"Nowhere", {95, 0}};  // refused by the route builder
  // The reply is good in both rounds, so the refusal comes from the builder, and
  // request_google_route has to name the travel mode in it.
  for (bool driving : {false, true}) {
    GoogleContext g;
    g.then_json(good);
    auto route = vl::request_google_route(g.context, {47, 8}, nowhere, driving, RoutePreference::Fastest);
    ASSERT_FALSE(route.ok());
    EXPECT_EQ(route.error(), driving ? "The route has no usable driving geometry"
                                     : "The route has no usable walking geometry");
  }
}

TEST(GoogleRoutes, TheRequestCarriesTheKeyInItsHeaderAndFailsWithTheRouteLabel) {
  GoogleContext g;
  g.then_json(R"({"error":{"message":"Routes API has not been used in project 1."}})", 403);
  auto route =
      vl::request_google_route(g.context, {47.6, -122.33}, kDestination, false, RoutePreference::Fastest);
  ASSERT_FALSE(route.ok());
  EXPECT_EQ(route.error(), "Google route failed (403 Forbidden): Routes API has not been used in project 1.");
  ASSERT_EQ(g.sent().size(), 1u);
  EXPECT_EQ(vl::testing::header_of(g.sent()[0], "X-Goog-Api-Key"), vl::testing::kTestGoogleKey);
  EXPECT_EQ(g.sent()[0].url, "https://routes.test/directions/v2:computeRoutes");
}

}  // namespace
