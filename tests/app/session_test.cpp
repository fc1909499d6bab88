/*
 * Checks the session's text form and the choices around it, for the most part without touching the
 * disk. saved_session gives one valid session; write_session turns it into text, edited changes a
 * single member, and restore_session has to accept the result or fall back to the demo as a whole.
 * A route that cannot be rebuilt is the milder case, since it is dropped and the rest kept.
 * Further tests cover what is saved in either map mode, when an area counts as holding no map, and
 * the preferences file.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/session.hpp"
#include "common/json_record.hpp"
#include "map/demo.hpp"
#include "support/data_folder.hpp"

namespace {

namespace json = vl::json;
using vl::Area;
using vl::Point;
using vl::Route;
using vl::ui::RestoredSession;
using vl::ui::Session;

Area small_area() {
  Area area;
  area.name = "Testville";
  area.version = 9;
  area.center = {48.1, 11.5};
  area.radius = 800.0;
  vl::Place house;
  house.name = "12 Main Street";
  house.kind = "yes";  // normalised into an address point on restore
  house.point = {48.1001, 11.5001};
  area.places.push_back(house);
  return area;
}

Route walking_route() {
  // 0.002 degrees of latitude are about 222 m, which is why the arrival stands at 222.0 along the
  // line.
  auto built = vl::build_route("Park", {48.102, 11.5}, {{48.1, 11.5}, {48.102, 11.5}},
                               {{0.0, "Head north", 0.0}, {222.0, "Arrive", 0.0}});
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns a Route.
  EXPECT_TRUE(built.ok());
  return built.value();
}

// Heading 90 and turn 30 differ from the demo's 0 and 15, so a fallback to the demo cannot pass
// for a restored file.
Session saved_session() {
  Session s;
  s.area = small_area();
  s.point = {48.1005, 11.5002};
  s.heading = 90.0;
  s.step = 3;
  s.turn = 30.0;
  s.route = walking_route();
  return s;
}

// The saved session's text with one member replaced, added or removed.
std::string edited(const char* key, std::optional<json::Value> value) {
  json::Value doc = *json::parse(vl::ui::write_session(saved_session()));
  json::Object& members = *doc.as_object();
  // The old member is removed before the new one is appended, so the key never stands twice. The
  // new one lands at the end, which is fine since members are found by key. nullopt leaves the key
  // out, while an empty json::Value writes null.
  std::erase_if(members, [&](const json::Member& m) { return m.key == key; });
  if (value) members.push_back({key, *value});
  return json::to_string(doc);
}

std::string with_point(double lat, double lon) {
  return edited("point", json::Value(json::Object{{"lat", lat}, {"lon", lon}}));
}

TEST(Session, AValidFileRestoresPositionAreaAndRoute) {
  RestoredSession s = vl::ui::restore_session(vl::ui::write_session(saved_session()));
  ASSERT_TRUE(s.from_file);
  EXPECT_EQ(s.point, (Point{48.1005, 11.5002}));
  EXPECT_EQ(s.heading, 90.0);
  EXPECT_EQ(s.step_index, 3u);
  EXPECT_EQ(s.turn_increment, 30.0);
  EXPECT_EQ(s.route, walking_route());
  ASSERT_EQ(s.area.places.size(), 1u);
  // The house was saved with the kind "yes" and no group, so this group can only have been filled
  // in by the restore.
  EXPECT_EQ(s.area.places[0].group, "Addresses") << "places are normalised on restore";
}

TEST(Session, InvalidOrUnreadableFilesFallBackToTheDemo) {
  struct Case {
    const char* name;
    std::string text;
    bool restored;
  };
  // Pairs on either side of a limit: step 5 passes and 6 fails, turn 1 and 180 pass while 0.5 and
  // 181 fail, latitude 85 passes and 85.000001 fails. A step must be written as an integer, so 2.0
  // is refused, whereas turn takes 180 as well as 1.0. For the doubled key, insert(1, ...) puts a
  // second step right after the opening brace.
  const Case cases[] = {
      {"missing turn reads 15", edited("turn", std::nullopt), true},
      {"step 5", edited("step", 5), true},
      {"turn 1", edited("turn", 1.0), true},
      {"turn 180", edited("turn", 180), true},
      {"latitude 85", with_point(85.0, 11.5), true},
      {"longitude -180", with_point(48.0, -180.0), true},
      {"heading 725 is kept", edited("heading", 725.0), true},
      {"unknown keys", edited("zoom", "wide"), true},
      {"step 6", edited("step", 6), false},
      {"step 2.0", edited("step", 2.0), false},
      {"turn 0", edited("turn", 0), false},
      {"turn 181", edited("turn", 181), false},
      {"turn 0.5", edited("turn", 0.5), false},
      {"latitude 85.000001", with_point(85.000001, 11.5), false},
      {"latitude -85.5", with_point(-85.5, 11.5), false},
      {"longitude 180.5", with_point(48.0, 180.5), false},
      {"null heading", edited("heading", json::Value()), false},
      {"null point", edited("point", json::Value()), false},
      {"no area", edited("area", std::nullopt), false},
      {"a key twice", edited("step", 2).insert(1, R"("step":1,)"), false},
      {"trailing text", vl::ui::write_session(saved_session()) + " x", false},
      {"not JSON", "session", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    RestoredSession s = vl::ui::restore_session(c.text);
    EXPECT_EQ(s.from_file, c.restored) << c.name;
    if (!c.restored) {
      // One bad member discards the whole file: the result must equal the demo in full, with no
      // good part of the file mixed in.
      EXPECT_EQ(s, vl::ui::demo_session()) << c.name;
    }
  }
  EXPECT_EQ(vl::ui::restore_session(edited("turn", std::nullopt)).turn_increment, 15.0);
  EXPECT_EQ(vl::ui::restore_session(edited("heading", 725.0)).heading, 725.0);
}

TEST(Session, TheDemoStartsAtItsCentreFacingNorthWithTenMetreSteps) {
  RestoredSession demo = vl::ui::demo_session();
  EXPECT_FALSE(demo.from_file);
  EXPECT_EQ(demo.area.name, vl::kDemoAreaName);
  EXPECT_EQ(demo.point, demo.area.center);
  EXPECT_EQ(demo.heading, 0.0);
  // The session stores an index into kStepLengthsM and not a length, so the default is checked
  // through the table.
  EXPECT_EQ(vl::ui::kStepLengthsM[demo.step_index], 10.0);
  EXPECT_EQ(demo.turn_increment, 15.0);
  EXPECT_FALSE(demo.route);
}

TEST(Session, ARouteThatNoLongerRebuildsIsDroppedAndTheRestKept) {
  // Well formed, but a single point makes no line to walk along, so the route cannot be built
  // again.
  json::Value one_point = *json::parse(
      R"({"name":"Park","destination":{"lat":48.102,"lon":11.5},"points":[{"lat":48.1,"lon":11.5}],)"
      R"("distances":[0.0],"maneuvers":[{"at":0.0,"text":"Head north","bearing":0.0}],"cruise_speeds":[]})");
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"one point", edited("route", one_point)},
      {"null route", edited("route", json::Value())},
      {"no route key", edited("route", std::nullopt)},
  };
  for (const Case& c : cases) {
    RestoredSession s = vl::ui::restore_session(c.text);
    // Unlike a null heading, which refuses the file, a null or missing route leaves the session
    // valid and from_file true.
    EXPECT_TRUE(s.from_file) << c.name;
    EXPECT_FALSE(s.route) << c.name;
    EXPECT_EQ(s.point, (Point{48.1005, 11.5002})) << c.name;
    EXPECT_EQ(s.area.name, "Testville") << c.name;
  }
}

TEST(Session, TheArrayFormReadsLikeTheObject) {
  Session s = saved_session();
  // Without keys the position decides: area, point, heading, step, turn, route. Putting a member
  // anywhere but at the end would change the meaning of such arrays.
  std::string text =
      "[" + json::write_document(s.area) + "," + json::write_document(s.point) + ",90.0,3,30.0,null]";
  RestoredSession restored = vl::ui::restore_session(text);
  EXPECT_TRUE(restored.from_file);
  EXPECT_EQ(restored.turn_increment, 30.0);
  EXPECT_FALSE(restored.route);
}

TEST(Session, GoogleModeSavesThePlaceholderAroundThePositionAndNoRoute) {
  Route route = walking_route();
  // A real area and a route are passed in on purpose: with the last argument true, neither may
  // show up in the text below.
  Session s = vl::ui::session_to_save(small_area(), {48.25, 11.75}, 45.0, 1, 15.0, &route, true);
  // The exact text fixes the order of the keys and the form of the numbers, such as 2000.0 with
  // its decimal and step 1 without.
  EXPECT_EQ(vl::ui::write_session(s),
            R"({"area":{"name":"Google Maps neighborhood","version":10,"center":{"lat":48.25,"lon":11.75},)"
            R"("radius":2000.0,"roads":[],"places":[],"signalized_crossings":[],"google_street":""},)"
            R"("point":{"lat":48.25,"lon":11.75},"heading":45.0,"step":1,"turn":15.0,"route":null})");
}

TEST(Session, OpenStreetMapModeSavesTheAreaAndTheFollowedRoute) {
  Route route = walking_route();
  Session with_route =
      vl::ui::session_to_save(small_area(), {48.1005, 11.5002}, 90.0, 3, 30.0, &route, false);
  EXPECT_EQ(with_route, saved_session());
  Session without = vl::ui::session_to_save(small_area(), {48.1005, 11.5002}, 90.0, 3, 30.0, nullptr, false);
  EXPECT_FALSE(without.route);
  // A missing route is written as an explicit null and the key is not left out.
  EXPECT_NE(vl::ui::write_session(without).find(R"("route":null)"), std::string::npos);
}

TEST(Session, AStandInOrAGoogleMadeAreaOutsideGoogleModeHoldsNoMap) {
  Area google = vl::ui::google_placeholder_area({51.5, -0.12});
  google.name = "Current position";
  google.places.push_back(small_area().places.front());
  // Knowing the street adds neither a road nor a place, so this area still counts as empty, even
  // in Google mode.
  Area google_street_only = vl::ui::google_placeholder_area({51.5, -0.12});
  google_street_only.google_street = "Strand";
  Area osm_named_like_stand_in = small_area();
  osm_named_like_stand_in.name = vl::ui::kOsmPlaceholderName;
  struct Case {
    const char* what;
    Area area;
    bool google_mode;
    bool no_map;
  };
  const Case cases[] = {
      {"Google stand-in, Google mode", vl::ui::google_placeholder_area({51.5, -0.12}), true, true},
      {"Google stand-in, OpenStreetMap mode", vl::ui::google_placeholder_area({51.5, -0.12}), false, true},
      {"OpenStreetMap stand-in", vl::ui::osm_placeholder_area({51.5, -0.12}), false, true},
      {"OpenStreetMap stand-in, Google mode", vl::ui::osm_placeholder_area({51.5, -0.12}), true, true},
      {"Google neighbourhood, Google mode", google, true, false},
      {"Google neighbourhood, OpenStreetMap mode", google, false, true},
      {"the stand-in once its street is known is still empty", google_street_only, true, true},
      {"a downloaded map, either mode", small_area(), true, false},
      {"a downloaded map with the stand-in's name", osm_named_like_stand_in, false, false},
      {"the demo", vl::demo_area(), false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(vl::ui::holds_no_map(c.area, c.google_mode), c.no_map) << c.what;
}

TEST(Preferences, OnlyAFileWithTheChoiceCounts) {
  struct Case {
    const char* text;
    std::optional<bool> choice;
  };
  // No choice results from anything but a proper true or false: 1 and null are not converted, and
  // a repeated key or text after the object spoils the file even where the value is clear. Unknown
  // keys are ignored, and the array form is accepted.
  const Case cases[] = {
      {R"({"start_at_pc_location":true})", true},
      {R"({"start_at_pc_location":false,"other":1})", false},
      {"[true]", true},
      {"{}", std::nullopt},
      {"[]", std::nullopt},
      {R"({"start_at_pc_location":1})", std::nullopt},
      {R"({"start_at_pc_location":null})", std::nullopt},
      {R"({"start_at_pc_location":true,"start_at_pc_location":true})", std::nullopt},
      {R"({"start_at_pc_location":true} true)", std::nullopt},
      {"", std::nullopt},
  };
  vl::ui::testing::DataFolder data("preferences_test");
  // Has to run before the loop, whose first write creates the file.
  EXPECT_EQ(vl::ui::read_preferences(), std::nullopt) << "no file";
  for (const Case& c : cases) {
    data.write("preferences.json", c.text);
    EXPECT_EQ(vl::ui::read_preferences(), c.choice) << c.text;
  }
  EXPECT_EQ(vl::ui::write_preferences({true}), R"({"start_at_pc_location":true})");
}

TEST(Session, StartUpReadsTheSessionFileOfTheDataFolder) {
  vl::ui::testing::DataFolder data("session_test");
  // With no file yet, the demo comes back. This shows that the point found below was read from the
  // file written in between.
  EXPECT_FALSE(vl::ui::read_session().from_file);
  data.write("session.json", vl::ui::write_session(saved_session()));
  EXPECT_EQ(vl::ui::read_session().point, (Point{48.1005, 11.5002}));
}

}  // namespace
