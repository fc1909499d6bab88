#include "explore/drive_cabin.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "drive_fixture.hpp"
#include "shell/walk_keys.hpp"

namespace vl::explore {
namespace {

using namespace std::chrono_literals;

using testing::built_route;
using testing::DriveFixture;
using testing::north_route;
using testing::offset;
using testing::place_at;
using testing::route_points;
using testing::test_area;

const Point kCentre{47.6, -122.33};
const Point kStart = offset(kCentre, -500.0, 0.0);

Road road_of(std::string highway, Point from, Point to) {
  Road r;
  r.name = highway + " road";
  r.highway = std::move(highway);
  r.nodes = {1, 2};
  r.points = {from, to};
  return r;
}

// `n` places of `kind` spread evenly on a circle of `radius_m` around `at`.
void add_places(Area& area, int n, double radius_m, const std::string& kind = "shop") {
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * 3.14159265358979323846 * i / n;
    area.places.push_back(place_at("P" + std::to_string(i), kind,
                                   offset(kCentre, radius_m * std::cos(a), radius_m * std::sin(a))));
  }
}

Area empty_area() {
  Area a = test_area(kCentre);
  a.roads.clear();
  return a;
}

TEST(CabinRoadRoughness, IsRoughInTheOpenAndSmootherAmongPlacesByTheRoadsClass) {
  struct Case {
    int places;
    double radius_m;
    std::string highway;  // of a road through the centre; empty for none
    double roughness;
  };
  const Case cases[] = {
      {0, 0, "", 0.84},                 // open country: 0.12 + 0.72
      {0, 0, "motorway", 0.75 * 0.84},  // a motorway's factor
      {0, 0, "service", 1.15 * 0.84},
      {45, 500, "", 0.12},           // 45 places: not open at all
      {60, 999, "motorway", 0.09},   // 0.75 x 0.12
      {45, 1000.5, "", 0.84},        // from 1000 m on they no longer count
      {45, 500, "motorway", 0.09},   //
      {200, 500, "service", 0.138},  // 1.15 x 0.12
      {20, 500, "", 0.12 + 0.72 * std::pow(25.0 / 45.0, 1.5)},
  };
  for (const Case& c : cases) {
    Area area = empty_area();
    add_places(area, c.places, c.radius_m);
    // Crossings and address points are no surroundings.
    add_places(area, 50, 100.0, "crossing");
    add_places(area, 50, 200.0, "address");
    if (!c.highway.empty())
      area.roads.push_back(road_of(c.highway, offset(kCentre, -100, 0), offset(kCentre, 100, 0)));
    EXPECT_NEAR(cabin_road_roughness(area, kCentre.lat, kCentre.lon), c.roughness, 1e-12)
        << c.places << " at " << c.radius_m << " m, " << c.highway;
  }
}

TEST(CabinTrafficDensity, FollowsThePlacesTheNearestRoadAndASlowFlow) {
  struct Case {
    int places;
    double radius_m;
    std::vector<std::pair<std::string, double>> roads;  // class, metres east of the car
    double density;
  };
  const Case cases[] = {
      {0, 0, {}, 0.08},
      {0, 0, {{"motorway", 0.0}}, 0.08 + 0.58 * 0.08},  // 0.1264
      {0, 0, {{"residential", 10.0}}, 0.08 + 0.58 * 0.55},
      {0, 0, {{"tertiary", 29.9}}, 0.08 + 0.58 * 0.4},  // within 30 m
      {0, 0, {{"tertiary", 30.1}}, 0.08},
      {0, 0, {{"footway", 5.0}}, 0.08},                                       // not drivable
      {0, 0, {{"primary", 20.0}, {"residential", 5.0}}, 0.08 + 0.58 * 0.55},  // the nearest decides
      {0, 0, {{"residential", 5.0}, {"motorway", 20.0}}, 0.08 + 0.58 * 0.55},
      {0, 0, {{"motorway", 5.0}, {"residential", 20.0}}, 0.08 + 0.58 * 0.08},
      {10, 599.9, {{"motorway", 0.0}}, 0.08 + 0.58 * 0.5},  // within 600 m
      {10, 600.1, {}, 0.08},
      {20, 300, {{"motorway", 0.0}}, 0.66},
      {40, 300, {}, 0.66},  // counting stops at 24
  };
  for (const Case& c : cases) {
    Area area = empty_area();
    add_places(area, c.places, c.radius_m);
    add_places(area, 30, 50.0, "crossing");
    for (const auto& [highway, east] : c.roads) {
      area.roads.push_back(road_of(highway, offset(kCentre, -100, east), offset(kCentre, 100, east)));
    }
    EXPECT_NEAR(cabin_traffic_density(area, std::nullopt, kCentre.lat, kCentre.lon), c.density, 1e-9)
        << c.places << " at " << c.radius_m;
  }

  const Area quiet = empty_area();
  TrafficFlowSegment slow{{kCentre, offset(kCentre, 100, 0)}, 20.0, 60.0, 1.0, false};
  EXPECT_NEAR(cabin_traffic_density(quiet, slow, kCentre.lat, kCentre.lon),
              0.08 + 0.34 * std::pow(2.0 / 3.0, 0.7), 1e-12);  // about 0.336
  // To the bit on every build.
  EXPECT_EQ(cabin_traffic_density(quiet, slow, kCentre.lat, kCentre.lon), 0x1.580c882a01b6p-2);
  TrafficFlowSegment unsure = slow;
  unsure.confidence = 0.39;
  EXPECT_EQ(cabin_traffic_density(quiet, unsure, kCentre.lat, kCentre.lon), 0.08);
  TrafficFlowSegment closed = slow;
  closed.road_closure = true;
  EXPECT_EQ(cabin_traffic_density(quiet, closed, kCentre.lat, kCentre.lon), 0.08);
  TrafficFlowSegment jammed{{kCentre}, 0.0, 0.0, 1.0, false};
  Area busy = empty_area();
  add_places(busy, 20, 100.0);
  EXPECT_EQ(cabin_traffic_density(busy, jammed, kCentre.lat, kCentre.lon), 0.95);
}

// A route north that turns by `turn` degrees 300 m along.
Route turning_route(double turn, std::string text = "Turn onto Side Street") {
  return built_route(
      route_points(kStart, {{300.0, 0.0}, {200.0, turn}}),
      {{0.0, "Head north on Long Road", 0.0}, {300.0, text, turn}, {500.0, "Arrive at Park", turn}});
}

TEST(CabinIndicator, SignalsATurnOfThirtyToOneHundredSixtyDegreesAboutFiveSecondsAhead) {
  struct Case {
    double turn;
    double travelled_m;
    double speed_kmh;
    int indicator;
  };
  const Case cases[] = {
      {270.0, 270.0, 30.0, -1},   // left, 30 m ahead at 30 km/h: the window is 41.7 m
      {90.0, 270.0, 30.0, 1},     //
      {270.0, 258.0, 30.0, 0},    // 42 m ahead
      {270.0, 266.0, 10.0, -1},   // at least 35 m
      {270.0, 264.0, 10.0, 0},    //
      {270.0, 170.0, 120.0, -1},  // at most 140 m
      {270.0, 155.0, 150.0, 0},   //
      {270.0, 305.0, 30.0, -1},   // 5 m past it
      {270.0, 305.5, 30.0, 0},    //
      {170.0, 280.0, 30.0, 0},    // a turn-around
      {190.0, 280.0, 30.0, 0},    //
      {160.0, 280.0, 30.0, 1},    //
      {20.0, 280.0, 30.0, 0},     // a bend
      {30.0, 280.0, 30.0, 1},     //
      {330.0, 280.0, 30.0, -1},   //
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cabin_indicator(turning_route(c.turn), c.travelled_m, c.speed_kmh), c.indicator)
        << c.turn << " degrees, " << c.travelled_m << " m at " << c.speed_kmh << " km/h";
  }
  // The arrival is no turn; a route of one maneuver has none.
  EXPECT_EQ(cabin_indicator(turning_route(90.0, "Arrive at Side Street"), 280.0, 30.0), 0);
  Route single = north_route(kStart, 300.0);
  single.maneuvers.resize(1);
  EXPECT_EQ(cabin_indicator(single, 280.0, 30.0), 0);
}

struct CabinDrive : DriveFixture {
  CabinDrive() {
    Area area = test_area(kCentre, 3000.0);
    area.roads.front().highway = "residential";
    place(std::move(area), kStart);
    start_rolling(turning_route(270.0));
  }
  const audio::CabinAudioParams& last() const { return audio->cabin.back(); }
};

TEST(DriveCabinSound, EveryStepPublishesTheCarAndItsSurroundings) {
  CabinDrive f;
  f.run(10s);
  ASSERT_EQ(f.audio->cabin.size(), 100u);
  EXPECT_TRUE(f.audio->cabin_playing());
  const audio::CabinAudioParams& p = f.last();
  EXPECT_EQ(p.speed_kmh, static_cast<float>(f.state.drive.car->speed_kmh));
  EXPECT_EQ(p.acceleration, static_cast<float>(f.state.drive.car->acceleration));
  EXPECT_EQ(p.texture_level, static_cast<float>(f.state.drive.car->road_texture));
  EXPECT_EQ(p.road_roughness, 0.84f * 1.0f);
  EXPECT_EQ(p.volume, 0.7f);
  EXPECT_EQ(p.traffic_density, static_cast<float>(0.08 + 0.58 * 0.55));
  EXPECT_EQ(p.audible, 1);
  // No weather report: no wind and no rain.
  EXPECT_EQ(p.wind_speed, 0.0f);
  EXPECT_EQ(p.wind_direction, 0.0f);
  EXPECT_EQ(p.precipitation_mm, 0.0f);

  WeatherReport weather;
  weather.wind_speed_kmh = 30.0;
  weather.wind_direction_deg = 45.0;
  weather.precipitation_mm = 2.5;
  f.state.weather.report = weather;
  f.state.settings.ev_volume = 35;
  // The wind direction is taken against the route's bearing where the car
  // stood before the step moved it, and not brought into any range.
  auto step = [&f] {
    const double before = f.state.drive.car->travelled_m;
    f.tick();
    return point_at_distance(f.state.drive.car->route, before).bearing;
  };
  const double north = step();
  EXPECT_EQ(f.last().wind_speed, 30.0f);
  EXPECT_EQ(f.last().wind_direction, static_cast<float>(45.0 - north));
  EXPECT_EQ(f.last().precipitation_mm, 2.5f);
  EXPECT_EQ(f.last().volume, 0.35f);

  // Toward the left turn onto Side Street, the indicator; past it, heading
  // west, the wind is 45 - 270.
  double bearing = north;
  while (f.state.drive.car && f.state.drive.car->travelled_m < 320.0) bearing = step();
  bool indicated = false;
  for (const audio::CabinAudioParams& q : f.audio->cabin) indicated = indicated || q.indicator == -1;
  EXPECT_TRUE(indicated);
  EXPECT_EQ(f.last().indicator, 0);
  EXPECT_NEAR(bearing, 270.0, 1e-3);
  EXPECT_EQ(f.last().wind_direction, static_cast<float>(45.0 - bearing));
}

TEST(DriveCabinSound, APausedOrHiddenDrivePublishesOnlyItsSpeedAndNotAudible) {
  CabinDrive f;
  f.run(5s);
  const float speed = static_cast<float>(f.state.drive.car->speed_kmh);
  auto only_speed = [&] {
    const audio::CabinAudioParams& p = f.last();
    EXPECT_EQ(p.speed_kmh, speed);
    EXPECT_EQ(p.audible, 0);
    EXPECT_EQ(p.volume, 0.0f);
    EXPECT_EQ(p.road_roughness, 0.0f);
    EXPECT_EQ(p.traffic_density, 0.0f);
    EXPECT_EQ(p.texture_level, 0.0f);
    EXPECT_EQ(p.indicator, 0);
    EXPECT_TRUE(f.audio->cabin_playing());
  };
  handle_walk_key(f.state, 'D', false, f.now());
  f.tick();
  only_speed();
  handle_walk_key(f.state, 'D', false, f.now());
  f.state.lists.screen = ui::Screen::Search;
  f.tick();
  only_speed();
  f.state.lists.screen = ui::Screen::Explore;
  f.window.foreground = false;
  f.tick();
  only_speed();
  // With the cabin option off nothing is published while paused.
  f.state.settings.ev_audio = false;
  const std::size_t published = f.audio->cabin.size();
  f.run(1s);
  EXPECT_EQ(f.audio->cabin.size(), published);
  f.window.foreground = true;
  f.state.settings.ev_audio = true;
  f.tick();
  EXPECT_EQ(f.last().audible, 1);
}

TEST(DriveCabinSound, StopsWithTheOptionOffOrMutedAndWhenTheDriveEnds) {
  struct Case {
    const char* what;
    void (*change)(ui::AppState&);
  };
  const Case cases[] = {
      {"option off", [](ui::AppState& s) { s.settings.ev_audio = false; }},
      {"muted", [](ui::AppState& s) { s.speech.muted = true; }},
  };
  for (const Case& c : cases) {
    CabinDrive f;
    f.run(2s);
    ASSERT_TRUE(f.audio->cabin_playing()) << c.what;
    c.change(f.state);
    const std::size_t published = f.audio->cabin.size();
    f.tick();
    EXPECT_FALSE(f.audio->cabin_playing()) << c.what;
    EXPECT_EQ(f.audio->cabin.size(), published) << c.what;
    // Allowed again, the next step starts a new one.
    f.state.settings.ev_audio = true;
    f.state.speech.muted = false;
    f.tick();
    EXPECT_TRUE(f.audio->cabin_playing()) << c.what;
  }

  // The tick that completes the drive stops it at once.
  CabinDrive f;
  while (f.state.drive.car) f.tick();
  EXPECT_FALSE(f.audio->cabin_playing());
  // U ends a drive; the next tick stops the sound.
  CabinDrive g;
  g.run(2s);
  handle_walk_key(g.state, 'U', false, g.now());
  g.tick();
  EXPECT_FALSE(g.audio->cabin_playing());
}

}  // namespace
}  // namespace vl::explore
