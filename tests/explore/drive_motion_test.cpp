// How the car moves: its pace, targets, corners and the map it drives on.

#include <gtest/gtest.h>

#include <cmath>

#include "drive_on_test_area.hpp"
#include "explore/drive.hpp"

namespace vl::explore {
namespace {

using namespace std::chrono_literals;

using testing::built_route;
using testing::Drive;
using testing::kCentre;
using testing::kStart;
using testing::north_route;
using testing::offset;
using testing::place_at;
using testing::plain_style;
using testing::route_points;
using testing::test_area;
using Strings = std::vector<std::string>;

// A step is cut to half a second however late the tick comes. 45 km/h is 12.5 m/s, so the car
// covers 6.25 m, where the full two seconds would have given 25 m.
TEST(DriveMotion, ALateTickAdvancesHalfASecondOnly) {
  Drive f;
  f.start_rolling(north_route(kStart, 3000.0));
  // 45 km/h is the speed the car settles at here (50 x 0.9, see the next test), so nothing
  // accelerates it during the step and the distance is plain speed times time.
  f.state.drive.car->speed_kmh = 45.0;
  f.tick(2000ms);
  EXPECT_DOUBLE_EQ(f.state.drive.car->travelled_m, 0.5 * 45.0 / 3.6);
  EXPECT_NEAR(haversine_m(kStart.lat, kStart.lon, f.state.walk.lat, f.state.walk.lon), 6.25, 1e-6);
  EXPECT_EQ(f.state.walk.heading, 0.0);
}

// Run once without and once with a traffic cap. The two goals are formed differently: the road
// speed is multiplied by the pace share, 50 x 0.9 = 45, while the cap of 20 is the goal as it
// stands.
TEST(DriveMotion, TheCarSettlesAtThePaceShareOfTheRoadSpeedOrTheTrafficCap) {
  for (std::optional<double> cap : {std::optional<double>{}, std::optional<double>{20.0}}) {
    Drive f;
    f.start_rolling(north_route(kStart, 3000.0));
    f.state.drive.car->traffic_speed_cap = cap;
    const DrivingStyle style = f.state.drive.car->style;
    double previous = 0.0;
    for (int i = 0; i < 600; ++i) {
      // Taken before the tick, so that the growth of the acceleration within one tick can be held
      // against the jerk, with a tick counted as 0.1 s.
      const double a = f.state.drive.car->acceleration;
      f.tick();
      const DriveState& d = *f.state.drive.car;
      EXPECT_LE(d.acceleration, style.accel + 1e-9);
      // Reaching the goal may end an acceleration at once; starting one is gradual.
      EXPECT_LE(d.acceleration - a, style.jerk * 0.1 + 1e-9);
      // The speed must climb to the goal without overshooting, since falling back from an
      // overshoot would fail here.
      EXPECT_GE(d.speed_kmh, previous);
      previous = d.speed_kmh;
    }
    EXPECT_DOUBLE_EQ(f.state.drive.car->speed_kmh, cap.value_or(50.0 * 0.9));
  }
}

// A difference of exactly 5 already replaces the target: 55 and 45 give way to 50, while 54 and
// 46, only 4 away, stay.
TEST(DriveMotion, ARoadSpeedReplacesTheTargetOnlyFiveKilometresPerHourAway) {
  for (double old_target : {54.0, 55.0, 46.0, 45.0}) {
    Drive f;
    f.start_rolling(north_route(kStart, 3000.0));
    f.state.drive.car->target_speed_kmh = old_target;
    // Set to true although the test road has no mapped limit, so the flag turning false shows that
    // the target really was taken from the road again.
    f.state.drive.car->target_is_mapped = true;
    f.run(1000ms);
    const bool replaced = std::fabs(old_target - 50.0) >= 5.0;
    EXPECT_EQ(f.state.drive.car->target_speed_kmh, replaced ? 50.0 : old_target) << old_target;
    EXPECT_EQ(f.state.drive.car->target_is_mapped, !replaced);
  }
}

TEST(DriveMotion, AMappedLimitIsSpokenWhenItBecomesTheTargetAtMost12SecondsApart) {
  Drive f;
  // A copy of the area's own road, changed to carry a mapped limit on the stretch from 100 to 300
  // m of the route.
  Road limited = f.state.area.roads[0];
  limited.name = "Slow Road";
  limited.highway = "residential";
  limited.maxspeed_kmh = 30.0;
  limited.points = {offset(kStart, 100.0, 0.0), offset(kStart, 300.0, 0.0)};
  // Put first because of two equally near roads the earlier one in the list gives the speed.
  f.state.area.roads.insert(f.state.area.roads.begin(), limited);
  f.start_rolling(north_route(kStart, 3000.0));
  f.state.drive.car->speed_kmh = 45.0;
  Strings said;
  // The tick count ends the loop even if the car should stop short of 150 m.
  for (int i = 0; i < 100 && f.state.drive.car->travelled_m < 150.0; ++i) {
    f.tick();
    for (const std::string& s : f.said()) said.push_back(s);
  }
  // Comparing the whole list also proves that the limit was spoken once and that nothing else was
  // said on the way.
  EXPECT_EQ(said, Strings{"Mapped speed limit: 30 kilometres per hour."});
  EXPECT_EQ(f.state.drive.car->target_speed_kmh, 30.0);
  EXPECT_TRUE(f.state.drive.car->target_is_mapped);
  // Back on the unclassed road, then on a 60 limit within 12 s: not spoken.
  limited.maxspeed_kmh = 60.0;
  // 60 lies at least 5 away from both 30 and 50, so it becomes the target whichever of them held
  // before. Only the announcement is held back.
  limited.points = {offset(kStart, 150.0, 0.0), offset(kStart, 3000.0, 0.0)};
  f.state.area.roads[0] = limited;
  f.run(1000ms);
  EXPECT_EQ(f.state.drive.car->target_speed_kmh, 60.0);
  EXPECT_TRUE(f.said().empty());
}

// First the motor's formula alone, then one tick per case to see which limit wins: the motor, the
// general cap, coasting, braking or none.
TEST(DriveMotion, TheMotorCoastingAndBrakingShapeTheAcceleration) {
  EXPECT_NEAR(motor_acceleration(100.0),
              (72000.0 / (100 / 3.6) - 0.384 * std::pow(100 / 3.6, 2) - 164.0232) / 1520, 1e-12);
  // At 27.78 m/s the terms are 2592 - 296.3 - 164.0 = 2131.7, and divided by 1520 that is 1.402.
  EXPECT_NEAR(motor_acceleration(100.0), 1.40, 0.01);
  // At a standstill a fixed largest pull replaces the division by speed, which would have no
  // finite result.
  EXPECT_NEAR(motor_acceleration(0.0), (5927.540126582278 - 164.0232) / 1520, 1e-12);
  // Far beyond the top speed the resistance exceeds the pull, and the result is held at zero
  // instead of turning negative.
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
    // So large a jerk lets the acceleration reach its wanted value within the single tick.
    brisk.jerk = 1000.0;
    f.state.drive.car->style = brisk;
    f.state.drive.car->speed_kmh = c.speed_kmh;
    // With the usual goal of 45 the car would brake at 100 km/h. A target of 130 gives the goal
    // 117, so the motor's limit shows.
    if (c.speed_kmh == 100.0) f.state.drive.car->target_speed_kmh = 130.0;
    f.tick();
    EXPECT_NEAR(f.state.drive.car->acceleration, c.wanted, 1e-3) << c.speed_kmh;
  }
}

// Calls corner_limit on a hand-built state, without a drive running. Text and angle both count:
// "Turn left" is a 38 km/h corner at only 10 degrees, while "Continue" at 20 degrees is none.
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
    // The arrival at 1200 m lies 1000 m ahead of the car, too far to be looked at, so only the
    // maneuver under test can limit the speed.
    d.route = built_route(route_points(kStart, {{200.0, 0.0}, {1000.0, 0.0}}),
                          {{0.0, "Head north", 0.0}, {c.at_m, c.text, c.bearing}, {1200.0, "Arrive", 0.0}});
    d.style = plain_style();
    d.travelled_m = 200.0;
    const CornerLimit limit = corner_limit(d, d.travelled_m);
    // A negative corner speed in the table stands for no limit, which corner_limit reports as
    // infinity.
    if (c.corner_kmh < 0) {
      EXPECT_EQ(limit.kmh, std::numeric_limits<double>::infinity()) << c.text << " " << c.at_m;
      continue;
    }
    // The limit is the speed from which braking at 1.5 m/s2 reaches the corner speed 12 m before
    // the corner. For 27 km/h at 300 m: 7.07 m/s, 88 m to brake, sqrt(50 + 264) = 17.7 m/s, about
    // 64 km/h.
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
  // The turn is 10 m ahead, inside the 12 m margin, so its own speed applies. The arrival, 210 m
  // off, would still allow about 88 km/h.
  EXPECT_DOUBLE_EQ(corner_limit(d, d.travelled_m).kmh, 27.0 * k1 * 1.2);
}

// The car starts 500 m from the centre of a 600 m map and is put at 600 m, past the edge. With no
// earlier map to take over, the current one must stay.
TEST(DriveMotion, LeavingTheMapSwitchesToAnEarlierOneThatCoversThePosition) {
  for (bool earlier : {true, false}) {
    Drive f;
    f.place(test_area(kCentre, 600.0, "Small town"), kStart);
    if (earlier) {
      // Far town does not reach the car, while Big town and Bigger town both do, their centre
      // being 300 m away. The earlier of these two in the list is expected.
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
    f.state.drive.car->travelled_m = 100.0;  // 600 m from the centre, beyond 600 - 30
    f.tick();
    EXPECT_EQ(f.state.area.name, earlier ? "Big town" : "Small town");
    if (earlier) {
      // The chosen map leaves the list and the one just left goes to its end, so the count stays
      // at three and the others keep their order.
      ASSERT_EQ(f.state.previous_areas.size(), 3u);
      EXPECT_EQ(f.state.previous_areas[0].name, "Far town");
      EXPECT_EQ(f.state.previous_areas[1].name, "Bigger town");
      EXPECT_EQ(f.state.previous_areas[2].name, "Small town");
    }
    // Changing the map must not move the car, which is still 100 m along its route.
    EXPECT_NEAR(haversine_m(kStart.lat, kStart.lon, f.state.walk.lat, f.state.walk.lon), 100.0, 0.5);
    // The cabin sound hears the map the car is in now.
    f.tick();
    EXPECT_FLOAT_EQ(f.audio->cabin.back().traffic_density, earlier ? 0.66f : 0.08f);
  }
}

}  // namespace
}  // namespace vl::explore
