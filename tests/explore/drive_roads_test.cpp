/*
 * Checks how the road under the car is turned into a speed, a sound factor and a match with a
 * traffic segment. Each test lays a few straight roads, and sometimes rings of places, around one
 * fixed car position and asks the functions of drive_roads directly, without a running drive. The
 * expected values sit just inside and just outside the limits of distance, angle and count, so a
 * shifted limit or a changed comparison shows up.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "explore/drive_roads.hpp"
#include "explore_fixture.hpp"
#include "map/geodesy.hpp"

namespace vl::explore {
namespace {

using testing::offset;
using testing::place_at;

const Point kCar{47.6, -122.33};

// A straight road of `length_m` whose middle lies `east_m` east of the car,
// running along `bearing` (0 north, 90 east).
Road straight_road(std::string highway, double east_m, double bearing, double length_m = 400.0) {
  // The road is laid out from its middle, half its length each way. At bearing 50 and 400 m the
  // far end lies about 129 m north and 153 m east of the middle.
  const Point middle = offset(kCar, 0.0, east_m);
  const double half = length_m / 2.0;
  const double n = std::cos(bearing * kDegToRad) * half;
  const double e = std::sin(bearing * kDegToRad) * half;
  Road road;
  // The name has to be built before the next line moves the class string away.
  road.name = highway + " road";
  road.highway = std::move(highway);
  road.nodes = {1, 2};
  // The points run in the direction of the bearing. This order matters to the flow segment test,
  // where 0 and 180 degrees give different answers.
  road.points = {offset(middle, -n, -e), offset(middle, n, e)};
  return road;
}

// The area starts without places. Tests in which the number of places decides the speed add them
// afterwards.
Area area_with(std::vector<Road> roads) {
  Area area;
  area.name = "Drive town";
  area.version = 9;
  area.center = kCar;
  area.radius = 1500.0;
  area.roads = std::move(roads);
  return area;
}

// Puts the places on a circle around the car, half a radian apart, so that each has the same
// distance and a test can set them just inside or outside a radius.
void add_places(Area& area, int count, std::string kind, double distance_m) {
  for (int i = 0; i < count; ++i) {
    const double angle = i * 0.5;
    area.places.push_back(place_at("Place " + std::to_string(area.places.size()), kind,
                                   offset(kCar, std::cos(angle) * distance_m, std::sin(angle) * distance_m)));
  }
}

// As the tests below show, 35 serves residential streets and dense surroundings, 50 the middle
// ground, 70 link roads and sparse surroundings, and 95 motorways and trunk roads.
const FallbackSpeeds kFallback{35.0, 50.0, 70.0, 95.0};

// The match is exact: a capital letter or a trailing space makes a class undrivable, and so does
// an empty class.
TEST(DriveRoads, DrivableClassesAreTheFourteenExactNames) {
  for (const char* c : {"motorway", "motorway_link", "trunk", "trunk_link", "primary", "primary_link",
                        "secondary", "secondary_link", "tertiary", "tertiary_link", "unclassified",
                        "residential", "living_street", "service"}) {
    EXPECT_TRUE(is_drivable_highway(c)) << c;
  }
  for (const char* c : {"footway", "path", "track", "cycleway", "steps", "pedestrian", "", "Motorway",
                        "residential ", "road"}) {
    EXPECT_FALSE(is_drivable_highway(c)) << c;
  }
}

// The share of 0.6 for living streets and service roads is taken before the clamp: 0.6 x 35 = 21
// stands, but 0.6 x 15 = 9 becomes 10.
TEST(DriveRoads, SpeedByRoadClassIsClampedToTenAndOneHundredAndThirty) {
  struct Case {
    const char* highway;
    FallbackSpeeds fallback;
    double kmh;
  };
  const Case cases[] = {
      {"motorway", kFallback, 95.0},
      {"trunk", {35, 50, 70, 150}, 130.0},
      {"motorway_link", kFallback, 70.0},
      {"trunk_link", kFallback, 70.0},
      {"residential", kFallback, 35.0},
      {"residential", {5, 50, 70, 95}, 10.0},
      {"living_street", kFallback, 0.6 * 35.0},
      {"service", {15, 50, 70, 95}, 10.0},  // 0.6 x 15 = 9 is raised to 10
  };
  for (const Case& c : cases) {
    const Area area = area_with({straight_road(c.highway, 3.0, 0.0)});
    const DriveSpeed speed = estimate_drive_speed(area, kCar.lat, kCar.lon, 0.0, c.fallback);
    EXPECT_DOUBLE_EQ(speed.kmh, c.kmh) << c.highway;
    EXPECT_FALSE(speed.mapped) << c.highway;
  }
}

// 5 km/h lies below the least fallback speed of 10 and is still kept, so the clamp does not touch
// mapped limits. Heading 180 on a road drawn northwards counts as along it.
TEST(DriveRoads, MappedLimitIsTakenUnchangedAndMarkedMapped) {
  Road road = straight_road("motorway", 3.0, 0.0);
  road.maxspeed_kmh = 5.0;
  const DriveSpeed speed = estimate_drive_speed(area_with({road}), kCar.lat, kCar.lon, 180.0, kFallback);
  EXPECT_EQ(speed.kmh, 5.0);
  EXPECT_TRUE(speed.mapped);
}

// Twelve or more places within 300 m give 35, three to eleven give 50, fewer give 70.
TEST(DriveRoads, OtherClassesGoBySurroundingPlacesWithoutCrossingsAndAddresses) {
  struct Case {
    int places;
    double kmh;
  };
  for (const Case& c : {Case{12, 35.0}, Case{11, 50.0}, Case{3, 50.0}, Case{2, 70.0}, Case{0, 70.0}}) {
    Area area = area_with({straight_road("primary", 3.0, 0.0)});
    add_places(area, c.places, "cafe", 290.0);
    // The crossings, addresses and far cafes are decoys. If the ten crossings counted, the case of
    // two places would reach twelve and give 35 instead of 70.
    add_places(area, 10, "crossing", 50.0);
    add_places(area, 10, "address", 50.0);
    add_places(area, 20, "cafe", 320.0);  // beyond 300 m
    EXPECT_DOUBLE_EQ(estimate_drive_speed(area, kCar.lat, kCar.lon, 0.0, kFallback).kmh, c.kmh) << c.places;
  }
}

// Three of the roads each break one condition: 50 degrees off the heading, not drivable, or 26 m
// away. Only the residential road passes, although two of the others are nearer.
TEST(DriveRoads, EstimateUsesOnlyDrivableRoadsAlongTheHeadingWithin25Metres) {
  Road across = straight_road("motorway", 5.0, 50.0);  // 50 degrees off the heading
  Road footway = straight_road("footway", 2.0, 0.0);
  Road matching = straight_road("residential", 20.0, 180.0);  // the other way along: still along
  Road far = straight_road("motorway_link", 26.0, 0.0);
  EXPECT_DOUBLE_EQ(
      estimate_drive_speed(area_with({across, footway, far, matching}), kCar.lat, kCar.lon, 0.0, kFallback)
          .kmh,
      35.0);
  // Without a matching road the suburban value is used directly. The count of places has no say,
  // or this empty area would give 70.
  const DriveSpeed none = estimate_drive_speed(area_with({across, footway, far}), kCar.lat, kCar.lon, 0.0,
                                               {35.0, 140.0, 70.0, 95.0});
  EXPECT_DOUBLE_EQ(none.kmh, 130.0);  // the suburban fallback, clamped
  EXPECT_FALSE(none.mapped);
  // Of two roads along the heading the nearer wins, the earlier on ties.
  EXPECT_DOUBLE_EQ(estimate_drive_speed(
                       area_with({straight_road("motorway", 10.0, 0.0), straight_road("service", -4.0, 0.0)}),
                       kCar.lat, kCar.lon, 0.0, kFallback)
                       .kmh,
                   0.6 * 35.0);
  // Both roads are 4 m away, on opposite sides, so only their order in the list decides.
  EXPECT_DOUBLE_EQ(estimate_drive_speed(
                       area_with({straight_road("motorway", 4.0, 0.0), straight_road("service", -4.0, 0.0)}),
                       kCar.lat, kCar.lon, 0.0, kFallback)
                       .kmh,
                   95.0);
}

// Unlike the speed estimate this one takes no heading, so the motorway running east counts as
// well. Undrivable roads are passed over even when nearer, and without a road in reach the factor
// is 1.
TEST(DriveRoads, RoadFactorByNearestDrivableRoadWithin25Metres) {
  struct Case {
    std::vector<Road> roads;
    double factor;
  };
  const Case cases[] = {
      {{straight_road("motorway", 10.0, 90.0)}, 0.75},
      {{straight_road("trunk", 10.0, 0.0)}, 0.75},
      {{straight_road("service", 10.0, 0.0)}, 1.15},
      {{straight_road("living_street", 10.0, 0.0)}, 1.15},
      {{straight_road("primary", 10.0, 0.0)}, 1.0},
      {{straight_road("motorway", 26.0, 0.0)}, 1.0},
      {{straight_road("footway", 5.0, 0.0), straight_road("motorway", 20.0, 0.0)}, 0.75},
      {{straight_road("service", 12.0, 0.0), straight_road("motorway", -8.0, 0.0)}, 0.75},
      {{}, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(road_class_factor(area_with(c.roads), kCar.lat, kCar.lon), c.factor) << c.roads.size();
  }
}

// Here the direction of travel counts, not just the line of the road, since the flow of the other
// carriageway says nothing about the car's own.
TEST(DriveRoads, FlowSegmentMatchesWithin35MetresAnd55DegreesOfTheCarsDirection) {
  auto segment = [](double east_m, double bearing) {
    return straight_road("primary", east_m, bearing).points;
  };
  EXPECT_TRUE(flow_segment_matches(segment(34.9, 0.0), kCar.lat, kCar.lon, 0.0));
  EXPECT_FALSE(flow_segment_matches(segment(36.0, 0.0), kCar.lat, kCar.lon, 0.0));
  EXPECT_TRUE(flow_segment_matches(segment(5.0, 54.0), kCar.lat, kCar.lon, 0.0));
  EXPECT_FALSE(flow_segment_matches(segment(5.0, 56.0), kCar.lat, kCar.lon, 0.0));
  // The opposite carriageway does not match; headings wrap around north.
  EXPECT_FALSE(flow_segment_matches(segment(5.0, 180.0), kCar.lat, kCar.lon, 0.0));
  // 10 and 350 degrees are 20 apart across north, not 340.
  EXPECT_TRUE(flow_segment_matches(segment(5.0, 10.0), kCar.lat, kCar.lon, 350.0));
  // A single point has no direction and so matches nothing.
  EXPECT_FALSE(flow_segment_matches(std::vector<Point>{kCar}, kCar.lat, kCar.lon, 0.0));
  // A later pair of the segment may match when the first does not.
  std::vector<Point> bent = segment(200.0, 0.0);
  // The last two points form a pair running south, 10 m east of the car, which fits heading 180.
  // The first pair is 200 m away.
  bent.push_back(offset(kCar, 100.0, 10.0));
  bent.push_back(offset(kCar, -100.0, 10.0));
  EXPECT_TRUE(flow_segment_matches(bent, kCar.lat, kCar.lon, 180.0));
}

}  // namespace
}  // namespace vl::explore
