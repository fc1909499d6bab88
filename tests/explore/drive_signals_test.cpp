// Signalized crossings on the way, and the mends for a car standing or
// arriving where it should not.

#include <gtest/gtest.h>

#include "drive_on_test_area.hpp"
#include "explore/drive.hpp"
#include "support/data_dir.hpp"

namespace vl::explore {
namespace {

using namespace std::chrono_literals;

using testing::built_route;
using testing::Drive;
using testing::DriveFixture;
using testing::kCentre;
using testing::kStart;
using testing::north_route;
using testing::offset;
using testing::route_points;
using testing::test_area;
using Strings = std::vector<std::string>;

// A route north past a signalized crossing `along_m` ahead and `east_m` off it.
struct SignalDrive : DriveFixture {
  SignalDrive(double along_m, double east_m) {
    Area area = test_area(kCentre, 3000.0);
    area.signalized_crossings = {offset(kStart, along_m, east_m)};
    place(std::move(area), kStart);
    state.settings.signal_wait_seconds = 10;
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
  const DriveState& d = *f.state.drive.car;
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
    EXPECT_EQ(f.state.drive.car->speed_kmh, 0.0);
    ASSERT_LT(wait_steps, 200);
  }
  EXPECT_EQ(said, Strings{std::string(kSignalClear)});
  EXPECT_GE(wait_steps, 20);
  EXPECT_FALSE(f.state.drive.car->signal_stop);
  // The decision delay of 1 s, then away; the crossing is not used again.
  f.run(900ms);
  EXPECT_EQ(f.state.drive.car->speed_kmh, 0.0);
  f.run(300ms);
  EXPECT_GT(f.state.drive.car->speed_kmh, 0.0);
  f.run(10s);
  EXPECT_FALSE(f.state.drive.car->signal_stop);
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
    for (int ticks = 0; !(f.state.drive.car->signal_stop && f.state.drive.car->signal_stop->waiting);
         ++ticks) {
      f.tick();
      ASSERT_LT(ticks, 600);
    }
    f.run(2s);
    (void)f.said();
    f.state.settings.signal_wait_seconds = c.wait_s;
    apply_settings_to_drive(f.state);
    const DriveState& d = *f.state.drive.car;
    EXPECT_TRUE(f.said().empty()) << int{c.wait_s};
    if (!c.remaining_s) {
      EXPECT_FALSE(d.signal_stop);
      // Away after the driver's decision delay, as after any wait.
      EXPECT_EQ(d.start_delay_remaining, d.style.decision_delay);
      f.run(1200ms);
      EXPECT_GT(f.state.drive.car->speed_kmh, 0.0);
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
    f.state.drive.car->start_delay_remaining = f.state.drive.car->style.decision_delay = 5.0;
    f.run(1000ms);  // the first road sample, the car still standing at 0 m
    EXPECT_EQ(f.state.drive.car->signal_stop.has_value(), c.used) << c.along_m << " " << c.east_m;
    if (c.used) {
      EXPECT_NEAR(f.state.drive.car->signal_stop->stop_at_m, std::max(c.along_m - 5.0, 0.0), 0.05);
    }
  }
  // Without a signal wait no stop is made.
  SignalDrive f(60.0, 0.0);
  f.state.settings.signal_wait_seconds = 0;
  f.start(north_route(kStart, 1000.0));
  f.run(2s);
  EXPECT_FALSE(f.state.drive.car->signal_stop);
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
    DriveState& d = *f.state.drive.car;
    d.travelled_m = 200.0;
    d.speed_kmh = c.speed_kmh;
    d.signal_stop = SignalStop{200.0 + gap, 10.0, false};
    f.tick();
    ASSERT_TRUE(f.state.drive.car->signal_stop);
    EXPECT_TRUE(f.state.drive.car->signal_stop->waiting) << gap;
    EXPECT_EQ(f.state.drive.car->travelled_m, 200.0 + gap);
    EXPECT_EQ(f.said(), Strings{std::string(kSignalWaiting)});
  }
  // Farther back the approach moves it on.
  SignalDrive f(500.0, 0.0);
  f.start_rolling(north_route(kStart, 1000.0));
  f.state.drive.car->travelled_m = 200.0;
  f.state.drive.car->signal_stop = SignalStop{208.0, 10.0, false};
  f.tick();
  EXPECT_FALSE(f.state.drive.car->signal_stop->waiting);
  EXPECT_GT(f.state.drive.car->speed_kmh, 0.0);
}

TEST(DriveMends, AStandingCarInsideTheArrivalZoneCompletesTheDrive) {
  ::vl::testing::DataDir data;
  // A route shorter than 12 m completes on its first step.
  Drive f;
  f.start(north_route(kStart, 10.0));
  f.said();
  f.tick();
  EXPECT_FALSE(f.state.drive.car);
  EXPECT_EQ(f.said(), Strings{"Virtual drive complete."});
  EXPECT_NEAR(haversine_m(kStart.lat, kStart.lon, f.state.walk.lat, f.state.walk.lon), 10.0, 1e-6);

  // So does a car that came to a stop 11 m before the arrival, but not one
  // that still waits at a signal there.
  Drive g;
  g.start_rolling(north_route(kStart, 400.0));
  g.state.drive.car->travelled_m = 389.0;
  g.state.drive.car->signal_stop = SignalStop{389.0, 2.0, true};
  g.tick();
  ASSERT_TRUE(g.state.drive.car);
  g.run(5s);
  EXPECT_FALSE(g.state.drive.car);

  // And one standing there before a signal stop it cannot reach, beyond
  // the 6 m in which it would move onto the stop.
  Drive j;
  j.start_rolling(north_route(kStart, 400.0));
  j.state.drive.car->travelled_m = 388.5;
  j.state.drive.car->signal_stop = SignalStop{395.0, 10.0, false};
  j.run(5s);
  EXPECT_FALSE(j.state.drive.car);

  // A car creeping there within the hysteresis band completes too.
  Drive h;
  h.start_rolling(north_route(kStart, 400.0));
  h.state.drive.car->travelled_m = 389.0;
  h.state.drive.car->speed_kmh = 0.25;
  h.tick();
  EXPECT_FALSE(h.state.drive.car);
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
    DriveState& d = *f.state.drive.car;
    d.style.jerk = 1000.0;
    d.travelled_m = 1000.0;
    d.speed_kmh = c.speed_kmh;
    if (c.stop_gap_m) d.signal_stop = SignalStop{1000.0 + *c.stop_gap_m, 10.0, false};
    f.tick();
    EXPECT_NEAR(f.state.drive.car->acceleration, c.wanted, 1e-9) << c.what;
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
      if (s == "Turning right onto Mill Lane.") speed_at_turn = f.state.drive.car->speed_kmh;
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
    f.state.drive.car->speed_kmh = speed_kmh;
    f.state.settings.fallback.suburban = speed_kmh / 0.9;
    f.run(1000ms);
    const DriveState& d = *f.state.drive.car;
    EXPECT_EQ(d.used_signals.size(), 1u) << speed_kmh;
    EXPECT_EQ(d.signal_stop.has_value(), speed_kmh < 30.0) << speed_kmh;
  }
}

}  // namespace
}  // namespace vl::explore
