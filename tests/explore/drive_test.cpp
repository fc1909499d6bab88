// A drive's start, end, pauses and the requests it sends on the way.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/lists.hpp"
#include "app/requests.hpp"
#include "app/session.hpp"
#include "drive_on_test_area.hpp"
#include "explore/drive.hpp"
#include "explore/drive_roads.hpp"
#include "map/demo.hpp"
#include "shell/walk_keys.hpp"
#include "support/data_dir.hpp"

namespace vl::explore {
namespace {

using namespace std::chrono_literals;

using testing::built_route;
using testing::Drive;
using testing::kStart;
using testing::north_route;
using testing::offset;
using testing::route_points;
using Strings = std::vector<std::string>;

// The pointers refer into the vector passed in, so it must outlive them; callers keep the result
// of sent() in a variable first. The order of sending is kept.
template <class T>
std::vector<const T*> requests_of(const std::vector<WorkerRequest>& sent) {
  std::vector<const T*> out;
  for (const WorkerRequest& r : sent) {
    if (const T* t = std::get_if<T>(&r)) out.push_back(t);
  }
  return out;
}

// Tests pass the temporary result of sent() here, so the names must not live inside the requests
// themselves.
std::vector<std::string_view> request_names(const std::vector<WorkerRequest>& sent) {
  std::vector<std::string_view> out;
  for (const WorkerRequest& r : sent) out.push_back(request_name(r));
  return out;
}

// One state goes through each refusal and the one success in turn. A refusal speaks its reason and
// sends nothing.
TEST(DriveTour, AsksForTheSelectedRowUnlessItCannot) {
  Drive f;
  ui::start_drive_tour(f.state);
  EXPECT_EQ(f.said(), Strings{"Select a destination, then choose Drive tour."});

  f.state.lists.screen = ui::Screen::Search;
  f.state.lists.kind = ui::ListKind::SearchResults;
  f.state.lists.rows = {ui::ListRow{"Harbour", 47.61, -122.32}};
  // The row has to be in both the state and the window's list, because the selection is made in
  // the window while the name and coordinates come from the state.
  f.window.list_add(ui::Control::PlacesList, "Harbour");
  f.window.set_list_selection(ui::Control::PlacesList, 0);
  f.state.settings.route_preference = RoutePreference::AvoidMotorways;
  f.state.requests.in_flight = true;
  ui::start_drive_tour(f.state);
  EXPECT_EQ(f.said(), Strings{"A request is already running. Try again when it finishes."});
  // The refused attempt must not use up a generation number; the accepted one below is then number
  // 1.
  EXPECT_EQ(f.state.requests.drive_generation, 0u);

  f.state.requests.in_flight = false;
  ui::start_drive_tour(f.state);
  EXPECT_EQ(f.said(), Strings{std::string(ui::kRequestSent)});
  const std::vector<WorkerRequest> sent = f.sent();
  ASSERT_EQ(sent.size(), 1u);
  const auto* plan = std::get_if<request::PlanDrivingRoute>(&sent[0]);
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->destination.name, "Harbour");
  EXPECT_EQ(plan->destination.point, (Point{47.61, -122.32}));
  EXPECT_EQ(plan->origin, (Point{f.state.walk.lat, f.state.walk.lon}));
  EXPECT_EQ(plan->drive_generation, 1u);
  EXPECT_EQ(plan->route_preference, RoutePreference::AvoidMotorways);
  EXPECT_TRUE(f.state.requests.in_flight);

  // The demo has no real roads to drive; the options list holds no places.
  f.state.requests.in_flight = false;
  f.place(demo_area(), demo_area().center);
  ui::start_drive_tour(f.state);
  EXPECT_EQ(f.said(), Strings{"Virtual drives need a real mapped place. Search for a town first."});
  f.state.lists.kind = ui::ListKind::Options;
  // The area is still the demo, yet the answer is about the destination, so the kind of list is
  // checked before the place.
  ui::start_drive_tour(f.state);
  EXPECT_EQ(f.said(), Strings{"Select a destination, then choose Drive tour."});
  EXPECT_TRUE(f.sent().empty());
}

// The limit is 100 m, or 500 m in Google mode. Each row stays a millimetre inside or outside it.
TEST(DriveStart, TheRoutesFirstPointMustLieNearThePosition) {
  struct Case {
    bool google;
    double away_m;
    bool starts;
  } cases[] = {{false, 99.999, true}, {false, 100.001, false}, {true, 499.999, true}, {true, 500.001, false}};
  for (const Case& c : cases) {
    Drive f;
    f.state.settings.google_mode = c.google;
    Route route = north_route(kStart, 400.0);
    // The position moves south while the route runs north, so the first point is also the route's
    // nearest.
    f.state.walk.lat = offset(kStart, -c.away_m, 0.0).lat;
    begin_drive(f.state, route, f.now());
    EXPECT_EQ(f.state.drive.car.has_value(), c.starts) << c.away_m;
    if (!c.starts) {
      EXPECT_EQ(f.said(), Strings{"No drivable road begins near this position."});
    }
  }
  // A refused route leaves a running drive alone.
  Drive f;
  f.start(north_route(kStart, 400.0));
  f.state.walk.lat = offset(kStart, -150.0, 0.0).lat;
  // 150 m is past the 100 m limit, so this second route is refused and the 400 m one must still be
  // in place.
  begin_drive(f.state, north_route(kStart, 800.0), f.now());
  ASSERT_TRUE(f.state.drive.car);
  EXPECT_EQ(route_length_m(f.state.drive.car->route), route_length_m(north_route(kStart, 400.0)));
}

TEST(DriveStart, SetsUpTheDriveAndSendsItsFirstRequests) {
  Drive f;
  f.state.area.roads[0].name = "Long Road";
  // These values stand for leftovers of an earlier drive. Starting must clear them, or old speech,
  // traffic and silenced failure messages would carry over into the new one.
  f.state.drive.pending_speech = "On Old Street.";
  f.state.drive.traffic_flow = TrafficFlowSegment{};
  f.state.drive.traffic_incidents = {TrafficIncident{}};
  f.state.drive.flow_failure_announced = f.state.drive.incidents_failure_announced = true;
  f.state.requests.drive_generation = 4;
  f.state.lists.screen = ui::Screen::Search;
  // The instruction at 8 m lies too close to the start to be spoken separately, so the next one
  // due is index 2, the turn at 50 m.
  Route route = built_route(route_points(kStart, {{1234.0, 0.0}}), {{0.0, "Head north on Long Road", 0.0},
                                                                    {8.0, "Keep left", 0.0},
                                                                    {50.0, "Turn right onto Mill Lane", 90.0},
                                                                    {1234.0, "Arrive at Park", 90.0}});
  f.start(route);
  ASSERT_TRUE(f.state.drive.car);
  const DriveState& d = *f.state.drive.car;
  EXPECT_EQ(f.said(), Strings{"Virtual drive to Park, 1.2 kilometres. Head north on Long Road. Accelerating "
                              "toward 50 kilometres per hour. D pauses or resumes; U ends the drive."});
  EXPECT_EQ(d.next_instruction_index, 2u);
  // The style is seeded from the wall clock in nanoseconds, so a manual clock makes the whole
  // drive repeatable.
  EXPECT_EQ(d.style, sample_driving_style(f.wall_clock.ns));
  EXPECT_EQ(d.start_delay_remaining, d.style.decision_delay);
  // Without a mapped limit the target falls back to 50, and the flag records that it is not a
  // mapped value.
  EXPECT_EQ(d.target_speed_kmh, 50.0);
  EXPECT_FALSE(d.target_is_mapped);
  EXPECT_EQ(d.last_street_key, "street:Long Road");
  EXPECT_EQ(d.travelled_m, 0.0);
  EXPECT_EQ(d.speed_kmh, 0.0);
  EXPECT_EQ(d.tick_clock, f.now());
  // The speech timers start in the past, so part of each wait has already gone when the car sets
  // off: 8 s for places, 30 s for descriptions, 12 s for speed limits. Road samples count from
  // now.
  EXPECT_EQ(d.last_poi_at, f.now() - 8s);
  EXPECT_EQ(d.last_description_at, f.now() - 30s);
  EXPECT_EQ(d.last_speed_limit_at, f.now() - 12s);
  EXPECT_EQ(d.last_incident_at, f.now() - 15s);
  EXPECT_EQ(d.last_route_speech_at, f.now() - 5s);
  EXPECT_EQ(d.last_road_sample_at, f.now());
  EXPECT_EQ(d.road_texture, 1.0);
  EXPECT_EQ(f.state.lists.screen, ui::Screen::Explore);
  EXPECT_EQ(f.window.focus().control, ui::Control::WalkButton);
  // The position waits for the first step.
  EXPECT_EQ(f.state.walk.lat, kStart.lat);

  const std::vector<WorkerRequest> sent = f.sent();
  // The comparison covers the order of sending as well as the set of requests.
  EXPECT_EQ(request_names(sent),
            (std::vector<std::string_view>{"LookUpDriveAddress", "FetchWeather", "FetchTrafficFlow",
                                           "FetchTrafficIncidents"}));
  EXPECT_TRUE(requests_of<request::FetchWeather>(sent).at(0)->explicit_);
  // Starting keeps the generation that the route request set, and the traffic requests carry it.
  EXPECT_EQ(requests_of<request::FetchTrafficFlow>(sent).at(0)->drive_generation, 4u);
  EXPECT_TRUE(f.state.drive.flow_pending && f.state.drive.incidents_pending && f.state.drive.address_pending);
  EXPECT_EQ(f.state.drive.last_flow_request.at, f.now());
  EXPECT_FALSE(f.state.drive.pending_speech);
  EXPECT_FALSE(f.state.drive.traffic_flow);
  EXPECT_TRUE(f.state.drive.traffic_incidents.empty());
  EXPECT_FALSE(f.state.drive.flow_failure_announced || f.state.drive.incidents_failure_announced);

  // Without live traffic only the address and the weather are asked for; a
  // stopped worker leaves the pending flags clear.
  Drive g;
  g.state.settings.live_traffic = false;
  g.start(north_route(kStart, 400.0));
  EXPECT_EQ(request_names(g.sent()), (std::vector<std::string_view>{"LookUpDriveAddress", "FetchWeather"}));
  Drive h;
  // Dropping the receiving end makes the sends fail, as when the worker has stopped.
  h.requests.reset();
  h.start(north_route(kStart, 400.0));
  EXPECT_FALSE(h.state.drive.address_pending || h.state.drive.flow_pending ||
               h.state.drive.incidents_pending);
  // The stamp is set even though the send failed, so the next attempt waits for the usual distance
  // or time instead of coming at each tick.
  EXPECT_TRUE(h.state.drive.last_address_request.at);
}

TEST(DriveEnd, CompletionSpeaksTheGapToThePlaceBeyond50Metres) {
  struct Case {
    double east_m;
    std::string said;
  } cases[] = {{49.99, "Virtual drive complete."},
               {51.0, "Virtual drive complete. The road ends 51 metres from the selected place."}};
  for (const Case& c : cases) {
    ::vl::testing::DataDir data;
    Drive f;
    const Point end = offset(kStart, 200.0, 0.0);
    // The road ends 200 m north and the selected place lies to the east of that end, so the gap
    // equals east_m.
    f.start_rolling(north_route(kStart, 200.0, offset(end, 0.0, c.east_m)));
    Strings said;
    // A tick is a tenth of a second, so this allows two minutes for 200 m. Speech is collected at
    // each tick because said() empties the transcript.
    for (int i = 0; i < 1200 && f.state.drive.car; ++i) {
      f.tick();
      for (const std::string& s : f.said()) said.push_back(s);
    }
    EXPECT_FALSE(f.state.drive.car);
    // This compares all the speech of the run, so any other sentence on the way would fail it too.
    EXPECT_EQ(said, Strings{c.said});
    // The walker is left at the end of the road, not at the selected place.
    EXPECT_NEAR(haversine_m(end.lat, end.lon, f.state.walk.lat, f.state.walk.lon), 0.0, 1e-6);
    // Ending the drive also saves the session.
    EXPECT_TRUE(std::filesystem::exists(data / ui::kSessionFile));
  }
}

TEST(DriveEnd, PausingHoldsTheCarAndResumingGoesOnWithoutAJump) {
  Drive f;
  f.start_rolling(north_route(kStart, 3000.0));
  f.run(20s);
  handle_walk_key(f.state, 'D', false, f.now());
  EXPECT_EQ(f.said(), Strings{"Virtual drive paused."});
  const double travelled = f.state.drive.car->travelled_m;
  const double speed = f.state.drive.car->speed_kmh;
  f.run(30s);
  EXPECT_EQ(f.state.drive.car->travelled_m, travelled);
  handle_walk_key(f.state, 'D', false, f.now());
  EXPECT_EQ(f.said(), Strings{"Virtual drive resumed."});
  f.tick();
  // Only one tick of travel may be added after the pause. At 50 km/h that is about 1.4 m, whereas
  // counting the 30 s of pause would add over 400 m. The tolerance leaves room for the speed
  // changing within the tick.
  EXPECT_NEAR(f.state.drive.car->travelled_m - travelled, 0.1 * speed / 3.6, 0.01);
  // Another screen, or the window in the background, holds it too.
  f.state.lists.screen = ui::Screen::Search;
  f.run(1s);
  f.state.lists.screen = ui::Screen::Explore;
  f.window.foreground = false;
  f.run(1s);
  f.window.foreground = true;
  const double before = f.state.drive.car->travelled_m;
  f.tick();
  // The bound is one tick at 50 km/h, about 1.39 m; making up the two held seconds could add up to
  // 28 m.
  EXPECT_LT(f.state.drive.car->travelled_m - before, 0.1 * 50.0 / 3.6);
}

TEST(DrivePeriodicRequests, EachKindGoesAgainAfterItsDistanceOrTime) {
  Drive f;
  f.start_rolling(north_route(kStart, 3000.0));
  // Clears the flags as the replies would. The stamps are still fresh from the start, so the tick
  // below has nothing to send.
  f.state.drive.flow_pending = f.state.drive.incidents_pending = f.state.drive.address_pending = false;
  f.tick();
  EXPECT_TRUE(f.sent().empty());

  struct Case {
    // A pointer to member lets the same steps run on each of the three stamps.
    ui::CheckStamp ui::DriveFeature::*stamp;
    double metres;
    std::chrono::seconds time;
    std::string_view request;
  } cases[] = {
      {&ui::DriveFeature::last_flow_request, 1500.0, 120s, "FetchTrafficFlow"},
      {&ui::DriveFeature::last_incidents_request, 5000.0, 300s, "FetchTrafficIncidents"},
      {&ui::DriveFeature::last_address_request, 1000.0, 75s, "LookUpDriveAddress"},
  };
  for (const Case& c : cases) {
    ui::CheckStamp& stamp = f.state.drive.*c.stamp;
    const Point here{f.state.walk.lat, f.state.walk.lon};
    // Both measures are just short of their limits, for flow 1499 m and 119 s, so neither may
    // trigger the request.
    stamp = {offset(here, -(c.metres - 1.0), 0.0).lat, here.lon, f.now() - c.time + 1s};
    f.tick();
    EXPECT_TRUE(f.sent().empty()) << c.request;
    // Now the distance alone is enough, with no time gone by.
    stamp = {offset(here, -(c.metres + 5.0), 0.0).lat, here.lon, f.now()};
    f.tick();
    EXPECT_EQ(request_names(f.sent()), std::vector<std::string_view>{c.request});
    // The stamp takes the time and position of the sending tick, so both measures start again from
    // there.
    EXPECT_EQ(stamp.at, f.now());
    EXPECT_EQ(stamp.lat, f.state.walk.lat);
    // Pending: nothing more until the reply.
    stamp.at = f.now() - c.time;
    f.tick();
    EXPECT_TRUE(f.sent().empty()) << c.request;
    f.state.drive.flow_pending = f.state.drive.incidents_pending = f.state.drive.address_pending = false;
    // With the flag clear, time alone is enough, although the car has hardly moved.
    stamp.at = f.now() - c.time;
    f.tick();
    EXPECT_EQ(request_names(f.sent()), std::vector<std::string_view>{c.request});
    f.state.drive.flow_pending = f.state.drive.incidents_pending = f.state.drive.address_pending = false;
  }
  // Without live traffic only the address is asked for.
  f.state.settings.live_traffic = false;
  // An empty stamp means never asked, which makes each kind due at once. Only the live-traffic
  // setting can then explain why flow and incidents stay unsent.
  f.state.drive.last_flow_request = {};
  f.state.drive.last_incidents_request = {};
  f.state.drive.last_address_request = {};
  f.tick();
  EXPECT_EQ(request_names(f.sent()), std::vector<std::string_view>{"LookUpDriveAddress"});
}

TEST(DriveTraffic, AFlowSegmentOffTheCarsRoadIsDroppedWithItsCap) {
  for (auto age : {29s, 30s}) {
    Drive f;
    f.start_rolling(north_route(kStart, 3000.0));
    // A pending request would block the new one that the 30 s case expects.
    f.state.drive.flow_pending = false;
    f.state.drive.car->traffic_speed_cap = 20.0;
    // The opposite carriageway.
    f.state.drive.traffic_flow =
        TrafficFlowSegment{{offset(kStart, 500.0, 0.0), offset(kStart, -500.0, 0.0)}, 20.0, 50.0, 1.0, false};
    // The extra second is used up by the run below, so the request is exactly 29 or 30 s old at
    // the end.
    f.state.drive.last_flow_request = {kStart.lat, kStart.lon, f.now() - age + 1s};
    f.run(1000ms);
    EXPECT_FALSE(f.state.drive.traffic_flow);
    EXPECT_FALSE(f.state.drive.car->traffic_speed_cap);
    // A stale request is forgotten, so that flow is asked for at once.
    EXPECT_EQ(request_names(f.sent()).size(), age == 30s ? 1u : 0u) << age.count();
  }
  Drive f;
  f.start_rolling(north_route(kStart, 3000.0));
  f.state.drive.car->traffic_speed_cap = 20.0;
  f.state.drive.traffic_flow =
      TrafficFlowSegment{{offset(kStart, -500.0, 0.0), offset(kStart, 500.0, 0.0)}, 20.0, 50.0, 1.0, false};
  f.run(1000ms);
  EXPECT_TRUE(f.state.drive.traffic_flow);
  EXPECT_EQ(f.state.drive.car->traffic_speed_cap, 20.0);
}

// Each pair holds a distance along the route and the speed from there on. The target follows the
// last pair reached, but changes of less than 5 km/h are ignored.
TEST(DriveStart, GoogleRoutesTakeTheirCruiseSpeeds) {
  Drive f;
  f.state.settings.google_mode = true;
  Route route = north_route(kStart, 2000.0);
  // Two pairs share distance zero, and the later one, 60, sets the first target.
  route.cruise_speeds = {{0.0, 40.0}, {0.0, 60.0}, {300.0, 64.0}, {500.0, 90.0}};
  f.start_rolling(route);
  EXPECT_EQ(f.state.drive.car->target_speed_kmh, 60.0);
  // Placing the car by hand passes the pair at 300 m without driving there; the run then gives the
  // target time to be looked up again.
  f.state.drive.car->travelled_m = 400.0;
  f.run(1000ms);
  EXPECT_EQ(f.state.drive.car->target_speed_kmh, 60.0);  // 64 is less than 5 away
  f.state.drive.car->travelled_m = 600.0;
  f.run(1000ms);
  // At 600 m the pair at 500 m applies, and 90 is 30 away from the 60 still in force.
  EXPECT_EQ(f.state.drive.car->target_speed_kmh, 90.0);
  EXPECT_FALSE(f.state.drive.car->target_is_mapped);

  Drive g;
  g.state.settings.google_mode = true;
  g.start(north_route(kStart, 2000.0));
  EXPECT_EQ(g.state.drive.car->target_speed_kmh, 50.0);  // no pairs: the suburban fallback
}

}  // namespace
}  // namespace vl::explore
