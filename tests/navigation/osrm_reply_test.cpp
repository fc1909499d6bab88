// OSRM-form replies read into a Route, and the wording of walking and
// driving steps.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "map/geodesy.hpp"
#include "navigation/osrm_reply.hpp"

namespace {

using vl::Point;
using vl::Route;

// Feeds small hand-built JSON replies to the OSRM reader and compares the Route, or the failure
// text, that comes back. A reply is assembled from the inside out: step() makes one step,
// reply_of() puts steps into a single leg of a single route, and worded() runs such a reply
// through route_from_osrm() and hands back the first instruction's text. Walking and driving share
// the reader and differ in a flag that picks the wording. No network, file or clock is involved,
// and the tests share nothing but constants, so they can run in any order.
const Point kDestination{52.5010, 13.4010};

// One step: its maneuver members, its name member (or none) and its positions.
std::string step(const std::string& maneuver, const std::string& coordinates,
                 const std::string& name = R"("name":"Main Street",)") {
  // The name argument carries its own trailing comma, so passing an empty string leaves the member
  // out and the JSON still parses. An empty maneuver likewise gives an empty object, from which
  // the reader takes its defaults.
  return "{" + name + R"("maneuver":{)" + maneuver + R"(},"geometry":{"coordinates":)" + coordinates + "}}";
}

// The comma goes in front of a step when its index is not zero, so one step gets none and two
// steps get one between them. The result always has exactly one leg; a test that needs two legs
// has to write its body out itself.
std::string reply_of(const std::vector<std::string>& steps) {
  std::string out = R"({"code":"Ok","routes":[{"legs":[{"steps":[)";
  for (std::size_t i = 0; i < steps.size(); ++i) out += (i ? "," : "") + steps[i];
  return out + "]}]}]}";
}

// GeoJSON positions are longitude first, while Point is latitude first: this line starts at
// Point{52.5, 13.4}. It runs due east and has two different positions, the least that makes a
// usable route.
constexpr char kLine[] = "[[13.4,52.5],[13.401,52.5]]";

// The text of a one-step reply with this maneuver, or the failure.
std::string worded(const std::string& maneuver, bool driving,
                   const std::string& name = R"("name":"Main Street",)") {
  // The bearings inside the maneuver need not agree with the geometry, because kLine runs east
  // whatever they say. That lets a case set its bearings freely.
  auto route = vl::route_from_osrm("Park", kDestination, reply_of({step(maneuver, kLine, name)}), driving);
  // A failure comes back as text, so the caller's comparison fails and prints the reason instead
  // of reading a Route that does not exist.
  if (!route) return "error: " + route.error();
  return route->maneuvers.at(0).text;
}

// The cases go steadily deeper into the reply: the JSON itself, the code, routes, legs, steps,
// geometry and then single positions. Every level has its own sentence, so a case shows how far
// the reader got before it gave up.
TEST(OsrmReply, FailuresNameWhatIsMissing) {
  struct Case {
    const char* what;
    std::string body;
    std::string error;
  };
  // Longitude is read before latitude, so [5] fails on the longitude and [13.4] on the latitude.
  // An empty legs list passes the check for legs but adds no points, and therefore ends in the
  // geometry sentence rather than "Route legs missing". The server's message is preferred to its
  // code, but only when it is text: a message of 5 falls back to "NoSegment".
  const Case cases[] = {
      {"not JSON", "{", "EOF while parsing an object at line 1 column 1"},
      {"code with a message", R"({"code":"NoRoute","message":"Impossible route between points"})",
       "No walking route: Impossible route between points"},
      {"code without a message", R"({"code":"NoSegment"})", "No walking route: NoSegment"},
      {"a message that is not text", R"({"code":"NoSegment","message":5})", "No walking route: NoSegment"},
      {"an array", R"([{"code":"Ok"}])", "No walking route: invalid response"},
      {"no code", R"({"routes":[]})", "No walking route: invalid response"},
      {"empty routes", R"({"code":"Ok","routes":[]})", "No walking route returned"},
      {"routes not a list", R"({"code":"Ok","routes":{}})", "No walking route returned"},
      {"no legs", R"({"code":"Ok","routes":[{}]})", "Route legs missing"},
      {"empty legs", R"({"code":"Ok","routes":[{"legs":[]}]})", "The route has no usable walking geometry"},
      {"no steps", R"({"code":"Ok","routes":[{"legs":[{}]}]})", "Route instructions missing"},
      {"no geometry", R"({"code":"Ok","routes":[{"legs":[{"steps":[{"maneuver":{}}]}]}]})",
       "Route geometry missing"},
      {"a position of one element", reply_of({step("", "[[13.4]]")}), "Invalid route latitude"},
      {"a position that is not a list", reply_of({step("", "[5]")}), "Invalid route longitude"},
      {"a text longitude", reply_of({step("", R"([["13.4",52.5]])")}), "Invalid route longitude"},
      {"longitude 200", reply_of({step("", "[[200,52.5],[13.4,52.5]]")}), "Invalid route coordinates"},
      {"latitude 86", reply_of({step("", "[[13.4,86],[13.4,52.5]]")}), "Invalid route coordinates"},
      // Repeats of one point are dropped, leaving a single point.
      {"one point repeated", reply_of({step("", "[[13.4,52.5],[13.4,52.5]]"), step("", "[[13.4,52.5]]")}),
       "The route has no usable walking geometry"},
      {"the first failing step ends the parse",
       reply_of({step("", kLine), step("", "[[13.401,52.5],[999,0]]")}), "Invalid route coordinates"},
  };
  for (const Case& c : cases) {
    auto route = vl::parse_osrm_walking_route("Park", kDestination, c.body);
    // Stops here if a bad body was accepted, because the next line reads an error that a
    // successful result does not have.
    ASSERT_FALSE(route.ok()) << c.what;
    EXPECT_EQ(route.error(), c.error) << c.what;
  }
}

// Six positions in three steps and two legs come down to three points, since a position equal to
// the one before it is dropped. Distances run on across the leg boundary, so the arrival in the
// second leg is placed by its distance from the very start.
TEST(OsrmReply, StepsJoinIntoOneLineWithEachInstructionAtItsStart) {
  // The second step repeats the first one's last position, as OSRM does;
  // the second leg goes on from there.
  const std::string body =
      R"({"code":"Ok","routes":[{"legs":[{"steps":[)" +
      step(R"("type":"depart","bearing_after":90)", "[[13.4,52.5],[13.401,52.5]]") + "," +
      step(R"("type":"turn","bearing_before":90,"bearing_after":0)", "[[13.401,52.5],[13.401,52.501]]",
           R"("name":"Oak Lane",)") +
      R"(]},{"steps":[)" +
      step(R"("type":"arrive","bearing_before":0)", "[[13.401,52.501],[13.401,52.501]]") + "]}]}]}";
  auto route = vl::parse_osrm_walking_route("Park", kDestination, body);
  ASSERT_TRUE(route.ok()) << route.error();
  const std::vector<Point> points = {{52.5, 13.4}, {52.5, 13.401}, {52.501, 13.401}};
  EXPECT_EQ(route->points, points);
  EXPECT_EQ(route->name, "Park");
  EXPECT_EQ(route->destination, kDestination);
  // The comparison with this value below is exact, so the route has to measure its distances with
  // this same function. A different formula, even a very close one, would fail it.
  const double first = vl::haversine_m(points[0], points[1]);
  // Guards the indexing below, which would read past the end if an instruction were missing.
  ASSERT_EQ(route->maneuvers.size(), 3u);
  EXPECT_EQ(route->maneuvers[0].at, 0.0);
  EXPECT_EQ(route->maneuvers[0].text, "Head East on Main Street, bearing 90 degrees");
  EXPECT_EQ(route->maneuvers[0].bearing, 90.0);
  // The turn sits where its own step begins, which is one first step's length along the line, not
  // where that step ends.
  EXPECT_EQ(route->maneuvers[1].at, first);
  EXPECT_EQ(route->maneuvers[1].text, "Turn left 90 degrees onto Oak Lane, bearing 0 degrees");
  // The arrival's two positions both repeat the corner before them and add no length, so it falls
  // exactly on the route's total distance.
  EXPECT_EQ(route->maneuvers[2].at, route->distances.back());
  EXPECT_EQ(route->maneuvers[2].text, "Reach the end of the walking route");
  EXPECT_TRUE(route->cruise_speeds.empty());
}

// When the first step is too short to walk, the departure and the turn after it would be spoken at
// practically the same spot. The reader then gives one departure with the second step's bearing
// and road. The lengths used here put the limit somewhere above 0.6 m and no higher than about 2
// m.
TEST(OsrmReply, ADepartureWithoutLengthIsToldAlongTheWayTheRouteFirstTakes) {
  // Depart east on Park Street for `first_m`, then the second step north on
  // Oak Lane, then the arrival.
  const auto maneuvers = [](double first_m, const std::string& second, bool driving) {
    // Turns metres into degrees of longitude at this latitude: the length of 0.01 degrees divided
    // by 0.01 is metres per degree, roughly 67,700. So 0.6 m is about 0.000009 degrees.
    const double corner = 13.4 + first_m / (vl::haversine_m(52.5, 13.4, 52.5, 13.41) / 0.01);
    // std::to_string writes six decimals, a step of about 0.07 m here. The corner for 0.6 m
    // becomes 13.400009, still distinct from 13.400000, while 0.0 gives two equal positions.
    const std::string at = "[" + std::to_string(corner);
    const std::string body =
        reply_of({step(R"("type":"depart","bearing_after":90)", "[[13.4,52.5]," + at + ",52.5]]",
                       R"("name":"Park Street",)"),
                  step(second, "[" + at + ",52.5]," + at + ",52.501]]", R"("name":"Oak Lane",)"),
                  step(R"("type":"arrive","bearing_before":0)", "[" + at + ",52.501]]")});
    auto route = vl::route_from_osrm("Park", kDestination, body, driving);
    // The fatal ASSERT form returns without a value, which does not compile in a lambda that
    // returns a list. The failure is recorded here, and the empty list returned below fails the
    // comparison as well.
    EXPECT_TRUE(route.ok()) << route.error();
    std::vector<std::string> out;
    if (!route) return out;
    for (const vl::Maneuver& m : route->maneuvers) {
      // Distances are rounded to whole metres and bearings cut to whole degrees, so the expected
      // texts do not depend on the last digits of the distance formula.
      out.push_back(std::to_string(static_cast<int>(std::lround(m.at))) + " m, " +
                    std::to_string(static_cast<int>(m.bearing)) + ": " + m.text);
    }
    return out;
  };
  const std::string turn = R"("type":"turn","modifier":"left","bearing_before":90,"bearing_after":0)";
  using Texts = std::vector<std::string>;
  // Three steps give two instructions. The turn's own "Turn left" is gone, because someone who has
  // not yet set off has nothing to turn from.
  EXPECT_EQ(maneuvers(0.0, turn, false), (Texts{"0 m, 0: Head North on Oak Lane, bearing 0 degrees",
                                                "111 m, 0: Reach the end of the walking route"}));
  // The short stretch loses its instruction but not its length: 0.6 m and 111.2 m make 111.8, so
  // the arrival is told at 112 m instead of 111.
  EXPECT_EQ(maneuvers(0.6, turn, false), (Texts{"0 m, 0: Head North on Oak Lane, bearing 0 degrees",
                                                "112 m, 0: Reach the end of the walking route"}));
  EXPECT_EQ(maneuvers(0.6, turn, true),
            (Texts{"0 m, 0: Head onto Oak Lane", "112 m, 0: Arrive at your destination"}));
  // A leg of its own, and a roundabout at the start, are kept.
  EXPECT_EQ(maneuvers(2.0, turn, false),
            (Texts{"0 m, 90: Head East on Park Street, bearing 90 degrees",
                   "2 m, 0: Turn left 90 degrees onto Oak Lane, bearing 0 degrees",
                   "113 m, 0: Reach the end of the walking route"}));
  // Merging here would lose the exit number, so a roundabout keeps its own instruction even 0.6 m
  // after the start.
  EXPECT_EQ(maneuvers(0.6, R"("type":"roundabout","exit":1,"bearing_after":0)", false),
            (Texts{"0 m, 90: Head East on Park Street, bearing 90 degrees",
                   "1 m, 0: Enter the roundabout; take exit 1 onto Oak Lane, bearing 0 degrees",
                   "112 m, 0: Reach the end of the walking route"}));
}

TEST(OsrmReply, WalkingStepsGiveTheTurnAndTheBearing) {
  struct Case {
    std::string maneuver;
    std::string text;
  };
  // Compass words cover 45 degrees each: 22.5 already counts as North East, and 337.5 wraps round
  // to North. Halves in the spoken number go to the even neighbour, so 22.5 is said as 22 and
  // 337.5 as 338. Turns come from the signed difference of the bearings: 350 to 5 is +15, right,
  // and 0 to 190 is -170, left. Below 10 either way is straight, and beyond 170 is a flat "around
  // 180". The server's modifier is ignored: "left" with 0 to 95 is still a right turn.
  const Case cases[] = {
      {R"("type":"depart","bearing_after":350)", "Head North on Main Street, bearing 350 degrees"},
      {R"("type":"depart","bearing_after":22.5)", "Head North East on Main Street, bearing 22 degrees"},
      {R"("type":"depart","bearing_after":337.5)", "Head North on Main Street, bearing 338 degrees"},
      {R"("type":"depart","bearing_after":-90)", "Head West on Main Street, bearing -90 degrees"},
      {R"("type":"turn","bearing_before":0,"bearing_after":95)",
       "Turn right 95 degrees onto Main Street, bearing 95 degrees"},
      {R"("bearing_before":90,"bearing_after":0)",
       "Turn left 90 degrees onto Main Street, bearing 0 degrees"},
      {R"("type":"turn","bearing_before":350,"bearing_after":5)",
       "Turn right 15 degrees onto Main Street, bearing 5 degrees"},
      {R"("type":"turn","bearing_before":10,"bearing_after":15)",
       "Continue straight onto Main Street, bearing 15 degrees"},
      {R"("type":"turn","bearing_before":10,"bearing_after":20)",
       "Turn right 10 degrees onto Main Street, bearing 20 degrees"},
      {R"("type":"turn","bearing_before":0,"bearing_after":170)",
       "Turn right 170 degrees onto Main Street, bearing 170 degrees"},
      {R"("type":"turn","bearing_before":0,"bearing_after":190)",
       "Turn left 170 degrees onto Main Street, bearing 190 degrees"},
      {R"("type":"turn","bearing_before":0,"bearing_after":180)",
       "Turn around 180 degrees onto Main Street, bearing 180 degrees"},
      {R"("type":"turn","bearing_before":0,"bearing_after":171)",
       "Turn around 180 degrees onto Main Street, bearing 171 degrees"},
      {R"("type":"roundabout","exit":3,"bearing_after":40)",
       "Enter the roundabout; take exit 3 onto Main Street, bearing 40 degrees"},
      {R"("type":"rotary","exit":3.0,"bearing_after":40)",
       "Enter the roundabout; take exit shown by the route onto Main Street, bearing 40 degrees"},
      {R"("type":"roundabout","exit":-1,"bearing_after":40)",
       "Enter the roundabout; take exit shown by the route onto Main Street, bearing 40 degrees"},
      {R"("type":"exit roundabout","exit":2,"bearing_before":40,"bearing_after":90)",
       "Turn right 50 degrees onto Main Street, bearing 90 degrees"},
      {R"("type":"arrive","bearing_after":90)", "Reach the end of the walking route"},
      {R"("type":"turn","modifier":"left","bearing_before":0,"bearing_after":95)",
       "Turn right 95 degrees onto Main Street, bearing 95 degrees"},
      {R"("type":7,"bearing_before":"x","bearing_after":95)",
       "Turn right 95 degrees onto Main Street, bearing 95 degrees"},
  };
  for (const Case& c : cases) EXPECT_EQ(worded(c.maneuver, false), c.text) << c.maneuver;
  // Covers a missing name member; the next check covers an empty one. Both have to give the same
  // words, or the sentence would end in "on" with nothing after it.
  EXPECT_EQ(worded(R"("type":"depart","bearing_after":350)", false, ""),
            "Head North on the path, bearing 350 degrees");
  EXPECT_EQ(worded(R"("type":"depart","bearing_after":350)", false, R"("name":"",)"),
            "Head North on the path, bearing 350 degrees");
  // A step without a maneuver object takes every default: a turn from 0 to 0.
  auto route = vl::parse_osrm_walking_route(
      "Park", kDestination, reply_of({R"({"geometry":{"coordinates":)" + std::string(kLine) + "}}"}));
  ASSERT_TRUE(route.ok()) << route.error();
  // The geometry runs due east, yet the text says bearing 0: missing bearings are not worked out
  // from the line.
  EXPECT_EQ(route->maneuvers[0].text, "Continue straight onto the path, bearing 0 degrees");
}

TEST(OsrmReply, DrivingStepsNameTheManoeuvreAndTheRoad) {
  struct Case {
    std::string maneuver;
    std::string text;
  };
  // Driving trusts the modifier first and reduces it to a side, so "slight right" and "sharp left"
  // lose their degree. The type picks the verb, and "new name" and "use lane" go straight whatever
  // the modifier says. Without a text modifier the bearings decide: 0 to 329 is -31 and so left,
  // while 0 to 330 is -30 and still straight. A modifier of 7 counts as none.
  const Case cases[] = {
      {R"("type":"turn","modifier":"slight right")", "Turn right onto Main Street"},
      {R"("type":"turn","modifier":"sharp left")", "Turn left onto Main Street"},
      {R"("type":"turn","modifier":"straight")", "Continue straight onto Main Street"},
      {R"("type":"turn","modifier":"uturn")", "Continue straight onto Main Street"},
      {R"("type":"end of road","modifier":"left")", "Turn left onto Main Street"},
      {R"("type":"fork","modifier":"straight")", "Keep straight onto Main Street"},
      {R"("type":"fork","modifier":"slight left")", "Keep left onto Main Street"},
      {R"("type":"merge","modifier":"right")", "Merge right onto Main Street"},
      {R"("type":"on ramp","modifier":"left")", "Take the ramp left onto Main Street"},
      {R"("type":"off ramp","modifier":"slight right")", "Take the ramp right onto Main Street"},
      {R"("type":"continue","modifier":"straight")", "Continue straight to stay on Main Street"},
      {R"("type":"continue","modifier":"left")", "Keep left to stay on Main Street"},
      {R"("type":"notification","modifier":"left")", "Continue on Main Street"},
      {R"("type":"depart","bearing_after":90)", "Head onto Main Street"},
      {R"("type":"arrive")", "Arrive at your destination"},
      {R"("type":"roundabout","exit":2)", "At the roundabout, take exit 2 onto Main Street"},
      {R"("type":"exit roundabout","exit":1)", "At the roundabout, take exit 1 onto Main Street"},
      {R"("type":"rotary")", "Leave the roundabout onto Main Street"},
      {R"("type":"new name","modifier":"left")", "Continue straight onto Main Street"},
      {R"("type":"use lane","modifier":"left")", "Continue straight onto Main Street"},
      // Without a modifier the bearings decide, beyond 30 degrees either way.
      {R"("type":"turn","bearing_before":0,"bearing_after":31)", "Turn right onto Main Street"},
      {R"("type":"turn","bearing_before":0,"bearing_after":30)", "Continue straight onto Main Street"},
      {R"("type":"turn","bearing_before":0,"bearing_after":330)", "Continue straight onto Main Street"},
      {R"("type":"turn","bearing_before":0,"bearing_after":329)", "Turn left onto Main Street"},
      {R"("bearing_before":350,"bearing_after":60)", "Turn right onto Main Street"},
      {R"("type":"turn","modifier":7,"bearing_before":0,"bearing_after":300)", "Turn left onto Main Street"},
  };
  for (const Case& c : cases) EXPECT_EQ(worded(c.maneuver, true), c.text) << c.maneuver;
  EXPECT_EQ(worded(R"("type":"turn","modifier":"left")", true, ""), "Turn left onto the road");
  // A way name's line breaks and escapes are the server's, never spoken.
  EXPECT_EQ(worded(R"("type":"turn","modifier":"left")", true, R"("name":"Main\r\nStreet\u001b[0m\u0085",)"),
            "Turn left onto Main Street [0m ");
}

TEST(OsrmReply, ARoundaboutsStepsKeepTheirKindWalkingAndDriving) {
  using K = vl::ManeuverKind;
  // The type has to match exactly, capitals included: "Roundabout" and "roundabout turn" both end
  // up as other.
  const struct {
    const char* type;
    K kind;
  } cases[] = {
      {"roundabout", K::roundabout},   {"rotary", K::rotary},         {"exit roundabout", K::roundabout_exit},
      {"exit rotary", K::rotary_exit}, {"roundabout turn", K::other}, {"turn", K::other},
      {"Roundabout", K::other},
  };
  for (const auto& c : cases) {
    // The kind is settled apart from the wording, so both modes must agree on it even where their
    // sentences differ.
    for (const bool driving : {false, true}) {
      // All types get the same modifier and exit number, which leaves the type as the one thing
      // that can change the kind.
      const std::string maneuver = std::string(R"("type":")") + c.type + R"(","modifier":"right","exit":2)";
      auto route = vl::route_from_osrm("Park", kDestination, reply_of({step(maneuver, kLine)}), driving);
      ASSERT_TRUE(route.ok()) << route.error();
      EXPECT_EQ(route->maneuvers.at(0).kind, c.kind) << c.type << (driving ? ", driving" : ", walking");
    }
  }
}

TEST(OsrmReply, TurnPhraseEdges) {
  // The limit of 10 degrees belongs to the turn: 9.999 is still straight, and exactly 10 is
  // spoken, on either side.
  EXPECT_EQ(vl::turn_phrase(0, 9.999), "Continue straight");
  EXPECT_EQ(vl::turn_phrase(0, 10), "Turn right 10 degrees");
  EXPECT_EQ(vl::turn_phrase(10, 0), "Turn left 10 degrees");
  EXPECT_EQ(vl::turn_phrase(0, 180), "Turn around 180 degrees");
  // Whole circles are taken out first: 5 minus 720 is -715, which is the same as +5 and below the
  // limit.
  EXPECT_EQ(vl::turn_phrase(720, 5), "Continue straight");
  // A half turn could carry either sign and is given as -180. Code that tests the sign would call
  // it left, so turn_phrase has to catch it as "around" before it chooses a side.
  EXPECT_EQ(vl::bearing_change(0, 180), -180.0);
  EXPECT_EQ(vl::bearing_change(350, 5), 15.0);
  EXPECT_EQ(vl::default_exit_text(), "shown by the route");
}

}  // namespace
