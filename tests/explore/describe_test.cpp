/*
 * Checks the spoken and logged answers about where the walker is, and the commands that set a
 * heading or turn step or ask about a place. A test puts an area, a point and a heading into a
 * Fixture, sets some state or the text of an edit, runs a command, and then looks at what was
 * said, which requests reached the worker and where the focus went. said() hands over the messages
 * since its last call, so each call sees only what was added after the one before.
 */
#include <gtest/gtest.h>

#include "app/requests.hpp"
#include "explore/describe.hpp"
#include "explore_fixture.hpp"
#include "map/demo.hpp"
#include "map/geodesy.hpp"
#include "shell/walk_keys.hpp"

namespace vl::explore {
namespace {

using testing::Fixture;
using testing::offset;
using testing::place_at;
using testing::test_area;
using Strings = std::vector<std::string>;

const Point kCentre{47.6, -122.33};

TEST(DescribeLocation, SpeaksTheCornerAndLogsTheStatusLineUnspoken) {
  Fixture f;
  f.place(demo_area(), kCentre, 100.0);
  ui::describe_location(f.state);
  EXPECT_EQ(f.said(), (Strings{"At corner of Third Avenue and Park Street, facing East.",
                               "Speech on | Step: 10 metres | Demo neighborhood (fictional) | Heading 100 "
                               "degrees; turn 15 degrees. "}));
  // Both lines are in the log, but the speech side has received only the first.
  EXPECT_EQ(f.speech.spoken, Strings{"At corner of Third Avenue and Park Street, facing East."});

  f.state.speech.muted = true;
  // Index 5 selects 100 metres, where the fixture starts at 10. The first two messages were taken
  // by said() above, so [1] below is the status line of this second call.
  f.state.walk.step_index = 5;
  f.state.walk.turn_increment = 90.0;
  ui::describe_location(f.state);
  EXPECT_EQ(f.said()[1],
            "Speech off | Step: 100 metres | Demo neighborhood (fictional) | Heading 100 degrees; turn 90 "
            "degrees. ");
}

TEST(DescribeLocation, OutsideTheMapSpeaksTheHeadingAndADriveAddsItsSentence) {
  struct Case {
    bool paused;
    bool mapped;
    std::string said;
  } cases[] = {
      {true, true,
       "Map data not yet available here. Heading South West at 225 degrees. Virtual drive paused at 43 "
       "kilometres per hour, mapped speed limit 50 kilometres per hour."},
      {false, false,
       "Map data not yet available here. Heading South West at 225 degrees. Virtual drive moving at 43 "
       "kilometres per hour, estimated road speed 50 kilometres per hour."},
  };
  for (const Case& c : cases) {
    Fixture f;
    // The point lies 780 m north of the centre in an area made with 800.0, close enough to its
    // edge for the answer to treat it as unmapped.
    f.place(test_area(kCentre, 800.0), offset(kCentre, 0, 780), 225.0);
    f.state.drive.car = DriveState{};
    f.state.drive.car->paused = c.paused;
    f.state.drive.car->target_is_mapped = c.mapped;
    // Speeds are spoken rounded, so 42.6 becomes 43.
    f.state.drive.car->speed_kmh = 42.6;
    f.state.drive.car->target_speed_kmh = 50.0;
    ui::describe_location(f.state);
    EXPECT_EQ(f.said().front(), c.said);
  }
  // A speed that live traffic holds down is never the mapped limit.
  Fixture f;
  f.place(test_area(kCentre, 800.0), offset(kCentre, 0, 780), 225.0);
  f.state.drive.car = DriveState{};
  f.state.drive.car->target_is_mapped = true;
  f.state.drive.car->target_speed_kmh = 50.0;
  // The cap of 20 lies below the target of 50, so the sentence names the traffic and leaves out
  // the limit even though target_is_mapped is set.
  f.state.drive.car->traffic_speed_cap = 20.0;
  f.state.drive.car->speed_kmh = 20.0;
  ui::describe_location(f.state);
  EXPECT_EQ(f.said().front(),
            "Map data not yet available here. Heading South West at 225 degrees. Virtual drive moving at 20 "
            "kilometres per hour, held by live traffic to about 20 kilometres per hour.");
}

TEST(FullAddress, TheDemoAnswersAtOnceElsewhereTheWorkerIsAsked) {
  Fixture f;
  f.place(demo_area(), kCentre, 0.0);
  request_full_address(f.state);
  const Strings demo = f.said();
  ASSERT_EQ(demo.size(), 1u);
  EXPECT_TRUE(demo[0].starts_with("At corner of Third Avenue and Park Street, heading North.")) << demo[0];
  // The demo is answered locally, so nothing may have gone to the worker.
  EXPECT_TRUE(f.sent().empty());

  f.place(test_area(kCentre), kCentre, 90.0);
  request_full_address(f.state);
  EXPECT_EQ(f.said(), Strings{"Looking up your full address."});
  const std::vector<WorkerRequest> sent = f.sent();
  ASSERT_EQ(sent.size(), 1u);
  const auto* lookup = std::get_if<request::LookUpAddress>(&sent[0]);
  ASSERT_NE(lookup, nullptr);
  EXPECT_EQ(lookup->point.lat, kCentre.lat);
  EXPECT_EQ(lookup->heading, 90.0);

  // A worker that is gone: the local summary instead.
  f.requests.reset();
  request_full_address(f.state);
  EXPECT_EQ(f.said(), Strings{"On Long Road, heading East."});
}

TEST(FaceHeading, TakesWholeNumbersFromZeroToThreeSixtyAndRefusesTheRest) {
  struct Case {
    std::string typed;
    std::string said;
    double heading;
  } cases[] = {
      {" 90 ", "Facing East at 90 degrees", 90},
      {"\t+45\xc2\xa0", "Facing North East at 45 degrees", 45},
      {"360", "Facing North at 0 degrees", 0},
      {"0", "Facing North at 0 degrees", 0},
      {"-0", "Facing North at 0 degrees", 0},
      {"90.0", "Facing East at 90 degrees", 90},
      {"90.5", "Enter a whole number from 0 to 360.", 7},
      {"-1", "Enter a whole number from 0 to 360.", 7},
      {"361", "Enter a whole number from 0 to 360.", 7},
      {"east", "Enter a whole number from 0 to 360.", 7},
      {"", "Enter a whole number from 0 to 360.", 7},
      {"9 0", "Enter a whole number from 0 to 360.", 7},
      {"inf", "Enter a whole number from 0 to 360.", 7},
      {"nan", "Enter a whole number from 0 to 360.", 7},
      {"+-5", "Enter a whole number from 0 to 360.", 7},
  };
  // Spaces, tabs and a no-break space around the number are dropped, and one leading plus is
  // allowed. 360 wraps to 0, and 90.0 counts as whole while 90.5 does not. The heading starts at
  // 7, so a 7 in the table means that the text was refused and the heading left alone.
  for (const Case& c : cases) {
    Fixture f;
    f.place(demo_area(), kCentre, 7.0);
    f.window.set_focus(ui::Control::HeadingEdit);
    f.window.set_text(ui::Control::HeadingEdit, c.typed);
    ui::face_heading(f.state);
    EXPECT_EQ(f.said(), Strings{c.said}) << c.typed;
    EXPECT_EQ(f.state.walk.heading, c.heading) << c.typed;
    // -0 equals 0, so the comparison above would let a negative zero through; signbit catches it.
    EXPECT_FALSE(std::signbit(f.state.walk.heading)) << c.typed;
    const bool valid = c.heading != 7;
    // Accepted text moves the focus on to the walk button; refused text keeps it in the edit,
    // ready to correct.
    EXPECT_EQ(f.window.focus().control, valid ? ui::Control::WalkButton : ui::Control::HeadingEdit);
    if (valid) {
      // The audio listener has to turn along with the walker.
      EXPECT_EQ(f.audio->listener[2], c.heading);
    }
  }
}

TEST(FaceHeading, ReadsNoMoreThanTheEditHandsOver) {
  // The limit counts UTF-16 units: the emoji is four bytes in these strings but two units. 62
  // spaces and the 9 fill all 63 units, so 90 is read as 9. "90", 60 spaces and the first half of
  // the emoji also make 63, and that lone half turns the text into something that is not a number.
  Fixture f;
  f.place(demo_area(), kCentre, 7.0);
  // 61 spaces and "90" fit in 63 units; one more space pushes the 0 out.
  f.window.set_text(ui::Control::HeadingEdit, std::string(61, ' ') + "90");
  ui::face_heading(f.state);
  f.window.set_text(ui::Control::HeadingEdit, std::string(62, ' ') + "90");
  ui::face_heading(f.state);
  // A pair of units cut in half by the limit leaves a replacement character.
  f.window.set_text(ui::Control::HeadingEdit, "90" + std::string(60, ' ') + "\xF0\x9F\x98\x80");
  ui::face_heading(f.state);
  EXPECT_EQ(f.said(), (Strings{"Facing East at 90 degrees", "Facing North at 9 degrees",
                               "Enter a whole number from 0 to 360."}));
  // A pair that begins past the limit is left out whole.
  f.window.set_text(ui::Control::HeadingEdit, "90" + std::string(61, ' ') + "\xF0\x9F\x98\x80");
  ui::face_heading(f.state);
  EXPECT_EQ(f.said(), Strings{"Facing East at 90 degrees"});
}

TEST(TurnIncrement, TakesOneToOneEightyAndRefusesTheRest) {
  struct Case {
    std::string typed;
    std::string said;
    double turn;
  } cases[] = {
      {"1", "Turn increment 1 degree", 1},
      {"180", "Turn increment 180 degrees", 180},
      {" 45 ", "Turn increment 45 degrees", 45},
      {"0", "Enter a whole number from 1 to 180.", 15},
      {"181", "Enter a whole number from 1 to 180.", 15},
      {"-0", "Enter a whole number from 1 to 180.", 15},
      {"2.5", "Enter a whole number from 1 to 180.", 15},
  };
  // The turn starts at 15, so 15 in the table marks a refused case, for the value as well as for
  // the expected focus. -0 is refused here, though a heading accepts it, because 0 lies below this
  // range.
  for (const Case& c : cases) {
    Fixture f;
    f.place(demo_area(), kCentre);
    f.window.set_focus(ui::Control::TurnEdit);
    f.window.set_text(ui::Control::TurnEdit, c.typed);
    ui::apply_turn_increment(f.state);
    EXPECT_EQ(f.said(), Strings{c.said}) << c.typed;
    EXPECT_EQ(f.state.walk.turn_increment, c.turn);
    EXPECT_EQ(f.window.focus().control, c.turn != 15 ? ui::Control::WalkButton : ui::Control::TurnEdit);
  }
}

Place notable(std::string name, Point at) {
  Place p = place_at(std::move(name), "museum", at);
  // The wikipedia tag is what sets these places apart from the plain shops in the tests below. It
  // is built from p.name because name has already been moved from.
  p.wikipedia = "en:" + p.name;
  return p;
}

TEST(PlaceInfo, OnExploreAsksForTheNearestNotablePlaceWithinThreeHundredMetres) {
  struct Case {
    ui::Screen screen;
    double north_m;
    bool in_flight;
    std::string said;
  } cases[] = {
      {ui::Screen::Explore, 299.9, false, std::string(ui::kRequestSent)},
      {ui::Screen::Explore, 300.1, false, "No described place is selected or nearby."},
      {ui::Screen::NearbyPlaces, 10, false, "No described place is selected or nearby."},
      {ui::Screen::Explore, 10, true, "A request is already running. Try again when it finishes."},
  };
  for (const Case& c : cases) {
    Fixture f;
    Area area = test_area(kCentre);
    // The shop is nearest but has no wikipedia tag, so it must be passed over. The far museum is
    // added before the nearer one, so taking the first match in list order would give the wrong
    // name.
    area.places.push_back(place_at("Corner shop", "shop", offset(kCentre, 1, 0)));
    area.places.push_back(notable("Far museum", offset(kCentre, c.north_m + 50, 0)));
    area.places.push_back(notable("City museum", offset(kCentre, c.north_m, 0)));
    f.place(area, kCentre);
    f.state.lists.screen = c.screen;
    // A running request must stop the new one even with a museum only 10 m away.
    f.state.requests.in_flight = c.in_flight;
    ui::request_place_info(f.state);
    EXPECT_EQ(f.said(), Strings{c.said}) << c.north_m;
    const std::vector<WorkerRequest> sent = f.sent();
    if (c.said == ui::kRequestSent) {
      ASSERT_EQ(sent.size(), 1u);
      const auto* describe = std::get_if<request::DescribePlace>(&sent[0]);
      ASSERT_NE(describe, nullptr);
      EXPECT_EQ(describe->place.name, "City museum");
      EXPECT_FALSE(describe->automatic);
    } else {
      EXPECT_TRUE(sent.empty());
    }
  }
}

TEST(PlaceInfo, ASelectedRowStandsForThePlaceWithinTwelveMetresThatItNames) {
  struct Case {
    ui::Screen screen;
    ui::ListKind kind;
    ui::ListRow row;
    std::string asked;  // empty: nothing asked
    bool walk_view = false;
  } cases[] = {
      // The named place wins over a nearer one.
      {ui::Screen::NearbyPlaces,
       ui::ListKind::AllPois,
       {"City museum; museum, 40 metres", 0, 0},
       "City museum"},
      // Without a name that begins the label, the nearest within 12 m.
      {ui::Screen::Search, ui::ListKind::SearchResults, {"Somewhere", 0, 0}, "Corner shop"},
      // Far from every place: nothing on a list screen, the nearby notable
      // place on Explore.
      {ui::Screen::Search, ui::ListKind::SearchResults, {"Far away", 1, 1}, ""},
      {ui::Screen::Explore, ui::ListKind::SearchResults, {"Far away", 1, 1}, "City museum"},
      // A hidden list's selection no longer counts, and the walk view asks
      // for the place nearby even while the list shows.
      {ui::Screen::Explore, ui::ListKind::AllPois, {"Corner shop", 0, 0}, "City museum"},
      {ui::Screen::NearbyPlaces, ui::ListKind::AllPois, {"Corner shop", 0, 0}, "City museum", true},
      // A Street Preview row is its road end.
      {ui::Screen::StreetPreview,
       ui::ListKind::RoadChoices,
       {"Long Road toward North. 200 metres to the next junction or road end.", 0, 0},
       "Corner shop"},
      // The picker's rows are no places, whatever the list held before.
      {ui::Screen::NearbyPlaces, ui::ListKind::Categories, {"City museum", 0, 0}, ""},
  };
  for (Case& c : cases) {
    Fixture f;
    // The row lies 200 m north of the walker, so the museums beside it are also within the 300 m
    // searched when no row counts.
    const Point row_at = offset(kCentre, 200, 0);
    Area area = test_area(kCentre);
    // The shop is 2 m from the row and the museums 11.9 and 12.1 m. The museums share a name, so
    // the distance check at the end tells which one was taken. A selected row can stand for a
    // place without a wikipedia tag, which is why the shop can be the answer.
    area.places.push_back(place_at("Corner shop", "shop", offset(row_at, 2, 0)));
    area.places.push_back(notable("City museum", offset(row_at, 0, 11.9)));
    area.places.push_back(notable("City museum", offset(row_at, 0, 12.1)));
    f.place(area, kCentre);
    f.state.lists.screen = c.screen;
    f.state.lists.kind = c.kind;
    // A latitude of 0 in the table means that the row lies at row_at; rows at 1, 1 keep their far
    // position. Filling this in is why the loop takes the cases by non-const reference.
    if (c.row.lat == 0) {
      c.row.lat = row_at.lat;
      c.row.lon = row_at.lon;
    }
    f.state.lists.rows = {c.row};
    f.state.lists.categories = {"All places"};
    f.window.at(ui::Control::PlacesList).list_selection = 0;
    ui::request_place_info(f.state, c.walk_view);
    const std::vector<WorkerRequest> sent = f.sent();
    if (c.asked.empty()) {
      EXPECT_EQ(f.said(), Strings{"No described place is selected or nearby."}) << c.row.label;
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u) << c.row.label;
    // std::get throws on any other kind of request, which GoogleTest reports as a failure.
    const auto& describe = std::get<request::DescribePlace>(sent[0]);
    EXPECT_EQ(describe.place.name, c.asked) << c.row.label;
    EXPECT_LT(haversine_m(row_at.lat, row_at.lon, describe.place.point.lat, describe.place.point.lon), 12.0);
  }
}

}  // namespace
}  // namespace vl::explore
