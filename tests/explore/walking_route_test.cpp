// Planning, accepting, keeping and following a walking route, beyond what
// the golden scripts walk through.

#include <gtest/gtest.h>

#include <cmath>

#include "app/session.hpp"
#include "app/session_files.hpp"
#include "common/format.hpp"
#include "explore/moving.hpp"
#include "explore/walking_route.hpp"
#include "explore_fixture.hpp"
#include "map/demo.hpp"
#include "map/geodesy.hpp"
#include "screens/route_screen.hpp"
#include "shell/tick.hpp"
#include "shell/walk_keys.hpp"
#include "support/data_folder.hpp"

namespace vl::explore {
namespace {

using testing::Fixture;
using testing::offset;
using testing::test_area;
using ui::testing::DataFolder;
using Strings = std::vector<std::string>;

const Point kCentre{47.6, -122.33};

// Lays a route of two points due north, with the maneuvers spread evenly from its start and none
// at its end: 300 m with 3 maneuvers puts them at 0, 100 and 200 m. A failed build is reported
// with EXPECT, because gtest's fatal ASSERT cannot be used in a function that returns a value.
Route straight_route(const Point& from, double north_m, std::size_t maneuvers = 2,
                     std::string name = "Park") {
  const Point to = offset(from, north_m, 0);
  std::vector<Maneuver> steps;
  for (std::size_t i = 0; i < maneuvers; ++i) {
    steps.push_back({north_m * static_cast<double>(i) / static_cast<double>(maneuvers),
                     "Step " + std::to_string(i + 1), 0});
  }
  auto route = build_route(std::move(name), to, {from, to}, std::move(steps));
  EXPECT_TRUE(route.ok()) << route.error();
  return std::move(route).value();
}

// The car and the beacon are both set up first, so that finding them gone afterwards is the work
// of accept_walking_route.
TEST(AcceptWalkingRoute, EndsTheDriveStopsTheBeaconAndKeepsTheRoute) {
  DataFolder folder("walking_route_accept");
  Fixture f;
  // Standing 20 m up a route that begins at kCentre gives both the progress of 20 m and the
  // "starts 20 metres away" in the speech.
  f.place(test_area(kCentre), offset(kCentre, 20, 0));
  f.state.drive.car.emplace();
  f.audio->toggle_beacon({47.61, -122.33}, kCentre, 0);
  accept_walking_route(f.state, straight_route(kCentre, 100));
  EXPECT_FALSE(f.state.drive.car);
  EXPECT_FALSE(f.audio->beacon_position());
  ASSERT_TRUE(f.state.routes.active);
  // Progress is the walker's place projected onto the route, so a route accepted part of the way
  // along does not begin at 0.
  EXPECT_NEAR(f.state.routes.active->progress_m, 20, 0.01);
  // Asked for away from the walk view, the directions show and the summary
  // says how to walk again.
  EXPECT_EQ(f.state.lists.screen, ui::Screen::RouteDirections);
  EXPECT_EQ(f.said(),
            Strings{"Walking route to Park: 100 metres. Route starts 20 metres away. Step 1. F advances "
                    "along it; W walks in your chosen heading; T reads the next instruction. Escape returns "
                    "to walking."});
  // Saved at once, route and all.
  const Result<ui::Session> saved = ui::parse_session(folder.read("session.json"));
  // Must hold before the parsed session is used; the next check does the same for its optional
  // route.
  ASSERT_TRUE(saved.ok()) << saved.error();
  ASSERT_TRUE(saved->route);
  // The whole route is compared, so a field lost in writing or reading the file shows here.
  EXPECT_EQ(*saved->route, f.state.routes.active->route);
}

// The same call is made twice, with in_flight alone changed between them, so the refusal can only
// come from that flag.
TEST(PlanWalkingRoute, WaitsForARequestInFlightAndOtherwiseAsksTheWorker) {
  Fixture f;
  f.place(test_area(kCentre), kCentre);
  f.state.requests.in_flight = true;
  plan_walking_route(f.state, {"Park", offset(kCentre, 100, 0)});
  EXPECT_EQ(f.said(), Strings{"A request is already running. Try again when it finishes."});
  // A refused request must leave the count alone: the count goes up only with a request that is
  // really sent.
  EXPECT_EQ(f.state.requests.route_generation, 0u);
  EXPECT_TRUE(f.sent().empty());

  f.state.requests.in_flight = false;
  plan_walking_route(f.state, {"Park", offset(kCentre, 100, 0)});
  EXPECT_EQ(f.state.requests.route_generation, 1u);
  const std::vector<WorkerRequest> sent = f.sent();
  ASSERT_EQ(sent.size(), 1u);
  // get_if gives null when the message is of another kind, so the pointer is checked before the
  // fields are read through it.
  const auto* request = std::get_if<request::PlanWalkingRoute>(&sent[0]);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->destination.name, "Park");
  EXPECT_EQ(request->origin, kCentre);
  // The request carries the count after it was raised, 1 and not 0, so it matches the one kept in
  // the state.
  EXPECT_EQ(request->route_generation, 1u);
}

TEST(DemoWalkingRoute, RefusesDestinationsOutsideTheDemoAndWithoutStreets) {
  Fixture f;
  f.place(demo_area(), kCentre);
  // A reference, not a copy: clearing the roads further down changes this area too. Its centre and
  // radius stay as they are.
  const Area& demo = f.state.area;
  // Just inside the radius less 30 m, on Third Avenue's line but past its end.
  const Point inside = offset(demo.center, demo.radius - 30.5, 0);
  const Point outside = offset(demo.center, demo.radius - 29.5, 0);
  // The two points lie a metre apart, half a metre on either side of the limit, so a small shift
  // of the limit fails one of the two checks.
  EXPECT_TRUE(demo_walking_route(f.state.area, f.state.walk, {"Inside", inside}).ok());
  auto refused = demo_walking_route(f.state.area, f.state.walk, {"Outside", outside});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Choose a destination inside the fictional demo, or load a real place first.");
  // Comparisons with NaN are false, so a plain "farther than the limit" test would let this
  // latitude through; it has to be refused all the same.
  refused = demo_walking_route(f.state.area, f.state.walk, {"Nowhere", {std::nan(""), 0}});
  ASSERT_FALSE(refused.ok());
  // With the roads gone but centre and radius kept, the destination accepted above still passes
  // the distance check and the planning fails at the missing streets instead.
  f.state.area.roads.clear();
  refused = demo_walking_route(f.state.area, f.state.walk, {"Inside", inside});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "No demo street");
}

TEST(DemoWalkingRoute, TheFirstInstructionRunsAlongTheFirstLegThatHasLength) {
  // From Park Street, this far east of its corner with Third Avenue, facing
  // south, to a place 30 m up Third Avenue.
  const auto maneuvers = [](double east_m) {
    // A new fixture for each distance, so no route or position carries over from the call before.
    Fixture f;
    // Facing south, away from both possible first legs, shows that the first instruction takes its
    // bearing from the leg and not from the walker's heading.
    f.place(demo_area(), offset(kCentre, 0, east_m), 180);
    auto route = demo_walking_route(f.state.area, f.state.walk, {"North", offset(kCentre, 30, 0)});
    EXPECT_TRUE(route.ok()) << route.error();
    Strings out;
    // The EXPECT above does not stop the test, so a failed route must return here before it is
    // dereferenced.
    if (!route) return out;
    for (const Maneuver& m : route->maneuvers)
      out.push_back("At " + format_fixed(m.at, 1) + " m, " + format_fixed(m.bearing, 0) + ": " + m.text);
    return out;
  };
  // Less than a metre from the corner, the route starts there.
  const Strings north{"At 0.0 m, 0: Head North on Third Avenue, bearing 0 degrees",
                      "At 30.0 m, 0: Reach the end of the walking route"};
  // A first leg of 0, 0.3 or 0.9 m is dropped: there is no "Head West" for a step nobody would
  // notice, and the distances count from the corner, with the end at 30.0 m.
  EXPECT_EQ(maneuvers(0.0), north);
  EXPECT_EQ(maneuvers(0.3), north);
  EXPECT_EQ(maneuvers(0.9), north);
  // At 3 m the leg to the corner is kept. Going from bearing 270 to 0 is a right turn of 90
  // degrees, and the end moves to 3 + 30 = 33 m.
  EXPECT_EQ(maneuvers(3.0),
            (Strings{"At 0.0 m, 270: Head West on Park Street, bearing 270 degrees",
                     "At 3.0 m, 0: Turn right 90 degrees onto Third Avenue, bearing 0 degrees",
                     "At 33.0 m, 0: Reach the end of the walking route"}));
}

// The page index counts from 0 and the label from 1. Twelve instructions at ten to a page make two
// pages, so a remembered index of 4 becomes 1 and reads "page 2 of 2".
TEST(Directions, ARememberedPageBeyondAShorterRouteShowsItsLastPage) {
  Fixture f;
  f.place(test_area(kCentre), kCentre);
  f.state.routes.active = new_active_route(straight_route(kCentre, 600, 12));
  f.state.lists.directions_page = 4;
  fill_directions(f.state);
  // The corrected index is written back to the state, so the page buttons go on from the page that
  // is shown.
  EXPECT_EQ(f.state.lists.directions_page, 1u);
  EXPECT_EQ(f.window.text(ui::Control::RouteLabel),
            "Route to Park: 600 metres, 12 instructions; page 2 of 2");
  // The numbers run on across pages: the second page begins with 11, not 1.
  EXPECT_EQ(f.window.at(ui::Control::DirectionsList).rows, (Strings{"11. Step 11", "12. Step 12"}));
  EXPECT_TRUE(f.window.at(ui::Control::PreviousPageButton).enabled);
  EXPECT_FALSE(f.window.at(ui::Control::NextPageButton).enabled);
  // Ten make one page.
  f.state.routes.active = new_active_route(straight_route(kCentre, 600, 10));
  // The index is still 1 from the fill above, now beyond the only page. Exactly ten instructions
  // must not open an empty second page.
  fill_directions(f.state);
  EXPECT_EQ(f.window.text(ui::Control::RouteLabel),
            "Route to Park: 600 metres, 10 instructions; page 1 of 1");
  EXPECT_FALSE(f.window.at(ui::Control::NextPageButton).enabled);
}

TEST(FollowKey, NeverLeavesAHeadingOfMinusZero) {
  // Due north from longitude 0 to longitude -0: the segment's bearing is -0.
  Fixture f;
  const Point start{0, 0.0};
  Area area = test_area(start);
  // Starts facing east, so a heading of 0 afterwards must have been set by the key.
  f.place(area, start, 90);
  auto route = build_route("North", {0.001, -0.0}, {start, {0.001, -0.0}}, {{0, "Go", 0}});
  ASSERT_TRUE(route.ok());
  // Checks the premise: if the bearing did not come out as -0, the rest would pass without testing
  // anything.
  ASSERT_TRUE(std::signbit(initial_bearing(route->points[0], route->points[1])));
  f.state.routes.active = new_active_route(std::move(route).value());
  handle_walk_key(f.state, 'F', false, f.now());
  EXPECT_EQ(f.state.walk.heading, 0.0);
  // 0.0 and -0.0 compare equal, so the check above cannot tell them apart; only the sign bit can.
  EXPECT_FALSE(std::signbit(f.state.walk.heading));
  EXPECT_EQ(f.window.text(ui::Control::HeadingEdit), "0");
  // The key also moved the walker north along the route and did more than turn them.
  EXPECT_GT(f.state.walk.lat, 0.0);
}

TEST(SessionRoute, ARestoredRouteIsFollowedAndTheExitSaveWritesIt) {
  DataFolder folder("walking_route_session");
  {
    // The scope ends this fixture before the next one begins, so only the saved file links the
    // two.
    Fixture f;
    f.place(test_area(kCentre), offset(kCentre, 30, 0));
    f.state.routes.active = new_active_route(straight_route(kCentre, 100));
    ui::save_session(f.state);
  }
  Fixture f;
  // This fixture was never placed, so the position used below has to come from the file as well as
  // the route.
  ui::restore_session(f.state);
  ASSERT_TRUE(f.state.routes.active);
  EXPECT_EQ(f.state.routes.active->route.name, "Park");
  ui::project_route_progress(f.state.walk, f.state.routes);
  // The walker was saved 30 m up the route, and projecting the restored position onto the restored
  // route gives that distance again.
  EXPECT_NEAR(f.state.routes.active->progress_m, 30, 0.01);

  // Cancelled, the next save has no route.
  handle_walk_key(f.state, 'U', false, f.now());
  ui::save_session(f.state);
  const Result<ui::Session> saved = ui::parse_session(folder.read("session.json"));
  ASSERT_TRUE(saved.ok());
  EXPECT_FALSE(saved->route);
}

// A route must have two distinct points: one stored with a single point
// repeated is refused on reading and never followed.
TEST(SessionRoute, ARouteOfOneDistinctPointIsNotRestored) {
  DataFolder folder("walking_route_one_point");
  Fixture f;
  f.place(test_area(kCentre), kCentre);
  Route repeated;
  repeated.name = "Here";
  repeated.destination = kCentre;
  // Filled in by hand, without build_route. Three points would satisfy a mere count, so the
  // refusal must look at whether they differ.
  repeated.points = {kCentre, kCentre, kCentre};
  repeated.distances = {0, 0, 0};
  repeated.maneuvers = {{0, "Go", 0}};
  folder.write("session.json",
               ui::write_session(ui::session_to_save(f.state.area, kCentre, 0, 2, 15, &repeated, false)));
  ui::restore_session(f.state);
  // Refusing the route does not take the area with it.
  EXPECT_EQ(f.state.area.name, "Test town");
  EXPECT_FALSE(f.state.routes.active);
}

TEST(RouteProgress, NoticesAreSpokenOnceAndTheFirstInstructionNever) {
  Fixture f;
  f.place(test_area(kCentre), kCentre);
  // Steps at 0, 100 and 200 m of a 300 m walk north.
  f.state.routes.active = new_active_route(straight_route(kCentre, 300, 3));
  // Moves the walker without a key press and asks for the notice that is due. The calls share one
  // active route, which remembers what was announced, so their order matters.
  const auto at = [&](double north_m) {
    const Point p = offset(kCentre, north_m, 0);
    f.state.walk.lat = p.lat;
    f.state.walk.lon = p.lon;
    return route_progress_text(f.state.walk, f.state.routes);
  };
  EXPECT_EQ(at(1), std::nullopt);
  EXPECT_EQ(at(64), std::nullopt);
  // At 64 m the step is 36 m ahead and nothing is said; at 66 m it is 34 m ahead and the first
  // notice comes. At 80 m it has already been given.
  EXPECT_EQ(at(66), "In 34 metres: Step 2.");
  EXPECT_EQ(at(80), std::nullopt);
  // With 4 m left the immediate notice follows, once: 2 m past the step, at 102 m, there is
  // silence.
  EXPECT_EQ(at(96), "Now: Step 2.");
  EXPECT_EQ(at(102), std::nullopt);
  // Jumping past a maneuver that was never announced ahead: only the
  // immediate notice, while it lies at most 3 m behind.
  EXPECT_EQ(at(202.9), "Now: Step 3.");
  // One entry for each maneuver, not for each notice: Step 2 was spoken twice and counts once, and
  // the first instruction counts though it was never spoken.
  EXPECT_EQ(f.state.routes.active->announced_maneuvers.size(), 3u);
}

TEST(RouteProgress, EveryManeuverAtOneSpotIsInTheOneNoticeAndARoundaboutIsOne) {
  Fixture f;
  f.place(test_area(kCentre), kCentre);
  const Point to = offset(kCentre, 300, 0);
  const std::string enter = "At the roundabout, take exit 2 onto North Street";
  // Two maneuvers share the spot at 100 m, and the roundabout is stored as an entry at 200 m and
  // an exit at 220 m with the same text.
  auto route = build_route("Park", to, {kCentre, to},
                           {{0, "Head North on Long Road, bearing 0 degrees", 0},
                            {100, "Continue straight onto Long Road, bearing 0 degrees", 0},
                            {100, "Turn right 90 degrees onto Kreisel Stra\u00dfe, bearing 90 degrees", 90},
                            {200, enter, 0, ManeuverKind::roundabout},
                            {220, enter, 0, ManeuverKind::roundabout_exit},
                            {300, "Reach the end of the walking route", 0}});
  ASSERT_TRUE(route.ok()) << route.error();
  f.state.routes.active = new_active_route(std::move(route).value());
  const auto at = [&](double north_m) {
    const Point p = offset(kCentre, north_m, 0);
    f.state.walk.lat = p.lat;
    f.state.walk.lon = p.lon;
    return route_progress_text(f.state.walk, f.state.routes);
  };
  // Maneuvers at one spot are joined with "then", and the second loses its capital, "Turn"
  // becoming "turn". The distance is said once for both.
  EXPECT_EQ(at(70),
            "In 30 metres: Continue straight onto Long Road, bearing 0 degrees, then turn right 90 "
            "degrees onto Kreisel Stra\u00dfe, bearing 90 degrees.");
  EXPECT_EQ(at(90), std::nullopt);
  EXPECT_EQ(at(98),
            "Now: Continue straight onto Long Road, bearing 0 degrees, then turn right 90 degrees onto "
            "Kreisel Stra\u00dfe, bearing 90 degrees.");
  EXPECT_EQ(at(101), std::nullopt);
  // The roundabout once ahead and once at it; its exit step says nothing.
  EXPECT_EQ(at(170), "In 30 metres: " + enter + ".");
  EXPECT_EQ(at(200), "Now: " + enter + ".");
  // Stepping back to 4.5 m before the roundabout does not bring its notice again.
  EXPECT_EQ(at(190 + 5.5), std::nullopt);
  // The exit entry is 5 m ahead here and underfoot at 220 m. Speaking it would repeat the whole
  // roundabout instruction inside the roundabout.
  EXPECT_EQ(at(215), std::nullopt);
  EXPECT_EQ(at(220), std::nullopt);
  EXPECT_EQ(at(270), "In 30 metres: Reach the end of the walking route.");
}

}  // namespace
}  // namespace vl::explore
