#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/lists.hpp"
#include "app/requests.hpp"
#include "app/session.hpp"
#include "drive_fixture.hpp"
#include "explore/drive.hpp"
#include "explore/drive_roads.hpp"
#include "map/demo.hpp"
#include "shell/walk_keys.hpp"
#include "support/data_dir.hpp"

namespace vl::explore {
namespace {

using namespace std::chrono_literals;

using testing::built_route;
using testing::DriveFixture;
using testing::north_route;
using testing::offset;
using testing::place_at;
using testing::plain_style;
using testing::route_points;
using testing::test_area;
using Strings = std::vector<std::string>;

const Point kCentre{47.6, -122.33};
const Point kStart = offset(kCentre, -500.0, 0.0);

template <class T>
std::vector<const T*> requests_of(const std::vector<WorkerRequest>& sent) {
  std::vector<const T*> out;
  for (const WorkerRequest& r : sent) {
    if (const T* t = std::get_if<T>(&r)) out.push_back(t);
  }
  return out;
}

std::vector<std::string_view> request_names(const std::vector<WorkerRequest>& sent) {
  std::vector<std::string_view> out;
  for (const WorkerRequest& r : sent) out.push_back(request_name(r));
  return out;
}

// A fixture on the test area, whose one road has no class: the road speed
// is the suburban fallback, 50 km/h.
struct Drive : DriveFixture {
  Drive() { place(test_area(kCentre, 3000.0), kStart); }
};

TEST(DriveTour, AsksForTheSelectedRowUnlessItCannot) {
  Drive f;
  ui::start_drive_tour(f.state);
  EXPECT_EQ(f.said(), Strings{"Select a destination, then choose Drive tour."});

  f.state.screen = ui::Screen::Search;
  f.state.list_kind = ui::ListKind::SearchResults;
  f.state.list_rows = {ui::ListRow{"Harbour", 47.61, -122.32}};
  f.window.list_add(ui::Control::PlacesList, "Harbour");
  f.window.set_list_selection(ui::Control::PlacesList, 0);
  f.state.driving.route_preference = RoutePreference::AvoidMotorways;
  f.state.request_in_flight = true;
  ui::start_drive_tour(f.state);
  EXPECT_EQ(f.said(), Strings{"A request is already running. Try again when it finishes."});
  EXPECT_EQ(f.state.drive_generation, 0u);

  f.state.request_in_flight = false;
  ui::start_drive_tour(f.state);
  EXPECT_EQ(f.said(), Strings{std::string(ui::kRequestSent)});
  const std::vector<WorkerRequest> sent = f.sent();
  ASSERT_EQ(sent.size(), 1u);
  const auto* plan = std::get_if<request::PlanDrivingRoute>(&sent[0]);
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->destination.name, "Harbour");
  EXPECT_EQ(plan->destination.point, (Point{47.61, -122.32}));
  EXPECT_EQ(plan->origin, (Point{f.state.lat, f.state.lon}));
  EXPECT_EQ(plan->drive_generation, 1u);
  EXPECT_EQ(plan->route_preference, RoutePreference::AvoidMotorways);
  EXPECT_TRUE(f.state.request_in_flight);

  // The demo has no real roads to drive; the options list holds no places.
  f.state.request_in_flight = false;
  f.place(demo_area(), demo_area().center);
  ui::start_drive_tour(f.state);
  EXPECT_EQ(f.said(), Strings{"Virtual drives need a real mapped place. Search for a town first."});
  f.state.list_kind = ui::ListKind::Options;
  ui::start_drive_tour(f.state);
  EXPECT_EQ(f.said(), Strings{"Select a destination, then choose Drive tour."});
  EXPECT_TRUE(f.sent().empty());
}

TEST(DriveStart, TheRoutesFirstPointMustLieNearThePosition) {
  struct Case {
    bool google;
    double away_m;
    bool starts;
  } cases[] = {{false, 99.999, true}, {false, 100.001, false}, {true, 499.999, true}, {true, 500.001, false}};
  for (const Case& c : cases) {
    Drive f;
    f.state.driving.google_mode = c.google;
    Route route = north_route(kStart, 400.0);
    f.state.lat = offset(kStart, -c.away_m, 0.0).lat;
    begin_drive(f.state, route, f.now());
    EXPECT_EQ(f.state.drive.has_value(), c.starts) << c.away_m;
    if (!c.starts) {
      EXPECT_EQ(f.said(), Strings{"No drivable road begins near this position."});
    }
  }
  // A refused route leaves a running drive alone.
  Drive f;
  f.start(north_route(kStart, 400.0));
  f.state.lat = offset(kStart, -150.0, 0.0).lat;
  begin_drive(f.state, north_route(kStart, 800.0), f.now());
  ASSERT_TRUE(f.state.drive);
  EXPECT_EQ(route_length_m(f.state.drive->route), route_length_m(north_route(kStart, 400.0)));
}

TEST(DriveStart, SetsUpTheDriveAndSendsItsFirstRequests) {
  Drive f;
  f.state.area.roads[0].name = "Long Road";
  f.state.pending_speech = "On Old Street.";
  f.state.traffic_flow = TrafficFlowSegment{};
  f.state.traffic_incidents = {TrafficIncident{}};
  f.state.flow_failure_announced = f.state.incidents_failure_announced = true;
  f.state.drive_generation = 4;
  f.state.screen = ui::Screen::Search;
  Route route = built_route(route_points(kStart, {{1234.0, 0.0}}), {{0.0, "Head north on Long Road", 0.0},
                                                                    {8.0, "Keep left", 0.0},
                                                                    {50.0, "Turn right onto Mill Lane", 90.0},
                                                                    {1234.0, "Arrive at Park", 90.0}});
  f.start(route);
  ASSERT_TRUE(f.state.drive);
  const DriveState& d = *f.state.drive;
  EXPECT_EQ(f.said(), Strings{"Virtual drive to Park, 1.2 kilometres. Head north on Long Road. Accelerating "
                              "toward 50 kilometres per hour. D pauses or resumes; U ends the drive."});
  EXPECT_EQ(d.next_instruction_index, 2u);
  EXPECT_EQ(d.style, sample_driving_style(f.wall_clock.ns));
  EXPECT_EQ(d.start_delay_remaining, d.style.decision_delay);
  EXPECT_EQ(d.target_speed_kmh, 50.0);
  EXPECT_FALSE(d.target_is_mapped);
  EXPECT_EQ(d.last_street_key, "street:Long Road");
  EXPECT_EQ(d.travelled_m, 0.0);
  EXPECT_EQ(d.speed_kmh, 0.0);
  EXPECT_EQ(d.tick_clock, f.now());
  EXPECT_EQ(d.last_poi_at, f.now() - 8s);
  EXPECT_EQ(d.last_description_at, f.now() - 30s);
  EXPECT_EQ(d.last_speed_limit_at, f.now() - 12s);
  EXPECT_EQ(d.last_incident_at, f.now() - 15s);
  EXPECT_EQ(d.last_route_speech_at, f.now() - 5s);
  EXPECT_EQ(d.last_road_sample_at, f.now());
  EXPECT_EQ(d.road_texture, 1.0);
  EXPECT_EQ(f.state.screen, ui::Screen::Explore);
  EXPECT_EQ(f.window.focus().control, ui::Control::WalkButton);
  // The position waits for the first step.
  EXPECT_EQ(f.state.lat, kStart.lat);

  const std::vector<WorkerRequest> sent = f.sent();
  EXPECT_EQ(request_names(sent),
            (std::vector<std::string_view>{"LookUpDriveAddress", "FetchWeather", "FetchTrafficFlow",
                                           "FetchTrafficIncidents"}));
  EXPECT_TRUE(requests_of<request::FetchWeather>(sent).at(0)->explicit_);
  EXPECT_EQ(requests_of<request::FetchTrafficFlow>(sent).at(0)->drive_generation, 4u);
  EXPECT_TRUE(f.state.flow_pending && f.state.incidents_pending && f.state.drive_address_pending);
  EXPECT_EQ(f.state.last_flow_request.at, f.now());
  EXPECT_FALSE(f.state.pending_speech);
  EXPECT_FALSE(f.state.traffic_flow);
  EXPECT_TRUE(f.state.traffic_incidents.empty());
  EXPECT_FALSE(f.state.flow_failure_announced || f.state.incidents_failure_announced);

  // Without live traffic only the address and the weather are asked for; a
  // stopped worker leaves the pending flags clear.
  Drive g;
  g.state.driving.live_traffic = false;
  g.start(north_route(kStart, 400.0));
  EXPECT_EQ(request_names(g.sent()), (std::vector<std::string_view>{"LookUpDriveAddress", "FetchWeather"}));
  Drive h;
  h.requests.reset();
  h.start(north_route(kStart, 400.0));
  EXPECT_FALSE(h.state.drive_address_pending || h.state.flow_pending || h.state.incidents_pending);
  EXPECT_TRUE(h.state.last_drive_address_request.at);
}

TEST(DriveMotion, ALateTickAdvancesHalfASecondOnly) {
  Drive f;
  f.start_rolling(north_route(kStart, 3000.0));
  f.state.drive->speed_kmh = 45.0;
  f.tick(2000ms);
  EXPECT_DOUBLE_EQ(f.state.drive->travelled_m, 0.5 * 45.0 / 3.6);
  EXPECT_NEAR(haversine_m(kStart.lat, kStart.lon, f.state.lat, f.state.lon), 6.25, 1e-6);
  EXPECT_EQ(f.state.heading, 0.0);
}

TEST(DriveMotion, TheCarSettlesAtThePaceShareOfTheRoadSpeedOrTheTrafficCap) {
  for (std::optional<double> cap : {std::optional<double>{}, std::optional<double>{20.0}}) {
    Drive f;
    f.start_rolling(north_route(kStart, 3000.0));
    f.state.drive->traffic_speed_cap = cap;
    const DrivingStyle style = f.state.drive->style;
    double previous = 0.0;
    for (int i = 0; i < 600; ++i) {
      const double a = f.state.drive->acceleration;
      f.tick();
      const DriveState& d = *f.state.drive;
      EXPECT_LE(d.acceleration, style.accel + 1e-9);
      // Reaching the goal may end an acceleration at once; starting one is gradual.
      EXPECT_LE(d.acceleration - a, style.jerk * 0.1 + 1e-9);
      EXPECT_GE(d.speed_kmh, previous);
      previous = d.speed_kmh;
    }
    EXPECT_DOUBLE_EQ(f.state.drive->speed_kmh, cap.value_or(50.0 * 0.9));
  }
}

TEST(DriveMotion, ARoadSpeedReplacesTheTargetOnlyFiveKilometresPerHourAway) {
  for (double old_target : {54.0, 55.0, 46.0, 45.0}) {
    Drive f;
    f.start_rolling(north_route(kStart, 3000.0));
    f.state.drive->target_speed_kmh = old_target;
    f.state.drive->target_is_mapped = true;
    f.run(1000ms);
    const bool replaced = std::fabs(old_target - 50.0) >= 5.0;
    EXPECT_EQ(f.state.drive->target_speed_kmh, replaced ? 50.0 : old_target) << old_target;
    EXPECT_EQ(f.state.drive->target_is_mapped, !replaced);
  }
}

TEST(DriveMotion, AMappedLimitIsSpokenWhenItBecomesTheTargetAtMost12SecondsApart) {
  Drive f;
  Road limited = f.state.area.roads[0];
  limited.name = "Slow Road";
  limited.highway = "residential";
  limited.maxspeed_kmh = 30.0;
  limited.points = {offset(kStart, 100.0, 0.0), offset(kStart, 300.0, 0.0)};
  f.state.area.roads.insert(f.state.area.roads.begin(), limited);
  f.start_rolling(north_route(kStart, 3000.0));
  f.state.drive->speed_kmh = 45.0;
  Strings said;
  for (int i = 0; i < 100 && f.state.drive->travelled_m < 150.0; ++i) {
    f.tick();
    for (const std::string& s : f.said()) said.push_back(s);
  }
  EXPECT_EQ(said, Strings{"Mapped speed limit: 30 kilometres per hour."});
  EXPECT_EQ(f.state.drive->target_speed_kmh, 30.0);
  EXPECT_TRUE(f.state.drive->target_is_mapped);
  // Back on the unclassed road, then on a 60 limit within 12 s: not spoken.
  limited.maxspeed_kmh = 60.0;
  limited.points = {offset(kStart, 150.0, 0.0), offset(kStart, 3000.0, 0.0)};
  f.state.area.roads[0] = limited;
  f.run(1000ms);
  EXPECT_EQ(f.state.drive->target_speed_kmh, 60.0);
  EXPECT_TRUE(f.said().empty());
}

TEST(DriveMotion, TheMotorCoastingAndBrakingShapeTheAcceleration) {
  EXPECT_NEAR(motor_acceleration(100.0),
              (72000.0 / (100 / 3.6) - 0.384 * std::pow(100 / 3.6, 2) - 164.0232) / 1520, 1e-12);
  EXPECT_NEAR(motor_acceleration(100.0), 1.40, 0.01);
  EXPECT_NEAR(motor_acceleration(0.0), (5927.540126582278 - 164.0232) / 1520, 1e-12);
  EXPECT_EQ(motor_acceleration(400.0), 0.0);

  struct Case {
    double speed_kmh;
    double wanted;
  } cases[] = {
      {0.0, 3.0},       // a brisk driver is held to 3 m/s2
      {100.0, 1.4025},  // the motor's limit at 100 km/h, goal 130 x 0.9
      {50.0, -0.4},     // 5 km/h above the goal: coasting
      {65.0, -1.5},     // 20 km/h above: braking
      {45.2, 0.0},      // within the hysteresis
  };
  for (const Case& c : cases) {
    Drive f;
    f.start_rolling(north_route(kStart, 3000.0));
    DrivingStyle brisk = plain_style();
    brisk.accel = 5.0;
    brisk.jerk = 1000.0;
    f.state.drive->style = brisk;
    f.state.drive->speed_kmh = c.speed_kmh;
    if (c.speed_kmh == 100.0) f.state.drive->target_speed_kmh = 130.0;
    f.tick();
    EXPECT_NEAR(f.state.drive->acceleration, c.wanted, 1e-3) << c.speed_kmh;
  }
}

TEST(DriveMotion, CornersAheadLimitTheSpeedByTheirTurnAndText) {
  const double k1 = 0.94 + 0.12 * 1452 / 65535;  // maneuver 1's variation
  EXPECT_DOUBLE_EQ(corner_variation(1), k1);
  EXPECT_GE(corner_variation(7), 0.94);
  EXPECT_LE(corner_variation(7), 1.06);

  struct Case {
    std::string text;
    double bearing;  // of the way out; the route goes north before
    double at_m;     // with the car at 200 m
    double corner_kmh;
  } cases[] = {
      {"Turn right onto Mill Lane", 90.0, 300.0, 27.0},
      {"Take the roundabout", 10.0, 300.0, 20.0},
      {"Make a U-turn", 180.0, 300.0, 20.0},
      {"Bear right", 60.0, 300.0, 27.0},
      {"Bear right", 40.0, 300.0, 38.0},
      {"Turn left onto Quay", 350.0, 300.0, 38.0},
      {"Continue", 20.0, 300.0, -1.0},                    // no corner
      {"Turn right onto Mill Lane", 90.0, 1100.5, -1.0},  // 900.5 m ahead: not looked at
      {"Turn right onto Mill Lane", 90.0, 185.0, 27.0},   // 15 m behind: still looked at
      {"Turn right onto Mill Lane", 90.0, 184.9, -1.0},
  };
  for (const Case& c : cases) {
    DriveState d;
    d.route = built_route(route_points(kStart, {{200.0, 0.0}, {1000.0, 0.0}}),
                          {{0.0, "Head north", 0.0}, {c.at_m, c.text, c.bearing}, {1200.0, "Arrive", 0.0}});
    d.style = plain_style();
    d.travelled_m = 200.0;
    const CornerLimit limit = corner_limit(d, d.travelled_m);
    if (c.corner_kmh < 0) {
      EXPECT_EQ(limit.kmh, std::numeric_limits<double>::infinity()) << c.text << " " << c.at_m;
      continue;
    }
    const double corner = c.corner_kmh * k1 / 3.6;
    const double expected =
        3.6 * std::sqrt(corner * corner + 2.0 * 1.5 * std::max(c.at_m - 200.0 - 12.0, 0.0));
    EXPECT_DOUBLE_EQ(limit.kmh, expected) << c.text << " " << c.at_m;
    EXPECT_FALSE(limit.arrival_holds);
  }

  // The arrival stops the car 12 m before it; the corner factor scales turns.
  DriveState d;
  d.route =
      built_route(route_points(kStart, {{300.0, 0.0}}),
                  {{0.0, "Head north", 0.0}, {100.0, "Turn right", 90.0}, {300.0, "Arrive at Park", 90.0}});
  d.style = plain_style();
  d.style.corner_factor = 1.2;
  d.travelled_m = 288.0;
  EXPECT_EQ(corner_limit(d, d.travelled_m).kmh, 0.0);
  EXPECT_TRUE(corner_limit(d, d.travelled_m).arrival_holds);
  d.travelled_m = 90.0;
  EXPECT_DOUBLE_EQ(corner_limit(d, d.travelled_m).kmh, 27.0 * k1 * 1.2);
}

TEST(DriveMotion, LeavingTheMapSwitchesToAnEarlierOneThatCoversThePosition) {
  for (bool earlier : {true, false}) {
    Drive f;
    f.place(test_area(kCentre, 600.0, "Small town"), kStart);
    if (earlier) {
      f.state.previous_areas.push_back(test_area(offset(kCentre, 5000.0, 0.0), 800.0, "Far town"));
      Area big = test_area(offset(kCentre, -300.0, 0.0), 1500.0, "Big town");
      // Enough places around the car to make its traffic busy.
      for (int i = 0; i < 20; ++i)
        big.places.push_back(place_at("Cafe", "cafe", offset(kStart, -100.0, 5.0 * i)));
      f.state.previous_areas.push_back(std::move(big));
      f.state.previous_areas.push_back(test_area(offset(kCentre, -300.0, 0.0), 1600.0, "Bigger town"));
    }
    f.start_rolling(built_route(route_points(kStart, {{400.0, 180.0}}),
                                {{0.0, "Head south", 180.0}, {400.0, "Arrive at Park", 180.0}}));
    f.state.drive->travelled_m = 100.0;  // 600 m from the centre, beyond 600 - 30
    f.tick();
    EXPECT_EQ(f.state.area.name, earlier ? "Big town" : "Small town");
    if (earlier) {
      ASSERT_EQ(f.state.previous_areas.size(), 3u);
      EXPECT_EQ(f.state.previous_areas[0].name, "Far town");
      EXPECT_EQ(f.state.previous_areas[1].name, "Bigger town");
      EXPECT_EQ(f.state.previous_areas[2].name, "Small town");
    }
    EXPECT_NEAR(haversine_m(kStart.lat, kStart.lon, f.state.lat, f.state.lon), 100.0, 0.5);
    // The cabin sound hears the map the car is in now.
    f.tick();
    EXPECT_FLOAT_EQ(f.audio->cabin.back().traffic_density, earlier ? 0.66f : 0.08f);
  }
}

// A route north past a signalized crossing `along_m` ahead and `east_m` off it.
struct SignalDrive : DriveFixture {
  SignalDrive(double along_m, double east_m) {
    Area area = test_area(kCentre, 3000.0);
    area.signalized_crossings = {offset(kStart, along_m, east_m)};
    place(std::move(area), kStart);
    state.driving.signal_wait_seconds = 10;
  }
};

TEST(DriveSignals, TheCarStopsFiveMetresBeforeWaitsAndMovesOffAfterItsDelay) {
  SignalDrive f(100.0, 3.0);
  f.start_rolling(north_route(kStart, 1000.0));
  Strings said;
  int ticks = 0;
  while (said.empty() && ticks < 600) {
    f.tick();
    ++ticks;
    said = f.said();
  }
  ASSERT_EQ(said, Strings{std::string(kSignalWaiting)});
  const DriveState& d = *f.state.drive;
  EXPECT_NEAR(d.travelled_m, 95.0, 0.01);
  EXPECT_EQ(d.speed_kmh, 0.0);
  ASSERT_TRUE(d.signal_stop && d.signal_stop->waiting);
  EXPECT_EQ(d.used_signals.size(), 1u);

  // 10 s of waiting at most 0.5 s a step, even with late ticks.
  int wait_steps = 0;
  while (said == Strings{std::string(kSignalWaiting)} || said.empty()) {
    f.tick(wait_steps % 2 ? 100ms : 900ms);
    ++wait_steps;
    said = f.said();
    EXPECT_EQ(f.state.drive->speed_kmh, 0.0);
    ASSERT_LT(wait_steps, 200);
  }
  EXPECT_EQ(said, Strings{std::string(kSignalClear)});
  EXPECT_GE(wait_steps, 20);
  EXPECT_FALSE(f.state.drive->signal_stop);
  // The decision delay of 1 s, then away; the crossing is not used again.
  f.run(900ms);
  EXPECT_EQ(f.state.drive->speed_kmh, 0.0);
  f.run(300ms);
  EXPECT_GT(f.state.drive->speed_kmh, 0.0);
  f.run(10s);
  EXPECT_FALSE(f.state.drive->signal_stop);
}

TEST(DriveSignals, AWaitChangedInTheOptionsReachesTheCarWaitingAtOnce) {
  struct Case {
    std::uint8_t wait_s;
    std::optional<double> remaining_s;  // none: the stop is released
  } cases[] = {
      {0, std::nullopt},
      {5, 5.0},
      // A longer wait never holds a car that has waited already.
      {30, 8.0},
  };
  for (const Case& c : cases) {
    SignalDrive f(100.0, 3.0);
    f.start_rolling(north_route(kStart, 1000.0));
    for (int ticks = 0; !(f.state.drive->signal_stop && f.state.drive->signal_stop->waiting); ++ticks) {
      f.tick();
      ASSERT_LT(ticks, 600);
    }
    f.run(2s);
    (void)f.said();
    f.state.driving.signal_wait_seconds = c.wait_s;
    apply_driving_settings_to_drive(f.state);
    const DriveState& d = *f.state.drive;
    EXPECT_TRUE(f.said().empty()) << int{c.wait_s};
    if (!c.remaining_s) {
      EXPECT_FALSE(d.signal_stop);
      // Away after the driver's decision delay, as after any wait.
      EXPECT_EQ(d.start_delay_remaining, d.style.decision_delay);
      f.run(1200ms);
      EXPECT_GT(f.state.drive->speed_kmh, 0.0);
    } else {
      ASSERT_TRUE(d.signal_stop && d.signal_stop->waiting) << int{c.wait_s};
      EXPECT_NEAR(d.signal_stop->wait_remaining_s, *c.remaining_s, 0.11) << int{c.wait_s};
    }
  }
}

TEST(DriveSignals, OnlyCrossingsNearTheRouteAndMoreThan8MetresAheadAreUsed) {
  struct Case {
    double along_m;
    double east_m;
    bool used;
  } cases[] = {{60.0, 11.9, true}, {60.0, 12.1, false}, {8.5, 0.0, true}, {7.9, 0.0, false}};
  for (const Case& c : cases) {
    SignalDrive f(c.along_m, c.east_m);
    f.start(north_route(kStart, 1000.0));
    f.state.drive->start_delay_remaining = f.state.drive->style.decision_delay = 5.0;
    f.run(1000ms);  // the first road sample, the car still standing at 0 m
    EXPECT_EQ(f.state.drive->signal_stop.has_value(), c.used) << c.along_m << " " << c.east_m;
    if (c.used) {
      EXPECT_NEAR(f.state.drive->signal_stop->stop_at_m, std::max(c.along_m - 5.0, 0.0), 0.05);
    }
  }
  // Without a signal wait no stop is made.
  SignalDrive f(60.0, 0.0);
  f.state.driving.signal_wait_seconds = 0;
  f.start(north_route(kStart, 1000.0));
  f.run(2s);
  EXPECT_FALSE(f.state.drive->signal_stop);
}

TEST(DriveMends, AStandingCarCloseBeforeASignalStopMovesOntoItAndWaits) {
  // Creeping within the hysteresis band counts as standing: nothing would
  // brake it, and it would take minutes to reach the stop.
  struct Case {
    double gap;
    double speed_kmh;
  };
  for (const Case& c : {Case{6.0, 0.0}, Case{3.0, 0.0}, Case{6.002, 0.0}, Case{4.0, 0.25}}) {
    const double gap = c.gap;
    SignalDrive f(500.0, 0.0);
    f.start_rolling(north_route(kStart, 1000.0));
    DriveState& d = *f.state.drive;
    d.travelled_m = 200.0;
    d.speed_kmh = c.speed_kmh;
    d.signal_stop = SignalStop{200.0 + gap, 10.0, false};
    f.tick();
    ASSERT_TRUE(f.state.drive->signal_stop);
    EXPECT_TRUE(f.state.drive->signal_stop->waiting) << gap;
    EXPECT_EQ(f.state.drive->travelled_m, 200.0 + gap);
    EXPECT_EQ(f.said(), Strings{std::string(kSignalWaiting)});
  }
  // Farther back the approach moves it on.
  SignalDrive f(500.0, 0.0);
  f.start_rolling(north_route(kStart, 1000.0));
  f.state.drive->travelled_m = 200.0;
  f.state.drive->signal_stop = SignalStop{208.0, 10.0, false};
  f.tick();
  EXPECT_FALSE(f.state.drive->signal_stop->waiting);
  EXPECT_GT(f.state.drive->speed_kmh, 0.0);
}

TEST(DriveMends, AStandingCarInsideTheArrivalZoneCompletesTheDrive) {
  ::vl::testing::DataDir data;
  // A route shorter than 12 m completes on its first step.
  Drive f;
  f.start(north_route(kStart, 10.0));
  f.said();
  f.tick();
  EXPECT_FALSE(f.state.drive);
  EXPECT_EQ(f.said(), Strings{"Virtual drive complete."});
  EXPECT_NEAR(haversine_m(kStart.lat, kStart.lon, f.state.lat, f.state.lon), 10.0, 1e-6);

  // So does a car that came to a stop 11 m before the arrival, but not one
  // that still waits at a signal there.
  Drive g;
  g.start_rolling(north_route(kStart, 400.0));
  g.state.drive->travelled_m = 389.0;
  g.state.drive->signal_stop = SignalStop{389.0, 2.0, true};
  g.tick();
  ASSERT_TRUE(g.state.drive);
  g.run(5s);
  EXPECT_FALSE(g.state.drive);

  // And one standing there before a signal stop it cannot reach, beyond
  // the 6 m in which it would move onto the stop.
  Drive j;
  j.start_rolling(north_route(kStart, 400.0));
  j.state.drive->travelled_m = 388.5;
  j.state.drive->signal_stop = SignalStop{395.0, 10.0, false};
  j.run(5s);
  EXPECT_FALSE(j.state.drive);

  // A car creeping there within the hysteresis band completes too.
  Drive h;
  h.start_rolling(north_route(kStart, 400.0));
  h.state.drive->travelled_m = 389.0;
  h.state.drive->speed_kmh = 0.25;
  h.tick();
  EXPECT_FALSE(h.state.drive);
}

TEST(DriveMends, ACarAboveACornerTheArrivalOrASignalStopBrakesAtItsRateNotCoasting) {
  // 5 km/h above the goal: coasting when the road sets it, braking when a
  // stop's curve does. The road goal is 45 km/h.
  struct Case {
    const char* what;
    double speed_kmh;
    double corner_at_m;  // a right turn this far ahead, or none
    double end_m;        // the route's length
    std::optional<double> stop_gap_m;
    double wanted;
  } cases[] = {
      {"road", 50.0, -1.0, 3000.0, std::nullopt, -0.4},
      {"corner", 45.0, 36.5, 3000.0, std::nullopt, -1.5},
      {"arrival", 45.0, -1.0, 1053.2, std::nullopt, -1.5},
      {"signal", 45.0, -1.0, 3000.0, 50.1, -1.5},
  };
  for (const Case& c : cases) {
    Drive f;
    std::vector<Maneuver> maneuvers{{0.0, "Head north", 0.0}};
    if (c.corner_at_m > 0) maneuvers.push_back({1000.0 + c.corner_at_m, "Turn right onto Mill Lane", 90.0});
    maneuvers.push_back({c.end_m, "Arrive at Park", 90.0});
    f.start_rolling(built_route(route_points(kStart, {{c.end_m, 0.0}}), maneuvers));
    DriveState& d = *f.state.drive;
    d.style.jerk = 1000.0;
    d.travelled_m = 1000.0;
    d.speed_kmh = c.speed_kmh;
    if (c.stop_gap_m) d.signal_stop = SignalStop{1000.0 + *c.stop_gap_m, 10.0, false};
    f.tick();
    EXPECT_NEAR(f.state.drive->acceleration, c.wanted, 1e-9) << c.what;
  }
}

TEST(DriveMends, ATurnAtASignalIsSpokenAsTheCarMovesOffAfterTheWait) {
  SignalDrive f(500.0, 0.0);
  f.start_rolling(built_route(route_points(kStart, {{500.0, 0.0}, {300.0, 90.0}}),
                              {{0.0, "Head north on Long Road", 0.0},
                               {500.0, "Turn right onto Mill Lane", 90.0},
                               {800.0, "Arrive at Park", 90.0}}));
  Strings heard;
  double speed_at_turn = -1.0;
  for (int i = 0; i < 1200 && speed_at_turn < 0.0; ++i) {
    f.tick();
    for (const std::string& s : f.said()) {
      heard.push_back(s);
      if (s == "Turning right onto Mill Lane.") speed_at_turn = f.state.drive->speed_kmh;
    }
  }
  EXPECT_EQ(heard, (Strings{"In 150 metres, turn right onto Mill Lane.", std::string(kSignalWaiting),
                            std::string(kSignalClear), "Turning right onto Mill Lane."}));
  EXPECT_GT(speed_at_turn, 0.0);
  EXPECT_LT(speed_at_turn, 1.0);
}

TEST(DriveMends, ASignalMetTooLateToStopBeforeAtTheStylesRateIsDrivenThrough) {
  // The first road sample finds the crossing about 45 m ahead.
  for (double speed_kmh : {50.0, 25.0}) {
    SignalDrive f(60.0, 0.0);
    f.start_rolling(north_route(kStart, 1000.0));
    f.state.drive->speed_kmh = speed_kmh;
    f.state.driving.fallback.suburban = speed_kmh / 0.9;
    f.run(1000ms);
    const DriveState& d = *f.state.drive;
    EXPECT_EQ(d.used_signals.size(), 1u) << speed_kmh;
    EXPECT_EQ(d.signal_stop.has_value(), speed_kmh < 30.0) << speed_kmh;
  }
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
    f.start_rolling(north_route(kStart, 200.0, offset(end, 0.0, c.east_m)));
    Strings said;
    for (int i = 0; i < 1200 && f.state.drive; ++i) {
      f.tick();
      for (const std::string& s : f.said()) said.push_back(s);
    }
    EXPECT_FALSE(f.state.drive);
    EXPECT_EQ(said, Strings{c.said});
    EXPECT_NEAR(haversine_m(end.lat, end.lon, f.state.lat, f.state.lon), 0.0, 1e-6);
    EXPECT_TRUE(std::filesystem::exists(data / ui::kSessionFile));
  }
}

TEST(DriveEnd, PausingHoldsTheCarAndResumingGoesOnWithoutAJump) {
  Drive f;
  f.start_rolling(north_route(kStart, 3000.0));
  f.run(20s);
  handle_walk_key(f.state, 'D', false, f.now());
  EXPECT_EQ(f.said(), Strings{"Virtual drive paused."});
  const double travelled = f.state.drive->travelled_m;
  const double speed = f.state.drive->speed_kmh;
  f.run(30s);
  EXPECT_EQ(f.state.drive->travelled_m, travelled);
  handle_walk_key(f.state, 'D', false, f.now());
  EXPECT_EQ(f.said(), Strings{"Virtual drive resumed."});
  f.tick();
  EXPECT_NEAR(f.state.drive->travelled_m - travelled, 0.1 * speed / 3.6, 0.01);
  // Another screen, or the window in the background, holds it too.
  f.state.screen = ui::Screen::Search;
  f.run(1s);
  f.state.screen = ui::Screen::Explore;
  f.window.foreground = false;
  f.run(1s);
  f.window.foreground = true;
  const double before = f.state.drive->travelled_m;
  f.tick();
  EXPECT_LT(f.state.drive->travelled_m - before, 0.1 * 50.0 / 3.6);
}

TEST(DrivePeriodicRequests, EachKindGoesAgainAfterItsDistanceOrTime) {
  Drive f;
  f.start_rolling(north_route(kStart, 3000.0));
  f.state.flow_pending = f.state.incidents_pending = f.state.drive_address_pending = false;
  f.tick();
  EXPECT_TRUE(f.sent().empty());

  struct Case {
    ui::CheckStamp ui::AppState::*stamp;
    double metres;
    std::chrono::seconds time;
    std::string_view request;
  } cases[] = {
      {&ui::AppState::last_flow_request, 1500.0, 120s, "FetchTrafficFlow"},
      {&ui::AppState::last_incidents_request, 5000.0, 300s, "FetchTrafficIncidents"},
      {&ui::AppState::last_drive_address_request, 1000.0, 75s, "LookUpDriveAddress"},
  };
  for (const Case& c : cases) {
    ui::CheckStamp& stamp = f.state.*c.stamp;
    const Point here{f.state.lat, f.state.lon};
    stamp = {offset(here, -(c.metres - 1.0), 0.0).lat, here.lon, f.now() - c.time + 1s};
    f.tick();
    EXPECT_TRUE(f.sent().empty()) << c.request;
    stamp = {offset(here, -(c.metres + 5.0), 0.0).lat, here.lon, f.now()};
    f.tick();
    EXPECT_EQ(request_names(f.sent()), std::vector<std::string_view>{c.request});
    EXPECT_EQ(stamp.at, f.now());
    EXPECT_EQ(stamp.lat, f.state.lat);
    // Pending: nothing more until the reply.
    stamp.at = f.now() - c.time;
    f.tick();
    EXPECT_TRUE(f.sent().empty()) << c.request;
    f.state.flow_pending = f.state.incidents_pending = f.state.drive_address_pending = false;
    stamp.at = f.now() - c.time;
    f.tick();
    EXPECT_EQ(request_names(f.sent()), std::vector<std::string_view>{c.request});
    f.state.flow_pending = f.state.incidents_pending = f.state.drive_address_pending = false;
  }
  // Without live traffic only the address is asked for.
  f.state.driving.live_traffic = false;
  f.state.last_flow_request = {};
  f.state.last_incidents_request = {};
  f.state.last_drive_address_request = {};
  f.tick();
  EXPECT_EQ(request_names(f.sent()), std::vector<std::string_view>{"LookUpDriveAddress"});
}

TEST(DriveTraffic, AFlowSegmentOffTheCarsRoadIsDroppedWithItsCap) {
  for (auto age : {29s, 30s}) {
    Drive f;
    f.start_rolling(north_route(kStart, 3000.0));
    f.state.flow_pending = false;
    f.state.drive->traffic_speed_cap = 20.0;
    // The opposite carriageway.
    f.state.traffic_flow =
        TrafficFlowSegment{{offset(kStart, 500.0, 0.0), offset(kStart, -500.0, 0.0)}, 20.0, 50.0, 1.0, false};
    f.state.last_flow_request = {kStart.lat, kStart.lon, f.now() - age + 1s};
    f.run(1000ms);
    EXPECT_FALSE(f.state.traffic_flow);
    EXPECT_FALSE(f.state.drive->traffic_speed_cap);
    // A stale request is forgotten, so that flow is asked for at once.
    EXPECT_EQ(request_names(f.sent()).size(), age == 30s ? 1u : 0u) << age.count();
  }
  Drive f;
  f.start_rolling(north_route(kStart, 3000.0));
  f.state.drive->traffic_speed_cap = 20.0;
  f.state.traffic_flow =
      TrafficFlowSegment{{offset(kStart, -500.0, 0.0), offset(kStart, 500.0, 0.0)}, 20.0, 50.0, 1.0, false};
  f.run(1000ms);
  EXPECT_TRUE(f.state.traffic_flow);
  EXPECT_EQ(f.state.drive->traffic_speed_cap, 20.0);
}

TEST(DriveStart, GoogleRoutesTakeTheirCruiseSpeeds) {
  Drive f;
  f.state.driving.google_mode = true;
  Route route = north_route(kStart, 2000.0);
  route.cruise_speeds = {{0.0, 40.0}, {0.0, 60.0}, {300.0, 64.0}, {500.0, 90.0}};
  f.start_rolling(route);
  EXPECT_EQ(f.state.drive->target_speed_kmh, 60.0);
  f.state.drive->travelled_m = 400.0;
  f.run(1000ms);
  EXPECT_EQ(f.state.drive->target_speed_kmh, 60.0);  // 64 is less than 5 away
  f.state.drive->travelled_m = 600.0;
  f.run(1000ms);
  EXPECT_EQ(f.state.drive->target_speed_kmh, 90.0);
  EXPECT_FALSE(f.state.drive->target_is_mapped);

  Drive g;
  g.state.driving.google_mode = true;
  g.start(north_route(kStart, 2000.0));
  EXPECT_EQ(g.state.drive->target_speed_kmh, 50.0);  // no pairs: the suburban fallback
}

}  // namespace
}  // namespace vl::explore
